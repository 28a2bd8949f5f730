#include "shell/sold_page.h"

#include <QVBoxLayout>

#include "shell/list_group.h"

namespace qelt {

SoldPage::SoldPage(RecordStore& store, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    sold_ = new ListGroup(
        store, ListKind::Sold, kSoldColumns,
        {QStringLiteral("分组框_已销售商品记录"), QStringLiteral("| 已销售商品记录 |"),
         QStringLiteral("超级列表框3"), QStringLiteral("按钮_超级列表框3单项删除276"),
         QStringLiteral("按钮_超级列表框3全清除274")},
        this);
    layout->addWidget(sold_);
}

}  // namespace qelt
