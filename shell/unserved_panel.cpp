#include "shell/unserved_panel.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "records/record_store.h"
#include "shell/controls.h"
#include "shell/list_columns.h"
#include "shell/record_list_view.h"
#include "shell/record_table_model.h"
#include "shell/unserved_actions.h"
#include "unserved/unserved_rows.h"

namespace qelt {

// Settled rows in grey italics, open ones as the style draws them.
class SettledRowLook final : public QStyledItemDelegate {
  public:
    SettledRowLook(const RecordList& list, RecordListView& view)
        : QStyledItemDelegate(&view), list_(list), view_(view) {}

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = view_.ListRow(index);
        if (row < 0 || list_.ReadCell(row, UnservedColumn::Settled).empty()) return;
        option->font.setItalic(true);
        option->palette.setColor(QPalette::Text, QColor(0x77, 0x77, 0x77));
    }

  private:
    const RecordList& list_;
    RecordListView& view_;
};

namespace {

// What the seller reads first, then the rest; the row number is left out (the list is short
// and its order is that of the payments).
constexpr int kShownOrder[] = {
    UnservedColumn::Reason,     UnservedColumn::Time,     UnservedColumn::Memo,
    UnservedColumn::Amount,     UnservedColumn::Detail,   UnservedColumn::Tries,
    UnservedColumn::NextTry,    UnservedColumn::Settled,  UnservedColumn::TradeNumber,
    UnservedColumn::Identifier, UnservedColumn::QqNumber,
};

bool isOpen(const RecordList& list, int row) {
    return IsOpenUnserved(list, row);
}

bool awaitsConfirmation(const RecordList& list, int row) {
    return UnservedReasonOf(list.ReadCell(row, UnservedColumn::Reason)) ==
           UnservedReason::MayHaveGoneOut;
}

}  // namespace

UnservedPanel::UnservedPanel(RecordStore& store, UnservedActions& actions, QWidget* parent)
    : QWidget(parent), list_(store.List(ListKind::Unserved)), actions_(actions) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    count_ = makeLabel(this, QStringLiteral("标签_待处理数"), {});
    settled_ =
        makeCheckBox(this, QStringLiteral("选择框_显示已处理"), QStringLiteral("显示已处理"));

    view_ = new RecordListView(list_, kUnservedColumns, this);
    view_->setObjectName(QStringLiteral("超级列表框_待处理"));
    view_->setAccessibleName(QStringLiteral("待处理"));
    // One payment at a time: every action is about one buyer.
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = view_->header();
    header->setSectionHidden(UnservedColumn::Number, true);
    for (int i = 0; i < static_cast<int>(std::size(kShownOrder)); ++i)
        header->moveSection(header->visualIndex(kShownOrder[i]), i + 1);
    header->setSectionHidden(UnservedColumn::Settled, true);
    // Settled rows read as done: grey and slanted.
    view_->setItemDelegate(new SettledRowLook(list_, *view_));
    view_->ShowRowsWhere([this](int row) { return showSettled_ || isOpen(list_, row); });
    layout->addWidget(view_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    retry_ = button(QStringLiteral("按钮_重新发货"), QStringLiteral("重新发货"),
                    UnservedAction::RetryNow);
    correct_ = makeButton(this, QStringLiteral("按钮_修改后发货"), QStringLiteral("修改后发货"));
    connect(correct_, &QPushButton::clicked, this, [this] { askCorrected(); });
    handled_ = button(QStringLiteral("按钮_标记已处理"), QStringLiteral("标记已处理"),
                      UnservedAction::MarkHandled);
    confirm_ = button(QStringLiteral("按钮_确认已送达"), QStringLiteral("确认已送达"),
                      UnservedAction::ConfirmDelivered);
    resend_ = button(QStringLiteral("按钮_重新发送"), QStringLiteral("重新发送"),
                     UnservedAction::ResendSame);
    for (QPushButton* b : {retry_, correct_, handled_, confirm_, resend_})
        buttons->addWidget(b);
    // The count and the option share the buttons' line: every line spared is a row of the list.
    buttons->addStretch(1);
    buttons->addWidget(count_);
    buttons->addSpacing(8);
    buttons->addWidget(settled_);
    layout->addLayout(buttons);

    result_ = makeLabel(this, QStringLiteral("标签_待处理结果"), {});
    result_->setWordWrap(true);
    // A line only once there is an answer to show: until then the list has its room.
    result_->hide();
    layout->addWidget(result_);

    connect(settled_, &QCheckBox::toggled, this, [this](bool on) {
        showSettled_ = on;
        view_->header()->setSectionHidden(UnservedColumn::Settled, !on);
        view_->RefreshRows();
        fitColumns();
        updateButtons();
    });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    // Any change of the rows: the worker's steps, the seller's, a load.
    RecordTableModel* model = view_->Model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, [this] {
            recount();
            updateButtons();
        });
    }
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        recount();
        updateButtons();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        recount();
        updateButtons();
    });
    actions_.OnAnswer([this](const UnservedAnswer& answer) { showAnswer(answer); });
    recount();
    updateButtons();
}

void UnservedPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumns();
}

// Every column in sight without scrolling sideways: the columns give up what they have beyond
// their header's width, each in proportion, until the row fits the list's width. Cells cut
// short end in "…" and show whole in their tooltip.
void UnservedPanel::fitColumns() {
    QHeaderView* header = view_->header();
    const int room = view_->viewport()->width();
    if (room <= 0) return;
    const QFontMetrics metrics(header->font());
    std::vector<int> shown;
    int wanted = 0;
    int least = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        shown.push_back(column);
        wanted += kUnservedColumns[column].width;
        least += headerWidth(metrics, column);
    }
    const double share =
        wanted <= room ? 1.0 : std::max(0.0, double(room - least) / std::max(1, wanted - least));
    int used = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const int column = shown[i];
        const int floor = headerWidth(metrics, column);
        int width = wanted <= room ? kUnservedColumns[column].width
                                   : floor + int((kUnservedColumns[column].width - floor) * share);
        // The last column takes what rounding left over.
        if (i + 1 == shown.size() && wanted > room) width = std::max(floor, room - used);
        header->resizeSection(column, width);
        used += width;
    }
}

int UnservedPanel::headerWidth(const QFontMetrics& metrics, int column) const {
    // The header's text and the padding the style puts around it.
    return metrics.horizontalAdvance(QString::fromUtf16(kUnservedColumns[column].header)) + 14;
}

QPushButton* UnservedPanel::button(const QString& name, const QString& caption,
                                   UnservedAction action) {
    QPushButton* b = makeButton(this, name, caption);
    connect(b, &QPushButton::clicked, this, [this, action] { ask(action); });
    return b;
}

void UnservedPanel::recount() {
    int open = 0;
    for (int row = 0; row < list_.RowCount(); ++row)
        open += isOpen(list_, row) ? 1 : 0;
    if (open == open_ && list_.RowCount() == all_ && !count_->text().isEmpty()) return;
    open_ = open;
    all_ = list_.RowCount();
    count_->setText(QStringLiteral("未处理 %1 笔").arg(open));
    for (const auto& changed : countChanged_)
        changed(open_, all_);
}

int UnservedPanel::selectedRow() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : view_->ListRow(rows.first());
}

void UnservedPanel::updateButtons() {
    const int row = selectedRow();
    // A settled row takes no action, nor does one whose last request is still being served.
    const bool open = row >= 0 && isOpen(list_, row) &&
                      !actions_.Waiting(Text(list_.ReadCell(row, UnservedColumn::TradeNumber)));
    // A 待确认 row's key may be with the buyer already: only that key goes out again.
    const bool unsure = open && awaitsConfirmation(list_, row);
    retry_->setEnabled(open && !unsure);
    correct_->setEnabled(open && !unsure);
    handled_->setEnabled(open);
    confirm_->setEnabled(unsure);
    resend_->setEnabled(unsure);
}

void UnservedPanel::ask(UnservedAction action) {
    const int row = selectedRow();
    if (row < 0) return;
    const Text trade(list_.ReadCell(row, UnservedColumn::TradeNumber));
    // Final: the payment never gets a key by itself again, whatever is added later.
    if (action == UnservedAction::MarkHandled &&
        platform::messageBox(GBK("确定把交易 ") + trade +
                                 GBK(" 标记为已处理吗？\r\n标记后这笔付款不会再自动发货，"
                                     "也不能再从这里发货（用于已退款或已在别处发货的付款）。"),
                             platform::kMessageQuestion | platform::kMessageDefaultNo) !=
            platform::kMessageYes) {
        return;
    }
    actions_.Ask({action, trade, {}, {}});
    result_->setStyleSheet({});
    result_->setText(QStringLiteral("正在处理交易 %1 …").arg(platform::gbkToQString(trade)));
    result_->show();
    updateButtons();
}

