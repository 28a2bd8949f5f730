#pragma once
// The payments the record page never showed. The page lists the newest records only (20), and
// gives no way to ask for older ones; its pager states how many records the service holds
// ("共 N 条"). Between two reads, the growth of that total minus the rows newly listed (money
// received and paid out alike) is the records that came and went past the page unseen: they
// cannot be read, only counted and told.
//
// What the last read saw is kept in a small file beside the ledger, so that payments made
// while the program was not running are counted too.

#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/text.h"

namespace qelt {

// The file's name in the data folder.
inline constexpr std::string_view kLastReadName = "record-page.state";

class UnreadWatch {
  public:
    // path: the file; empty: kept in memory only. A file that cannot be read starts afresh.
    explicit UnreadWatch(Text path);

    // One read of the record page: the total its pager states (-1: none) and the trade
    // numbers of its rows, at time `now`. Returns the records that came between the last read
    // and this one and that neither lists (0 on the first read, or when either page states no
    // total); since is then the time of the last read.
    int Observe(int statedTotal, const std::vector<Text>& rows, const Text& now, Text& since);
    // Keeps the last read in the file, once the payments it listed have been decided: a read
    // cut short by a kill stays out of it, so that its rows, gone from the page by the next
    // read, count as unread rather than as read.
    void Commit();

  private:
    void save() const;
    bool dirty_ = false;

    Text path_;
    bool known_ = false;
    int total_ = -1;
    Text time_;
    std::unordered_set<Text> rows_;
};

}  // namespace qelt
