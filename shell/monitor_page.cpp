#include "shell/monitor_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "shell/controls.h"
#include "shell/first_run_checklist.h"
#include "shell/list_group.h"
#include "shell/unserved_panel.h"

namespace qelt {

namespace {

// The mode expects "付款-" between the "-" of the memo and the identifier: some buyers' Alipay
// puts it there.
const QString kPaymentMode = QStringLiteral("付款-");

}  // namespace

MonitorPage::MonitorPage(RecordStore& store, UnservedActions& unserved, const QString& makerSite,
                         QWidget* parent)
    : QWidget(parent), makerSite_(makerSite) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    monitor_ =
        new ListGroup(store, ListKind::Monitor, kMonitorColumns,
                      {QStringLiteral("分组框_监控页面"), QStringLiteral("| 监控页面 |"),
                       QStringLiteral("超级列表框1"), QStringLiteral("按钮_超级列表框1单项删除277"),
                       QStringLiteral("按钮_超级列表框1全清除275")},
                      this);
    // The shop's state line goes above the board, where the page has room to spare.
    status_ = new QWidget(this);
    auto* statusLayout = new QVBoxLayout(status_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    makeFeedbackBoard(store, unserved);
    launcher_ = makeLauncher();

    // Two panes the seller can resize: the payments seen above, the board below.
    split_ = new QSplitter(Qt::Vertical, this);
    split_->setObjectName(QStringLiteral("分割框_监控页面"));
    split_->setChildrenCollapsible(false);
    for (QBoxLayout** pane : {&top_, &bottom_}) {
        auto* holder = new QWidget(split_);
        *pane = new QHBoxLayout(holder);
        (*pane)->setContentsMargins(0, 0, 0, 0);
        split_->addWidget(holder);
    }
    topLeft_ = new QVBoxLayout;
    bottomLeft_ = new QVBoxLayout;
    top_->addLayout(topLeft_, 1);
    bottom_->addLayout(bottomLeft_, 1);
    layout->addWidget(split_);
    placeParts(false);
    unserved_->OnCountChanged([this](int, int all) { showBoard(all > 0); });
}

// The seed's page: the payments across the top, the state line and the board below at the
// left, the launcher beside them. While 待处理 has rows, the board takes the whole width
// below and the launcher moves up beside the payments, so that the work list shows its
// columns and at least 8 rows at the window's default size.
void MonitorPage::placeParts(bool unservedRows) {
    for (QWidget* part :
         {static_cast<QWidget*>(monitor_), status_, static_cast<QWidget*>(board_), launcher_}) {
        for (QBoxLayout* from : {top_, bottom_, static_cast<QBoxLayout*>(topLeft_),
                                 static_cast<QBoxLayout*>(bottomLeft_)})
            from->removeWidget(part);
    }
    // Beside the payments the launcher's note keeps its lines whole: each line it wrapped to
    // would be a row less for 待处理.
    if (auto* note = launcher_->findChild<QLabel*>(QStringLiteral("分组框_启动器说明_文字"))) {
        int widest = 0;
        for (const QString& line : note->text().split(u'\n'))
            widest = std::max(widest, note->fontMetrics().horizontalAdvance(line));
        launcher_->setMinimumWidth(unservedRows ? widest + 80 : 0);
    }
    if (unservedRows) {
        topLeft_->addWidget(status_);
        topLeft_->addWidget(monitor_, 1);
        top_->addWidget(launcher_);
        bottomLeft_->addWidget(board_, 1);
    } else {
        topLeft_->addWidget(monitor_, 1);
        bottomLeft_->addWidget(status_);
        bottomLeft_->addWidget(board_, 1);
        bottom_->addWidget(launcher_, 1);
    }
    bottom_->setStretch(0, 1);
    // The seed's shares, 3 : 2; with 待处理 the board takes what the launcher leaves.
    split_->setStretchFactor(0, unservedRows ? 0 : 3);
    split_->setStretchFactor(1, unservedRows ? 1 : 2);
    const int height = std::max(split_->height(), 400);
    // The board's pane never below what its launcher and notes need: cut, the launcher's note
    // would lose its last line.
    const int launcherWidth = std::max(launcher_->width(), launcher_->minimumSizeHint().width());
    const int launcherHeight = launcher_->hasHeightForWidth()
                                   ? launcher_->heightForWidth(launcherWidth)
                                   : launcher_->sizeHint().height();
    const int below = std::max({height * 2 / 5, split_->widget(1)->sizeHint().height(),
                                unservedRows ? 0 : launcherHeight + 4});
    const int top = unservedRows ? launcher_->sizeHint().height() : height - below;
    split_->setSizes({top, height - top});
}

QWidget* MonitorPage::makeFeedbackBoard(RecordStore& store, UnservedActions& unserved) {
    board_ =
        makeGroup(this, QStringLiteral("分组框_用户留言板"), QStringLiteral("|| 用户留言板 ||"));
    auto* layout = new QVBoxLayout(board_);
    layout->setContentsMargins(4, 2, 4, 2);
    boardPages_ = new QStackedWidget(board_);
    layout->addWidget(boardPages_);

    auto* feedback = new QWidget(boardPages_);
    auto* feedbackLayout = new QVBoxLayout(feedback);
    QLabel* text = makeLabel(feedback, QStringLiteral("标签_用户留言板"),
                             QStringLiteral("有问题或建议？请点击窗口底部的“联系客服”，"
                                            "留下您的QQ号码和留言，我们会尽快回复您。"));
    text->setWordWrap(true);
    feedbackLayout->addWidget(text);
    checklist_ = new FirstRunChecklist(feedback);
    feedbackLayout->addWidget(checklist_);
    feedbackLayout->addStretch(1);
    boardPages_->addWidget(feedback);

    unserved_ = new UnservedPanel(store, unserved, boardPages_);
    boardPages_->addWidget(unserved_);
    return board_;
}

// A seller who never met a payment left unserved keeps the board as it always was.
void MonitorPage::showBoard(bool unservedRows) {
    if (unservedRows == unservedShown_) return;
    unservedShown_ = unservedRows;
    boardPages_->setCurrentWidget(unservedRows ? static_cast<QWidget*>(unserved_)
                                               : boardPages_->widget(0));
    board_->setTitle(unservedRows ? QStringLiteral("|| 待处理 ||")
                                  : QStringLiteral("|| 用户留言板 ||"));
    placeParts(unservedRows);
}

void MonitorPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The first layout at the page's real height: the panes take their shares of it.
    if (!sized_ && split_->height() > 0) {
        sized_ = true;
        placeParts(unservedShown_);
    }
}

