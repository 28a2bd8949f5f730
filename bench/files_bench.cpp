// The record files: LoadRecordFile and SaveRecordFile of 100,000 and 1,000,000 rows per list,
// beside a plain read and a plain write of the very same bytes. The plain write goes the same
// atomic way as the save (temporary file, fsync, rename, fsync of the folder), so the ratio shows
// what the format costs; a write without fsync is listed as well, to show what the sync itself
// costs.
//
// Every figure takes its large buffers fresh from the system, as the program's start does (the
// only time it loads). Left to itself, glibc keeps the plain read's one buffer from one
// iteration to the next, warm in the cache, while it hands the list's larger share back and
// faults it in again, or serves both from what an earlier figure freed: the ratio then
// measured the allocator's bookkeeping, not the load.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "records/record_file.h"
#include "records/record_list.h"
#include "tests/support/temp_folder.h"
#include "text/text.h"

namespace {

using qelt::RecordList;
using qelt::Text;
namespace MonitorColumn = qelt::MonitorColumn;
namespace ProductColumn = qelt::ProductColumn;
namespace SoldColumn = qelt::SoldColumn;

// Arg 1: 0 for 100,000 rows a list, 1 for 1,000,000.
int rowsOf(std::int64_t size) {
    return size == 0 ? 100000 : 1000000;
}

enum ListKind { kMonitor, kProducts, kSold };

int columnsOf(int kind) {
    switch (kind) {
        case kMonitor:
            return qelt::kMonitorListColumns;
        case kProducts:
            return qelt::kProductListColumns;
        default:
            return qelt::kSoldListColumns;
    }
}

// Rows as a seller's lists hold them after long use: 28-digit trade numbers, Chinese memos and
// card keys.
std::unique_ptr<RecordList> filledList(int kind, int rows) {
    auto list = std::make_unique<RecordList>(columnsOf(kind));
    for (int i = 0; i < rows; ++i) {
        const Text number = std::to_string(i + 1);
        const Text trade = "2015022321001004" + std::to_string(100000000000 + i);
        const Text key = GBK("一号卡密-内容为") + "K7Q2-" + std::to_string(48000000 + i) + "-XM";
        const int row = list->AddRow();
        list->WriteCell(row, MonitorColumn::Number, number);  // the same column 0 in every list
        if (kind == kMonitor) {
            list->WriteCell(row, MonitorColumn::TradeNumber, trade);
            list->WriteCell(row, MonitorColumn::Time,
                            "2015.02.23 " + std::to_string(10 + i % 12) + ":05");
            list->WriteCell(row, MonitorColumn::Memo,
                            GBK("转账-1ycs|") + std::to_string(135792468 + i));
            list->WriteCell(row, MonitorColumn::Amount, "1.00");
            list->WriteCell(row, MonitorColumn::Status, GBK("发送成功"));
        } else if (kind == kProducts) {
            list->WriteCell(row, ProductColumn::Identifier, "1ycs");
            list->WriteCell(row, ProductColumn::Content, key);
            list->WriteCell(row, ProductColumn::Price, "1.00");
        } else {
            list->WriteCell(row, SoldColumn::Identifier, "1ycs");
            list->WriteCell(row, SoldColumn::Content, key);
            list->WriteCell(row, SoldColumn::TradeNumber, trade);
            list->WriteCell(row, SoldColumn::Recipient, std::to_string(135792468 + i) + "@qq.com");
            list->WriteCell(row, SoldColumn::Amount, "1.00");
            list->WriteCell(row, SoldColumn::Status, GBK("成功 2015年2月23日9时5分"));
        }
    }
    return list;
}

struct Fixture {
    qelt::test::TempFolder folder;
    std::unique_ptr<RecordList> lists[3];
    Text content[3];

