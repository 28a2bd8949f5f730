#include "shell/list_group.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/base/codepage.h"
#include "shell/controls.h"
#include "shell/list_safety.h"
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
    QPushButton* restore = makeButton(this, names.clearButton + QStringLiteral("_恢复备份"),
                                      QStringLiteral("恢复备份…"));
    restore->setToolTip(QStringLiteral("找回“清空记录”清掉的记录"));
    row->addWidget(remove);
    row->addWidget(clear);
    row->addWidget(restore);
    row->addWidget(
        makeNote(this, names.group + QStringLiteral("_说明"),
                 QStringLiteral("注意：点击【删除|清空】后将会立刻删除数据，请谨慎操作！")),
        1);
    layout->addLayout(row);

    connect(remove, &QPushButton::clicked, this, [this] {
        store_.List(kind_).DeleteSelected();
        store_.Save({kind_});
    });
    // Asks first, and keeps what it clears (list_safety.h).
    connect(clear, &QPushButton::clicked, this,
            [this] { ClearListSafely(store_, kind_, GBK("全部记录")); });
    connect(restore, &QPushButton::clicked, this,
            [this] { ChooseAndRestoreBackup(this, store_, kind_); });
}

}  // namespace qelt
