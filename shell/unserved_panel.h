#pragma once
// The 待处理 list where the seller watches (the monitor page's board): the payments that have
// not ended in a mail sent, open ones by default and settled ones on request, the count of the
// open ones, and the actions on the selected row. An action is handed to the desk and its
// answer shown on the line below the list when it comes; nothing here waits for it.

#include <QWidget>
#include <functional>
#include <vector>

#include "delivery/deliver_record.h"
#include "text/text.h"

class QCheckBox;
class QDialog;
class QFontMetrics;
class QLabel;
class QPushButton;

namespace qelt {

class RecordList;
class RecordListView;
class RecordStore;
class UnservedActions;
struct UnservedAnswer;
enum class UnservedAction;

class UnservedPanel final : public QWidget {
  public:
    UnservedPanel(RecordStore& store, UnservedActions& actions, QWidget* parent = nullptr);

    // How a memo reads with the separator and the mode as they are now: the corrections'
    // first guess when the row holds no identifier or QQ number.
    void SetMemoReader(std::function<MemoParts(const Text& memo)> read) {
        readMemo_ = std::move(read);
    }
    // Called now and whenever the counts may have changed, with those of the open rows and
    // of all rows.
    void OnCountChanged(std::function<void(int open, int all)> changed) {
        changed(open_, all_);
        countChanged_.push_back(std::move(changed));
    }

    int OpenCount() const { return open_; }
    RecordListView* View() const { return view_; }
    // The correction dialog of "修改后发货" while it is open.
    QDialog* CorrectionDialog() const { return correction_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fitColumns();
    int headerWidth(const QFontMetrics& metrics, int column) const;
    void recount();
    void updateButtons();
    int selectedRow() const;
    void ask(UnservedAction action);
    void askCorrected();
    void showAnswer(const UnservedAnswer& answer);
    QPushButton* button(const QString& name, const QString& caption, UnservedAction action);

    RecordList& list_;
    UnservedActions& actions_;
    std::function<MemoParts(const Text&)> readMemo_;
    std::vector<std::function<void(int, int)>> countChanged_;
    int open_ = 0;
    int all_ = 0;
    bool showSettled_ = false;
    QLabel* count_ = nullptr;
    QCheckBox* settled_ = nullptr;
    RecordListView* view_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* correct_ = nullptr;
    QPushButton* handled_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* resend_ = nullptr;
    QLabel* result_ = nullptr;
    QDialog* correction_ = nullptr;
};

}  // namespace qelt
