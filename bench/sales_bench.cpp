// The sales view's figures over 100,000 sold rows and 1,000 in stock (the goal: below 50 ms,
// the view is computed on the window's thread when it opens), beside its peer: one pass that
// only reads the same cells. The import's check of 100,000 new keys against such lists, and
// the CSV export of the sold list, with it. And a card-key file of 100 MB imported as the
// command and the window import it: the memory it takes beside the file's size, and the
// longest step it holds the lists for beside the whole import.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "records/record_columns.h"
#include "records/record_list.h"
#include "sales/sale_statistics.h"
#include "stock/duplicate_keys.h"
#include "stock/list_csv.h"
#include "stock/stock_import.h"
#include "tests/support/temp_folder.h"

namespace {

using qelt::RecordList;
using qelt::Text;

constexpr int kSold = 100000;

struct Lists {
    RecordList sold{qelt::kSoldListColumns};
    RecordList products{qelt::kProductListColumns};
};

const Lists& lists() {
    static const Lists made = [] {
        Lists l;
        std::vector<std::vector<Text>> rows;
        rows.reserve(kSold);
        for (int i = 0; i < kSold; ++i) {
            const int day = 1 + i % 28;
            const std::string status = "成功 2015年" + std::to_string(1 + i % 12) + "月" +
                                       std::to_string(day) + "日" + std::to_string(i % 24) + "时" +
                                       std::to_string(1 + i % 59) + "分";
            rows.push_back({"0", "id" + std::to_string(i % 50), "key-" + std::to_string(i),
                            "2015022320004001110046" + std::to_string(10000000 + i),
                            std::to_string(100000 + i) + "@qq.com",
                            i % 7 == 0 ? "1,200.00" : "0.01", qelt::platform::utf8ToGbk(status)});
        }
        l.sold.AppendRows(std::move(rows));
        std::vector<std::vector<Text>> stock;
        for (int i = 0; i < 1000; ++i)
            stock.push_back(
                {"0", "id" + std::to_string(i % 50), "stock-" + std::to_string(i), "0.01"});
        l.products.AppendRows(std::move(stock));
        return l;
    }();
    return made;
}

void SaleStatistics100k(benchmark::State& state) {
    const Lists& l = lists();
    const qelt::platform::LocalTime today{.year = 2015, .month = 12, .day = 20};
    for (auto _ : state) {
        qelt::SaleStatistics stats = qelt::ComputeSaleStatistics(l.sold, l.products, today);
        benchmark::DoNotOptimize(stats);
    }
    state.SetItemsProcessed(state.iterations() * kSold);
}
BENCHMARK(SaleStatistics100k)->Unit(benchmark::kMillisecond);

// The peer: the same cells read and their bytes added up, nothing parsed.
void ReadSoldCells100k(benchmark::State& state) {
    const Lists& l = lists();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int r = 0; r < l.sold.RowCount(); ++r) {
            bytes += l.sold.ReadCell(r, qelt::SoldColumn::Identifier).size() +
                     l.sold.ReadCell(r, qelt::SoldColumn::Amount).size() +
                     l.sold.ReadCell(r, qelt::SoldColumn::Status).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kSold);
}
BENCHMARK(ReadSoldCells100k)->Unit(benchmark::kMillisecond);

void DuplicateCheck100kNewKeys(benchmark::State& state) {
    const Lists& l = lists();
    const qelt::KnownKeys known = qelt::CopyKnownKeys(l.products, l.sold);
    std::vector<std::string> texts;
    for (int i = 0; i < kSold; ++i)
        texts.push_back((i % 10 == 0 ? "key-" : "new-") + std::to_string(i));
    const std::vector<std::string_view> keys(texts.begin(), texts.end());
    for (auto _ : state) {
        qelt::DuplicateCheck check = qelt::CheckDuplicates(keys, known);
        benchmark::DoNotOptimize(check);
    }
    state.SetItemsProcessed(state.iterations() * kSold);
}
BENCHMARK(DuplicateCheck100kNewKeys)->Unit(benchmark::kMillisecond);

void SoldListAsCsv100k(benchmark::State& state) {
    const Lists& l = lists();
    const Text names[] = {"a", "b", "c", "d", "e", "f"};
    for (auto _ : state) {
        std::string csv = qelt::ListAsCsv(l.sold, names);
        benchmark::DoNotOptimize(csv);
    }
    state.SetItemsProcessed(state.iterations() * kSold);
}
BENCHMARK(SoldListAsCsv100k)->Unit(benchmark::kMillisecond);

// The resident memory in KiB, now ("VmRSS") or at its peak ("VmHWM"), which resetPeak sets
// back to now.
long memoryKib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// 100 MB of keys of 19 bytes and a line feed (5.2 million), read from the file, checked and
// put into an empty product list in chunks. The peer of the memory is the file's size; the
// list itself has to hold the keys.
void ImportKeyFile100MB(benchmark::State& state) {
    qelt::test::TempFolder temp;
    const std::string path = temp.file("keys.txt");
    std::size_t fileBytes = 0;
    {
        std::ofstream out(path, std::ios::binary);
        char line[32];
        for (long i = 0; fileBytes < 100'000'000; ++i) {
            const int n = std::snprintf(line, sizeof line, "KEY-%010ld-ABCD\n", i);
            out.write(line, n);
            fileBytes += static_cast<std::size_t>(n);
        }
    }
    double longestStep = 0;
    long peak = 0, before = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        RecordList products(qelt::kProductListColumns);
        before = memoryKib("VmRSS");
        resetPeak();
        qelt::FileStockSource source(path);
        qelt::StockAddition addition(
            qelt::PrepareStock(source, {qelt::StockFileForm::KeyLines, "1fcs", "0.01", {}}), true,
            {});
        for (bool more = true; more;) {
            const auto start = std::chrono::steady_clock::now();
            more = addition.Step(products);
            longestStep = std::max(
                longestStep,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        peak = memoryKib("VmHWM");
        rows = static_cast<std::size_t>(products.RowCount());
    }
    state.counters["file_mb"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["memory_mib"] = static_cast<double>(peak - before) / 1024;
    state.counters["longest_step_ms"] = 1000 * longestStep;
}
BENCHMARK(ImportKeyFile100MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
