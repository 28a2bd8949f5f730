// The seller's lookup (lookup/payment_lookup.h) over lists of 100,000 and 1,000,000 payments,
// each with its sale, and a 待处理 list of a tenth of that (the goal: below 100 ms at a million,
// as the search box runs it on the window's thread): a QQ number that one payment has, a key,
// a trade number, and an identifier every sale has (the newest 50 gathered, the rest passed
// over). Beside it, its peer: one pass that only reads the same cells and compares them.

#include <benchmark/benchmark.h>

#include <string>

#include "lookup/payment_lookup.h"
#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "records/record_list.h"

namespace {

using qelt::RecordList;
using qelt::Text;

std::string trade(int i) {
    return "2015022320004001110046" + std::to_string(10000000 + i);
}

struct Lists {
    explicit Lists(int payments) {
        const Text memo = qelt::platform::utf8ToGbk("转账-");
        const Text sent = qelt::platform::utf8ToGbk("发送成功");
        const Text status = qelt::platform::utf8ToGbk("成功 2015年2月23日9时5分");
        std::vector<std::vector<Text>> paid, sales, waiting;
        paid.reserve(payments);
        sales.reserve(payments);
        for (int i = 0; i < payments; ++i) {
            const std::string qq = std::to_string(100000000 + i);
            paid.push_back({"0", trade(i), "2015-02-23 09:05",
                            memo + "id" + std::to_string(i % 50) + "|" + qq, "0.01", sent});
            sales.push_back({"0", "id" + std::to_string(i % 50), "key-" + std::to_string(i),
                             trade(i), qq + "@qq.com", "0.01", status});
            if (i % 10 == 0) {
                waiting.push_back({"0", trade(payments + i), "2015-02-23 09:05",
                                   memo + "id7|" + std::to_string(300000000 + i), "0.02", "id7",
                                   std::to_string(300000000 + i),
                                   qelt::platform::utf8ToGbk("金额不符"), "", "0", "", ""});
            }
        }
        monitor.AppendRows(std::move(paid));
        sold.AppendRows(std::move(sales));
        unserved.AppendRows(std::move(waiting));
    }
    RecordList monitor{qelt::kMonitorListColumns};
    RecordList sold{qelt::kSoldListColumns};
    RecordList unserved{qelt::kUnservedListColumns};
};

const Lists& lists(int payments) {
    static const Lists small(100000);
    static const Lists large(1000000);
    return payments == 100000 ? small : large;
}

// What the seller types, by the benchmark's argument.
std::string typed(int kind, int payments) {
    switch (kind) {
        case 0:
            return std::to_string(100000000 + payments / 3);  // a QQ number
        case 1:
            return "key-" + std::to_string(payments / 2);  // a key
        case 2:
            return trade(payments / 5);  // a trade number
        default:
            return "id7";  // an identifier every fiftieth sale has
    }
}

void Lookup(benchmark::State& state) {
    const int payments = static_cast<int>(state.range(0));
    const Lists& l = lists(payments);
    const std::string text = typed(static_cast<int>(state.range(1)), payments);
    std::size_t hits = 0;
    for (auto _ : state) {
        const qelt::LookupResult found = qelt::Lookup({l.monitor, l.sold, l.unserved}, text);
        hits = found.hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetItemsProcessed(state.iterations() * payments);
}
BENCHMARK(Lookup)
    ->ArgNames({"rows", "kind"})
    ->ArgsProduct({{100000, 1000000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// The peer: every cell the lookup compares read once and compared whole, nothing gathered.
void ReadLookupCells(benchmark::State& state) {
    const int payments = static_cast<int>(state.range(0));
    const Lists& l = lists(payments);
    const std::string text = typed(0, payments);
    for (auto _ : state) {
        std::size_t equal = 0;
        for (int r = 0; r < l.monitor.RowCount(); ++r) {
            equal += l.monitor.ReadCell(r, qelt::MonitorColumn::TradeNumber) == text;
            equal += l.monitor.ReadCell(r, qelt::MonitorColumn::Memo) == text;
        }
        for (int r = 0; r < l.sold.RowCount(); ++r) {
            for (int column : {qelt::SoldColumn::TradeNumber, qelt::SoldColumn::Content,
                               qelt::SoldColumn::Identifier, qelt::SoldColumn::Recipient})
                equal += l.sold.ReadCell(r, column) == text;
        }
        for (int r = 0; r < l.unserved.RowCount(); ++r)
            equal += l.unserved.ReadCell(r, qelt::UnservedColumn::Memo) == text;
        benchmark::DoNotOptimize(equal);
    }
    state.SetItemsProcessed(state.iterations() * payments);
}
BENCHMARK(ReadLookupCells)
    ->ArgName("rows")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
