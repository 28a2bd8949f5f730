#include "monitor/monitor_worker.h"
#include "monitor/unserved_desk.h"

namespace qelt {

void ServeUnserved(WorkerContext& context) {
    if (!context.desk) return;
    for (const UnservedDesk::Work& work : context.desk->Take()) {
        UnservedAnswer answer{work.request.action, work.request.tradeNumber, false, {}};
        answer.restock = work.restock;
        context.desk->Answer(answer);
    }
}

}  // namespace qelt
