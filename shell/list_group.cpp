#include "shell/list_group.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/controls.h"
#include "shell/record_list_view.h"

namespace qelt {

ListGroup::ListGroup(RecordStore& store, ListKind kind, std::span<const ListColumn> columns,
                     const ListGroupNames& names, QWidget* parent)
    : QGroupBox(names.title, parent),
      store_(store),
      kind_(kind),
      view_(new RecordListView(store.List(kind), columns, this)) {
    setObjectName(names.group);
    view_->setObjectName(names.list);
    // Named after the group without its bars: "| 监控页面 |" reads "监控页面".
    QString listName = names.title;
    listName.remove(QLatin1Char('|'));
    view_->setAccessibleName(listName.trimmed());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    auto* row = new QHBoxLayout;
    QPushButton* remove = makeButton(this, names.deleteButton, QStringLiteral("单项删除"));
    QPushButton* clear = makeButton(this, names.clearButton, QStringLiteral("清空记录"));
    row->addWidget(remove);
    row->addWidget(clear);
    row->addWidget(
        makeNote(this, names.group + QStringLiteral("_说明"),
                 QStringLiteral("注意：点击【删除|清空】后将会立刻删除数据，请谨慎操作！")),
        1);
    layout->addLayout(row);

    connect(remove, &QPushButton::clicked, this, [this] {
        store_.List(kind_).DeleteSelected();
        store_.Save({kind_});
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        store_.List(kind_).ClearRows();
        store_.Save({kind_});
    });
}

}  // namespace qelt
