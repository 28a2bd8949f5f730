#pragma once
// The start of every front end over a data folder, after its lock is held: the lists, the
// ledger of mailed trades and the journal loaded, and the sales a crash interrupted settled
// from the journal, so that the window and the service begin from the same folder alike.

#include <vector>

#include "records/record_store.h"
#include "stock/duplicate_keys.h"
#include "text/text.h"

namespace qelt {

// What the start found that the seller must hear of.
struct FolderStart {
    // The ledger's file could not be read: no delivery starts until it can (DeliverRecord).
    bool ledgerUnreadable = false;
    // Files that exist but could not be read (RecordStore::UnreadableFiles, and qelt.ini
    // when it is no file of the program's): neither saved nor monitored in this run.
    std::vector<Text> unreadableFiles;
    // The journal held sales a crash had cut short; the lists show them settled now.
    bool settled = false;
    // Keys the stock holds more than once, once the sales are settled. Told, never refused:
    // some are the seller's on purpose, and nothing in the file tells those apart.
    StockRepeats stockRepeats;
};

// Who starts on the folder. A program that monitors has the columns a delivery searches
// indexed at once, and the stock's repeats counted for the seller; a command, which ends
// soon and searches little, has neither (a search indexes its column at need).
enum class FolderUse { Program, Command };

// LoadAll, then the interrupted sales settled and the journal emptied; when the lists could
// not be written, the journal is kept, rewritten whole, for the next start.
FolderStart StartDataFolder(RecordStore& store, FolderUse use = FolderUse::Program);

// The seller's texts (GBK) for the things a start tells.
Text LedgerUnreadableMessage(const Text& ledgerPath);
// Ends with what follows for the front end: the window cannot start monitoring. Each file
// that is no file of the program's (a link, a pipe, another account's) is told so.
Text UnreadableFilesMessage(const std::vector<Text>& files);
// How many repeats and of which products (the first few); one line. Empty when there are none.
Text StockRepeatsMessage(const StockRepeats& repeats);
// The data folder, or the folder in it named, is another account's (reason: whose): no front
// end starts on it.
Text FolderNotOwnedMessage(const Text& folder, const Text& reason);

}  // namespace qelt
