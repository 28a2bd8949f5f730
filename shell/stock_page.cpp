#include "shell/stock_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextOption>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "platform/qt/edit_box.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "shell/controls.h"
#include "shell/list_columns.h"
#include "shell/record_list_view.h"
#include "records/record_store.h"
#include "stock/add_stock.h"

namespace qelt {

namespace {

const QString kSampleKeys = QStringLiteral(
    "一号卡密-内容为XXXXX\n二号卡密-内容为XXXXX\n三号卡密-内容为XXXXX\n"
    "四号卡密-内容为XXXXX\n五号卡密-内容为XXXXX");

}  // namespace

StockPage::StockPage(RecordStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(makeAddGroup());
    layout->addWidget(makeListGroup(), 1);
}

QWidget* StockPage::makeAddGroup() {
    QGroupBox* group =
        makeGroup(this, QStringLiteral("分组框_添加商品"), QStringLiteral("|添加商品|"));
    group->setFixedWidth(340);
    auto* layout = new QVBoxLayout(group);
    QLabel* hint = makeLabel(group, QStringLiteral("标签_添加提示"),
                             QStringLiteral("| ※请先填写识别符和价格 而后添加商品内容※ |"));
    layout->addWidget(hint);

    auto* tabs = new QTabWidget(group);
    tabs->setObjectName(QStringLiteral("选择夹1"));
    auto* page = new QWidget(tabs);
    page->setObjectName(QStringLiteral("选择夹1_分类添加"));
    tabs->addTab(page, QStringLiteral("分类添加"));
    layout->addWidget(tabs, 1);

    auto* grid = new QGridLayout(page);
    QLabel* identifierLabel =
        makeLabel(page, QStringLiteral("标签_识别符"), QStringLiteral("识别符："));
    identifierBox_ =
        makeLineEdit(page, QStringLiteral("编辑框6"), QStringLiteral("1fcs"), identifierLabel);
    QLabel* priceLabel = makeLabel(page, QStringLiteral("标签_价格"), QStringLiteral("价格："));
    priceBox_ = makeLineEdit(page, QStringLiteral("编辑框2"), QStringLiteral("0.01"), priceLabel);
    priceBox_->setAlignment(Qt::AlignCenter);
    grid->addWidget(identifierLabel, 0, 0);
    grid->addWidget(identifierBox_, 0, 1);
    grid->addWidget(priceLabel, 0, 2);
    grid->addWidget(priceBox_, 0, 3);

    QLabel* contentLabel = makeLabel(page, QStringLiteral("标签_商品内容"),
                                     QStringLiteral("| 下方输入商品内容，一行一个 |"));
    grid->addWidget(contentLabel, 1, 0, 1, 4);
    contentBox_ = makeTextBox(page, QStringLiteral("编辑框3"), kSampleKeys, contentLabel->text());
    contentBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Card keys are codes without spaces. Looking for a word boundary in such a line costs
    // time that grows with the square of its length: a pasted key of 1 MB froze the window
    // for minutes. Breaking anywhere lays it out in a fraction of a second.
    contentBox_->setWordWrapMode(QTextOption::WrapAnywhere);
    contentLabel->setBuddy(contentBox_);
    grid->addWidget(contentBox_, 2, 0, 1, 4);

    stagingBox_ = makeTextBox(page, QStringLiteral("编辑框_流转数据缓存"), {},
                              QStringLiteral("流转数据缓存"));
    stagingBox_->hide();

    QPushButton* add =
        makeButton(group, QStringLiteral("按钮_添加"), QStringLiteral("| 确认添加商品 |"));
    layout->addWidget(add);
    connect(add, &QPushButton::clicked, this, [this] { addStock(); });
    return group;
}

QWidget* StockPage::makeListGroup() {
    QGroupBox* group =
        makeGroup(this, QStringLiteral("分组框_商品内容管理"), QStringLiteral("|商品内容管理|"));
    auto* layout = new QVBoxLayout(group);
    productView_ = new RecordListView(store_.List(ListKind::Products), kProductColumns, group);
    productView_->setObjectName(QStringLiteral("超级列表框2"));
    productView_->setAccessibleName(QStringLiteral("商品内容管理"));
    layout->addWidget(productView_, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* remove =
        makeButton(group, QStringLiteral("按钮_删除"), QStringLiteral("| 删除选中商品 |"));
    QPushButton* clear =
        makeButton(group, QStringLiteral("按钮_清空"), QStringLiteral("| 清空所有商品 |"));
    QPushButton* sold =
        makeButton(group, QStringLiteral("按钮_已售出商品列表"), QStringLiteral("| 已售出商品 |"));
    buttons->addWidget(remove);
    buttons->addWidget(clear);
    buttons->addWidget(sold);
    layout->addLayout(buttons);
    connect(remove, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(sold, &QPushButton::clicked, this, &StockPage::soldGoodsRequested);
    return group;
}

void StockPage::addStock() {
    const StockBatch batch{platform::qstringToGbk(identifierBox_->text()),
                           platform::qstringLinesToGbk(contentBox_->toPlainText()),
                           platform::qstringToGbk(priceBox_->text())};
    platform::appendToEditBox(*stagingBox_, {StagingText(batch)});
    AddStock(store_.List(ListKind::Products), batch);
    stagingBox_->clear();
    store_.Save({ListKind::Products});
    platform::messageBox(GBK("添加成功"), platform::kMessageInformation);
}

void StockPage::deleteSelected() {
    store_.List(ListKind::Products).DeleteSelected();
    store_.Save({ListKind::Products});
}

void StockPage::clearAll() {
    store_.List(ListKind::Products).ClearRows();
    store_.Save({ListKind::Products});
}

}  // namespace qelt
