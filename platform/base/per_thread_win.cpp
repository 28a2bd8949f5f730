// The fiber-local slots behind perThread: FlsAlloc's callback runs when a thread ends, for
// each value set in it.
#include "platform/base/per_thread.h"

#include "platform/base/windows_paths.h"

namespace qelt::platform::detail {

unsigned long newThreadSlot(SlotDestroy destroy) {
    return FlsAlloc(destroy);
}

void* threadSlotValue(unsigned long slot) {
    return FlsGetValue(slot);
}

void setThreadSlotValue(unsigned long slot, void* value) {
    FlsSetValue(slot, value);
}

}  // namespace qelt::platform::detail
