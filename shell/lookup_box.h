#pragma once
// The search box at the right end of the page tabs, on every page: the seller types what a
// buyer gave (a QQ number, a trade number, a key, an identifier) and Enter shows every payment
// found (lookup/payment_lookup.h) in the window "查找付款", each with its sale and its 待处理
// row, and the actions that fit the one selected: "重新发送同一卡密" for a sale whose mail went
// out (served by the desk, off the window's thread, its answer on the line below), "转到待处理"
// for an open 待处理 row, whose own buttons act on it there. The lookup runs on the window's
// thread: well below a frame for the lists a shop keeps, 50 ms at a million rows.

#include <QDialog>
#include <QLineEdit>
#include <functional>

#include "lookup/payment_lookup.h"
#include "text/text.h"

class QLabel;
class QListView;
class QPushButton;

namespace qelt {

class LookupHits;
class RecordStore;
class UnservedActions;
struct UnservedAnswer;

class LookupDialog final : public QDialog {
  public:
    LookupDialog(RecordStore& store, UnservedActions& actions, QWidget* parent);

    // Looks the text up and shows what it found.
    void Find(const Text& text);
    // With the trade of the open 待处理 row the seller goes to.
    void OnShowUnserved(std::function<void(const Text& tradeNumber)> show) {
        showUnserved_ = std::move(show);
    }
    QListView* Hits() const { return list_; }
    const LookupResult& Found() const { return found_; }

  private:
    const LookupHit* selected() const;
    void updateButtons();
    void answered(const UnservedAnswer& answer);

    RecordStore& store_;
    UnservedActions& actions_;
    std::function<void(const Text&)> showUnserved_;
    Text text_;
    LookupResult found_;
    LookupHits* model_;
    QLabel* summary_;
    QListView* list_;
    QPushButton* resend_;
    QPushButton* toUnserved_;
    QLabel* answer_;
};

class LookupBox final : public QLineEdit {
  public:
    LookupBox(RecordStore& store, UnservedActions& actions, QWidget* parent = nullptr);
    LookupDialog* Results() const { return results_; }

  private:
    LookupDialog* results_;
};

}  // namespace qelt
