#include "delivery/folder_start.h"

#include <future>

#include "delivery/pending_sales.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace qelt {

namespace {

// The files follow the journal, then it is emptied.
void settle(RecordStore& store, std::vector<JournalEntry>& journal) {
    // The journal's sales since the ledger's last commit.
    NoteJournalSales(journal, store.Ledger());
    SettleInterruptedSales(journal, store.List(ListKind::Monitor), store.List(ListKind::Products),
                           store.List(ListKind::Sold));
    if (!store.Save({ListKind::Sold, ListKind::Products, ListKind::Monitor}) ||
        !store.ClearJournal()) {
        // Kept for the next start, as the settling left it; rewritten whole, so that a cut
        // last entry is not followed by the next delivery's.
        store.RewriteJournal(journal);
    }
}

}  // namespace

FolderStart StartDataFolder(RecordStore& store, FolderUse use) {
    FolderStart start;
    // The columns are indexed below, beside the count of repeats.
    store.LoadAll(ColumnIndexes::AtNeed);
    start.ledgerUnreadable = !store.Ledger().Readable();
    start.unreadableFiles = store.UnreadableFiles();
    // The settings were read before (Settings::Load), as if empty when what stands in place of
    // qelt.ini is a link, a pipe or another account's file: no settings to run by, nor a file
    // to save the window's changes over.
    const Text settingsFile = platform::parentFolder(store.Ledger().Path()) + "/qelt.ini";
    if (!platform::dataFileProblem(settingsFile).empty()) {
        start.unreadableFiles.push_back(settingsFile);
    }
    // Deliveries that a crash interrupted: the files follow the journal, then it is emptied.
    std::vector<JournalEntry> journal = store.Journal().Read();
    if (!journal.empty()) settle(store, journal);
    start.settled = !journal.empty();
    if (use == FolderUse::Program) {
        // Both only read the rows (an index is a list's own member beside them), so the two
        // run at once: on two cores a start of a million rows waits for the longer alone.
        const RecordList& products = store.List(ListKind::Products);
        std::future<StockRepeats> repeats =
            std::async(std::launch::async, [&products] { return RepeatedStockKeys(products); });
        store.IndexSearchedColumns();
        start.stockRepeats = repeats.get();
    }
    return start;
}

namespace {

// "（是一个链接，…）" after a path that is no file of the program's; nothing otherwise.
Text whyNotOurs(const Text& path) {
    const Text problem = platform::dataFileProblem(path);
    return problem.empty() ? Text() : GBK("（") + problem + GBK("）");
}

}  // namespace

Text LedgerUnreadableMessage(const Text& ledgerPath) {
    return GBK("无法读取已发货交易号记录：") + ledgerPath + whyNotOurs(ledgerPath) +
           GBK("\r\n为免同一笔付款重复发货，在它能读取之前不会发货。");
}

Text UnreadableFilesMessage(const std::vector<Text>& files) {
    Text message = GBK("无法读取文件：");
    for (std::size_t i = 0; i < files.size(); ++i)
        message += (i ? "\r\n" : "") + files[i] + whyNotOurs(files[i]);
    return message + GBK("\r\n为免覆盖文件中的内容，本次运行不会写这些文件，也不能开始监控。");
}

Text StockRepeatsMessage(const StockRepeats& repeats) {
    if (repeats.rows == 0) return {};
    // A list that long is read in the stock page, not in a line.
    constexpr std::size_t kNamed = 5;
    Text message =
        GBK("启动时发现商品列表中有 ") + std::to_string(repeats.rows) + GBK(" 个重复的卡密：");
    for (std::size_t i = 0; i < repeats.byIdentifier.size() && i < kNamed; ++i) {
        const auto& [identifier, count] = repeats.byIdentifier[i];
        message += (i ? GBK("，“") : GBK("“")) + identifier + GBK("” ") + std::to_string(count) +
                   GBK(" 个");
    }
    if (repeats.byIdentifier.size() > kNamed) {
        message += GBK(" 等 ") + std::to_string(repeats.byIdentifier.size()) + GBK(" 种商品");
    }
    return message + GBK("。同一卡密可能发给不止一位买家，请在“商品管理”中检查；添加时选择"
                         "保留的重复卡密也计在内。");
}

Text FolderNotOwnedMessage(const Text& folder, const Text& reason) {
    return GBK("数据文件夹不是本账户的，本程序不使用它：") + folder + "\r\n" + reason +
           GBK("\r\n别的账户能改动其中的文件（例如放入命令、换掉记录文件）。请改用本账户自己的"
               "文件夹，或请管理员把它改为本账户所有。");
}

}  // namespace qelt
