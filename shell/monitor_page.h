#pragma once
// Page 3, "监控订单": the payments seen (the monitor list) across the top; below them the
// feedback board and the launcher with the monitoring switch, the history option and the mode
// switch. Once the 待处理 list has rows, the board shows it in place of the feedback text.
//
// The monitoring switch itself belongs to the monitor: this page makes its controls and hands
// them out; the mode switch is handled here.

#include <QWidget>
#include <functional>

class QCheckBox;
class QGroupBox;
class QBoxLayout;
class QSplitter;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qelt {

class FirstRunChecklist;
class ListGroup;
class RecordStore;
class UnservedActions;
class UnservedPanel;

class MonitorPage final : public QWidget {
  public:
    MonitorPage(RecordStore& store, UnservedActions& unserved, const QString& makerSite,
                QWidget* parent = nullptr);

    ListGroup* Monitor() const { return monitor_; }
    QToolButton* StartButton() const { return start_; }
    QToolButton* MonitoringButton() const { return monitoring_; }
    QCheckBox* HistoryCheckBox() const { return history_; }
    QToolButton* ModeSwitchPicture() const { return modeSwitch_; }
    QToolButton* ModeRestorePicture() const { return modeRestore_; }
    QLineEdit* ModeBox() const { return modeBox_; }
    // The mode as a restart found it kept: the mode box and the one picture of it, no box.
    void SetPaymentMode(bool on);
    // Called when the seller switches the mode with a picture.
    void OnModeChanged(std::function<void(bool paymentMode)> changed) {
        modeChanged_ = std::move(changed);
    }
    // The shop's state, above the feedback board.
    void AddStatusLine(QWidget* line);
    UnservedPanel* Unserved() const { return unserved_; }
    QSplitter* Split() const { return split_; }
    // The first steps, on the board while 待处理 is empty.
    FirstRunChecklist* Checklist() const { return checklist_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeParts(bool unservedRows);
    QWidget* makeFeedbackBoard(RecordStore& store, UnservedActions& unserved);
    void showBoard(bool unservedRows);
    QWidget* makeLauncher();
    void switchMode();
    void restoreMode();

    QString makerSite_;
    ListGroup* monitor_ = nullptr;
    QToolButton* start_ = nullptr;
    QToolButton* monitoring_ = nullptr;
    QCheckBox* history_ = nullptr;
    QToolButton* modeSwitch_ = nullptr;
    QToolButton* modeRestore_ = nullptr;
    QLineEdit* modeBox_ = nullptr;
    std::function<void(bool)> modeChanged_;
    QWidget* status_ = nullptr;
    QWidget* launcher_ = nullptr;
    QSplitter* split_ = nullptr;
    QBoxLayout* top_ = nullptr;
    QBoxLayout* bottom_ = nullptr;
    QVBoxLayout* topLeft_ = nullptr;
    QVBoxLayout* bottomLeft_ = nullptr;
    bool unservedShown_ = false;
    FirstRunChecklist* checklist_ = nullptr;
    bool sized_ = false;
    QGroupBox* board_ = nullptr;
    QStackedWidget* boardPages_ = nullptr;
    UnservedPanel* unserved_ = nullptr;
};

}  // namespace qelt