void UnservedPanel::askCorrected() {
    const int row = selectedRow();
    if (row < 0 || correction_) return;
    const Text trade(list_.ReadCell(row, UnservedColumn::TradeNumber));
    MemoParts parts{Text(list_.ReadCell(row, UnservedColumn::Identifier)),
                    Text(list_.ReadCell(row, UnservedColumn::QqNumber))};
    if ((parts.identifier.empty() || parts.qqNumber.empty()) && readMemo_) {
        const MemoParts read = readMemo_(Text(list_.ReadCell(row, UnservedColumn::Memo)));
        if (parts.identifier.empty()) parts.identifier = read.identifier;
        if (parts.qqNumber.empty()) parts.qqNumber = read.qqNumber;
    }

    auto* dialog = new QDialog(this);
    correction_ = dialog;
    dialog->setObjectName(QStringLiteral("对话框_修改后发货"));
    dialog->setWindowTitle(QStringLiteral("修改后发货"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    QLabel* note = makeLabel(
        dialog, QStringLiteral("标签_修改说明"),
        QStringLiteral("交易号 %1：改正买家写错的识别符或QQ号码后发货，金额仍须与价格相同。")
            .arg(platform::gbkToQString(trade)));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* form = new QFormLayout;
    QLabel* identifierLabel =
        makeLabel(dialog, QStringLiteral("标签_修改识别符"), QStringLiteral("识别符："));
    QLineEdit* identifier = makeLineEdit(dialog, QStringLiteral("编辑框_修改识别符"),
                                         platform::gbkToQString(parts.identifier), identifierLabel);
    QLabel* qqLabel =
        makeLabel(dialog, QStringLiteral("标签_修改QQ号码"), QStringLiteral("QQ号码："));
    QLineEdit* qq = makeLineEdit(dialog, QStringLiteral("编辑框_修改QQ号码"),
                                 platform::gbkToQString(parts.qqNumber), qqLabel);
    form->addRow(identifierLabel, identifier);
    form->addRow(qqLabel, qq);
    layout->addLayout(form);
    // Why 发货 is not offered, while it is not.
    QLabel* hint = makeLabel(dialog, QStringLiteral("标签_修改提示"), QString());
    hint->setStyleSheet(QStringLiteral("color: #c01c28;"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* send = box->addButton(QStringLiteral("发货"), QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("按钮_修改后确认发货"));
    QPushButton* cancel = box->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("按钮_修改后取消"));
    layout->addWidget(box);
    // The QQ number becomes the recipient's address: the buyer's own as the monitor read it
    // (digits), or one the seller typed, which must be a number QQ issues.
    const Text rowQq(list_.ReadCell(row, UnservedColumn::QqNumber));
    const auto check = [send, identifier, qq, hint, rowQq] {
        const Text number = platform::qstringToGbk(qq->text());
        Text why = CorrectionProblem(platform::qstringToGbk(identifier->text()),
                                     number == rowQq ? Text() : number);
        if (why.empty() && !number.empty() && !IsQqNumber(number)) why = GBK("QQ号码只能是数字");
        hint->setText(platform::gbkToQString(why));
        send->setEnabled(!identifier->text().isEmpty() && !number.empty() && why.empty());
    };
    connect(identifier, &QLineEdit::textChanged, dialog, check);
    connect(qq, &QLineEdit::textChanged, dialog, check);
    check();
    connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(box, &QDialogButtonBox::accepted, dialog, [this, dialog, trade, identifier, qq] {
        actions_.Ask({UnservedAction::DeliverCorrected, trade,
                      platform::qstringToGbk(identifier->text()),
                      platform::qstringToGbk(qq->text())});
        result_->setStyleSheet({});
        result_->setText(QStringLiteral("正在处理交易 %1 …").arg(platform::gbkToQString(trade)));
        result_->show();
        dialog->accept();
        updateButtons();
    });
    connect(dialog, &QDialog::finished, this, [this] { correction_ = nullptr; });
    // Modal for the window alone and without a wait here: the worker's steps go on.
    dialog->open();
}

void UnservedPanel::showAnswer(const UnservedAnswer& answer) {
    if (!answer.message.empty()) {
        result_->setStyleSheet(answer.done ? QString() : QStringLiteral("color: #c01c28;"));
        result_->setText(platform::gbkToQString(answer.message));
        result_->show();
    }
    updateButtons();
}

}  // namespace qelt