QWidget* MonitorPage::makeLauncher() {
    QGroupBox* group = makeGroup(this, QStringLiteral("分组框_扫描订单启动器"),
                                 QStringLiteral("|| 扫描订单启动器 ||"));
    auto* grid = new QGridLayout(group);
    // Closely spaced: beside the payments (with 待处理 shown) its height is the payments' pane's.
    grid->setContentsMargins(9, 4, 9, 4);
    grid->setVerticalSpacing(4);

    history_ = makeCheckBox(group, QStringLiteral("选择框_获取历史"),
                            QStringLiteral("是否获取历史交易？"));
    grid->addWidget(history_, 0, 0, 1, 2);

    // The start button and the monitoring button share one place; the monitor shows one of
    // them at a time.
    start_ = makePictureButton(group, QStringLiteral("按钮_开始监控"), Picture::Start,
                               QStringLiteral("开始监控"), QStringLiteral("开始监控"));
    start_->setFixedSize(160, 60);
    monitoring_ = makePictureButton(group, QStringLiteral("按钮_监控中"), Picture::Monitoring,
                                    QStringLiteral("监控中"));
    monitoring_->setFixedSize(160, 60);
    monitoring_->hide();
    grid->addWidget(start_, 1, 0, Qt::AlignLeft);
    grid->addWidget(monitoring_, 1, 0, Qt::AlignLeft);

    // The two mode pictures share one place too; the switch lies on top until one is pressed.
    modeRestore_ = makePictureButton(group, QStringLiteral("图片框_识别部分错误234"),
                                     Picture::ModeRestore, QStringLiteral("恢复模式"));
    modeSwitch_ = makePictureButton(group, QStringLiteral("图片框_识别部分错误"),
                                    Picture::ModeSwitch, QStringLiteral("切换模式"));
    for (QToolButton* picture : {modeRestore_, modeSwitch_}) {
        picture->setAutoRaise(true);
        picture->setFixedSize(picture->iconSize());
        picture->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        grid->addWidget(picture, 1, 1, Qt::AlignCenter);
    }
    modeSwitch_->raise();
    connect(modeSwitch_, &QToolButton::clicked, this, [this] { switchMode(); });
    connect(modeRestore_, &QToolButton::clicked, this, [this] { restoreMode(); });

    modeBox_ = makeLineEdit(group, QStringLiteral("编辑框_识别部分错误267"), {},
                            QStringLiteral("识别模式"));
    modeBox_->hide();

    grid->addWidget(makeNote(group, QStringLiteral("分组框_启动器说明"),
                             QStringLiteral("点击{是否获取历史交易}之后软件扫描历史收款记录。\n\n"
                                            "点击【切换模式】修复部分用户支付宝多出字节问题。")),
                    2, 0, 1, 2);
    return group;
}

void MonitorPage::AddStatusLine(QWidget* line) {
    static_cast<QVBoxLayout*>(status_->layout())->insertWidget(0, line);
}

void MonitorPage::SetPaymentMode(bool on) {
    modeBox_->setText(on ? kPaymentMode : QString());
    modeSwitch_->setVisible(!on);
    modeRestore_->setVisible(on);
}

void MonitorPage::switchMode() {
    SetPaymentMode(true);
    if (modeChanged_) modeChanged_(true);
    if (modeBox_->text() == kPaymentMode) {
        platform::messageBox(GBK("||已切换||") + platform::qstringToGbk(makerSite_) + "||",
                             platform::kMessageInformation);
    }
}

void MonitorPage::restoreMode() {
    SetPaymentMode(false);
    if (modeChanged_) modeChanged_(false);
    if (modeBox_->text().isEmpty()) {
        platform::messageBox(GBK("||已恢复||") + platform::qstringToGbk(makerSite_) + "||",
                             platform::kMessageInformation);
    }
}

}  // namespace qelt
