#include "shell/lookup_box.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "monitor/unserved_desk.h"
#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "records/record_store.h"
#include "shell/controls.h"
#include "shell/unserved_actions.h"

namespace qelt {

// The hits, one item each: its lines as DescribeHit gives them.
class LookupHits final : public QAbstractListModel {
  public:
    explicit LookupHits(QObject* parent) : QAbstractListModel(parent) {}
    void Show(const LookupResult& found) {
        beginResetModel();
        texts_.clear();
        for (const LookupHit& hit : found.hits) {
            QString text;
            for (const Text& line : DescribeHit(hit))
                text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                        platform::gbkToQString(line);
            texts_.push_back(text);
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(texts_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(texts_.size())) return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return texts_[index.row()];
        return {};
    }

  private:
    std::vector<QString> texts_;
};

LookupDialog::LookupDialog(RecordStore& store, UnservedActions& actions, QWidget* parent)
    : QDialog(parent),
      store_(store),
      actions_(actions),
      model_(new LookupHits(this)),
      summary_(makeLabel(this, QStringLiteral("标签_查找结果"), {})),
      list_(new QListView(this)),
      resend_(makeButton(this, QStringLiteral("按钮_查找重新发送"),
                         QStringLiteral("重新发送同一卡密"))),
      toUnserved_(
          makeButton(this, QStringLiteral("按钮_转到待处理"), QStringLiteral("转到待处理"))),
      answer_(makeLabel(this, QStringLiteral("标签_查找操作结果"), {})) {
    setObjectName(QStringLiteral("窗口_查找付款"));
    setWindowTitle(QStringLiteral("查找付款"));
    resize(640, 380);
    list_->setObjectName(QStringLiteral("列表_查找结果"));
    list_->setAccessibleName(QStringLiteral("查找结果"));
    list_->setModel(model_);
    list_->setWordWrap(true);
    list_->setAlternatingRowColors(true);
    list_->setSpacing(2);
    answer_->setWordWrap(true);
    answer_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(answer_, 1);
    buttons->addStretch(1);
    buttons->addWidget(resend_);
    buttons->addWidget(toUnserved_);
    layout->addLayout(buttons);

    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateButtons(); });
    connect(resend_, &QPushButton::clicked, this, [this] {
        const LookupHit* hit = selected();
        if (!hit || !hit->canResend) return;
        actions_.Ask({UnservedAction::ResendSold, hit->tradeNumber, {}, {}});
        answer_->setStyleSheet({});
        answer_->setText(QStringLiteral("正在重新发送…"));
        answer_->show();
        updateButtons();
    });
    connect(toUnserved_, &QPushButton::clicked, this, [this] {
        const LookupHit* hit = selected();
        if (hit && hit->openUnserved && showUnserved_) showUnserved_(hit->tradeNumber);
    });
    // The window's actions outlive this dialog's listener only while the window lives.
    actions_.OnAnswer([self = QPointer<LookupDialog>(this)](const UnservedAnswer& answer) {
        if (self) self->answered(answer);
    });
    updateButtons();
}

void LookupDialog::Find(const Text& text) {
    text_ = text;
    found_ = Lookup({store_.List(ListKind::Monitor), store_.List(ListKind::Sold),
                     store_.List(ListKind::Unserved)},
                    text);
    model_->Show(found_);
    const QString typed = platform::gbkToQString(Text(LookupText(text)));
    if (found_.hits.empty()) {
        summary_->setText(
            QStringLiteral("没有找到“%1”：监控列表、已售出的商品和待处理中都没有").arg(typed));
    } else if (found_.more) {
        summary_->setText(
            QStringLiteral("“%1”找到的付款多于 %2 笔，只列出最新的；请输入更完整的内容")
                .arg(typed)
                .arg(kMostLookupHits));
    } else {
        summary_->setText(QStringLiteral("“%1”找到 %2 笔付款").arg(typed).arg(found_.hits.size()));
    }
    if (!found_.hits.empty()) list_->setCurrentIndex(model_->index(0));
    updateButtons();
}

const LookupHit* LookupDialog::selected() const {
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid() || current.row() >= static_cast<int>(found_.hits.size())) return nullptr;
    return &found_.hits[static_cast<std::size_t>(current.row())];
}

void LookupDialog::updateButtons() {
    const LookupHit* hit = selected();
    resend_->setEnabled(hit && hit->canResend && !actions_.Waiting(hit->tradeNumber));
    toUnserved_->setEnabled(hit && hit->openUnserved && showUnserved_);
}

void LookupDialog::answered(const UnservedAnswer& answer) {
    if (answer.restock || answer.action != UnservedAction::ResendSold) return;
    const bool ours =
        std::any_of(found_.hits.begin(), found_.hits.end(),
                    [&](const LookupHit& hit) { return hit.tradeNumber == answer.tradeNumber; });
    if (!ours) return;
    answer_->setStyleSheet(answer.done ? QString() : QStringLiteral("color: #c01c28;"));
    answer_->setText(platform::gbkToQString(answer.message));
    answer_->show();
    // The sale's row now notes the resend: shown again, the same hit selected.
    const int row = list_->currentIndex().row();
    Find(text_);
    if (row >= 0 && row < model_->rowCount({})) list_->setCurrentIndex(model_->index(row));
}

LookupBox::LookupBox(RecordStore& store, UnservedActions& actions, QWidget* parent)
    : QLineEdit(parent), results_(new LookupDialog(store, actions, this)) {
    setObjectName(QStringLiteral("编辑框_查找付款"));
    setAccessibleName(QStringLiteral("查找付款"));
    setPlaceholderText(QStringLiteral("查找：QQ号/交易号/卡密/识别符"));
    setToolTip(
        QStringLiteral("输入买家的QQ号、支付宝交易号、卡密或识别符，按回车查找付款和它的去向"));
    setClearButtonEnabled(true);
    setMinimumWidth(fontMetrics().horizontalAdvance(placeholderText()) + 40);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (LookupText(platform::qstringToGbk(text())).empty()) return;
        results_->Find(platform::qstringToGbk(text()));
        results_->show();
        results_->raise();
        results_->activateWindow();
    });
}

}  // namespace qelt
