#include "monitor/folder_start.h"

#include "monitor/pending_sales.h"
#include "platform/base/codepage.h"

namespace qelt {

FolderStart StartDataFolder(RecordStore& store) {
    FolderStart start;
    store.LoadAll();
    start.ledgerUnreadable = !store.Ledger().Readable();
    start.unreadableFiles = store.UnreadableFiles();
    // Deliveries that a crash interrupted: the files follow the journal, then it is emptied.
    std::vector<JournalEntry> journal = store.Journal().Read();
    if (journal.empty()) return start;
    // The journal's sales since the ledger's last commit.
    NoteJournalSales(journal, store.Ledger());
    SettleInterruptedSales(journal, store.List(ListKind::Monitor), store.List(ListKind::Products),
                           store.List(ListKind::Sold));
    start.settled = true;
    if (!store.Save({ListKind::Sold, ListKind::Products, ListKind::Monitor}) ||
        !store.ClearJournal()) {
        // Kept for the next start, as the settling left it; rewritten whole, so that a cut
        // last entry is not followed by the next delivery's.
        store.RewriteJournal(journal);
    }
    return start;
}

Text LedgerUnreadableMessage(const Text& ledgerPath) {
    return GBK("无法读取已发货交易号记录：") + ledgerPath +
           GBK("\r\n为免同一笔付款重复发货，在它能读取之前不会发货。");
}

Text UnreadableFilesMessage(const std::vector<Text>& files) {
    Text message = GBK("无法读取文件：");
    for (std::size_t i = 0; i < files.size(); ++i)
        message += (i ? "\r\n" : "") + files[i];
    return message + GBK("\r\n为免覆盖文件中的内容，本次运行不会写这些文件，也不能开始监控。");
}

}  // namespace qelt