    int rows;
    explicit Fixture(int rowsPerList) : rows(rowsPerList) {
#if defined(__GLIBC__)
        // A fixed threshold: every block of 64 KiB or more is mapped when taken and returned
        // when freed.
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
        for (int kind = kMonitor; kind <= kSold; ++kind) {
            lists[kind] = filledList(kind, rows);
            content[kind] = qelt::FormatRecordFile(*lists[kind]);
            qelt::writeFile(path(kind), content[kind]);
        }
    }
    Text path(int kind) const {
        return folder.file("list" + std::to_string(kind) + ".txt");
    }
    Text plainPath(int kind) const {
        return folder.file("plain" + std::to_string(kind) + ".txt");
    }
};

// Made at the first figure that needs it; the 1,000,000 rows only once the smaller ones are done.
Fixture& fixture(std::int64_t size) {
    static std::unique_ptr<Fixture> made[2];
    std::unique_ptr<Fixture>& f = made[size == 0 ? 0 : 1];
    if (!f) {
        made[size == 0 ? 1 : 0].reset();
        f = std::make_unique<Fixture>(rowsOf(size));
    }
    return *f;
}

// Hands the freed memory back to the system, so that the next iteration faults its pages in
// anew. Called with the time paused.
void handBackFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void label(benchmark::State& state, int kind) {
    const Fixture& f = fixture(state.range(1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.content[kind].size()));
    state.counters["rows"] = f.rows;
    state.counters["file_bytes"] = static_cast<double>(f.content[kind].size());
}

void BM_LoadRecordFile(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Fixture& f = fixture(state.range(1));
    const Text path = f.path(kind);
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<RecordList>(columnsOf(kind));
        state.ResumeTiming();
        qelt::LoadRecordFile(*list, path);
        benchmark::DoNotOptimize(list.get());
        state.PauseTiming();
        if (list->RowCount() != f.rows) state.SkipWithError("rows lost");
        list.reset();
        handBackFreedMemory();
        state.ResumeTiming();
    }
    label(state, kind);
}

void BM_ReadFile(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Text path = fixture(state.range(1)).path(kind);
    for (auto _ : state) {
        auto bytes = std::make_unique<qelt::Bytes>(qelt::readFile(path));
        benchmark::DoNotOptimize(bytes->data());
        // Freed outside the time, as the loaded list is.
        state.PauseTiming();
        bytes.reset();
        handBackFreedMemory();
        state.ResumeTiming();
    }
    label(state, kind);
}

void BM_SaveRecordFile(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Fixture& f = fixture(state.range(1));
    const Text path = f.path(kind);
    for (auto _ : state) {
        if (!qelt::SaveRecordFile(*f.lists[kind], path)) state.SkipWithError("save failed");
        state.PauseTiming();
        handBackFreedMemory();
        state.ResumeTiming();
    }
    label(state, kind);
}

void BM_WriteFile(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Fixture& f = fixture(state.range(1));
    const Text path = f.plainPath(kind);
    for (auto _ : state) {
        if (!qelt::writeFile(path, f.content[kind])) state.SkipWithError("write failed");
    }
    label(state, kind);
}

void BM_WriteFileUnsynced(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Fixture& f = fixture(state.range(1));
    const std::string path = f.plainPath(kind) + ".unsynced";
    const Text& content = f.content[kind];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t done = 0;
        while (fd >= 0 && done < content.size()) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (fd < 0 || done != content.size()) state.SkipWithError("write failed");
        if (fd >= 0) ::close(fd);
    }
    label(state, kind);
}

// One line written the same atomic way: what the disk's sync costs a save of any size.
void BM_WriteSmallFile(benchmark::State& state) {
    const std::string path = fixture(0).folder.file("small.txt");
    const Text line = "1ycs----" + GBK("一号卡密-内容为") + "K7Q2-48000001-XM----1.00\r\n";
    for (auto _ : state) {
        if (!qelt::writeFile(path, line)) state.SkipWithError("write failed");
    }
}

#define QELT_PER_LIST(bm)                                  \
    BENCHMARK(bm)                                          \
        ->ArgsProduct({{kMonitor, kProducts, kSold}, {0}}) \
        ->UseRealTime()                                    \
        ->Unit(benchmark::kMillisecond)
#define QELT_PER_LIST_1M(bm)                               \
    BENCHMARK(bm)                                          \
        ->ArgsProduct({{kMonitor, kProducts, kSold}, {1}}) \
        ->UseRealTime()                                    \
        ->Unit(benchmark::kMillisecond)
QELT_PER_LIST(BM_LoadRecordFile);
QELT_PER_LIST(BM_ReadFile);
QELT_PER_LIST(BM_SaveRecordFile);
QELT_PER_LIST(BM_WriteFile);
QELT_PER_LIST(BM_WriteFileUnsynced);
BENCHMARK(BM_WriteSmallFile)->UseRealTime()->Unit(benchmark::kMillisecond);
QELT_PER_LIST_1M(BM_LoadRecordFile);
QELT_PER_LIST_1M(BM_ReadFile);
QELT_PER_LIST_1M(BM_SaveRecordFile);
QELT_PER_LIST_1M(BM_WriteFile);

}  // namespace
