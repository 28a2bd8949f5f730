#include "shell/stock_page.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTextOption>
#include <QVBoxLayout>
#include <set>
#include <utility>

#include "commands/folder_commands.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/qt/edit_box.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "records/record_store.h"
#include "shell/background_task.h"
#include "shell/controls.h"
#include "shell/list_columns.h"
#include "shell/list_export.h"
#include "shell/list_safety.h"
#include "shell/product_stock_view.h"
#include "shell/record_list_view.h"
#include "shell/record_table_model.h"
#include "shell/stock_add_notes.h"
#include "shell/unserved_actions.h"
#include "stock/add_stock.h"
#include "stock/duplicate_keys.h"
#include "stock/stock_import.h"
#include "stock/stock_messages.h"
#include "unserved/unserved_rows.h"

namespace qelt {

namespace {

const QString kSampleKeys = QStringLiteral(
    "一号卡密-内容为XXXXX\n二号卡密-内容为XXXXX\n三号卡密-内容为XXXXX\n"
    "四号卡密-内容为XXXXX\n五号卡密-内容为XXXXX");

}  // namespace

StockPage::StockPage(RecordStore& store, UnservedActions& unserved, QWidget* parent)
    : QWidget(parent), store_(store), unserved_(unserved), task_(new BackgroundTask(this)) {
    unserved_.OnAnswer([this](const UnservedAnswer& answer) {
        if (answer.restock) restockAnswered(answer);
    });
    connect(task_, &BackgroundTask::finished, this, [this] {
        // An import's rows still going in: the page is told free once they are all in.
        if (addingRows_) return;
        setBusy(false);
        emit taskFinished();
    });
    auto* layout = new QHBoxLayout(this);
    // The list first: the add group's table of products follows its changes.
    QWidget* list = makeListGroup();
    layout->addWidget(makeAddGroup());
    layout->addWidget(list, 1);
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

    addButton_ = makeButton(group, QStringLiteral("按钮_添加"), QStringLiteral("| 确认添加商品 |"));
    importButton_ =
        makeButton(group, QStringLiteral("按钮_导入卡密文件"), QStringLiteral("导入卡密文件…"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton_, 1);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);
    // Rows that no payment can take, told beside the add's "添加成功" (stock_add_notes.h).
    addNotes_ = makeLabel(group, QStringLiteral("标签_添加注意"), {});
    addNotes_->setWordWrap(true);
    addNotes_->setStyleSheet(QStringLiteral("color: #c01c28;"));
    addNotes_->hide();
    layout->addWidget(addNotes_);
    // The stock of each product under the add: what is left of what is being added to.
    products_ =
        new ProductStockView(store_.List(ListKind::Products), *productView_->Model(), group);
    layout->addWidget(products_);
    connect(addButton_, &QPushButton::clicked, this, [this] { addStock(); });
    connect(importButton_, &QPushButton::clicked, this, [this] { chooseImportFile(); });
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
    exportButton_ = makeButton(group, QStringLiteral("按钮_导出商品"), QStringLiteral("导出商品…"));
    QPushButton* restore =
        makeButton(group, QStringLiteral("按钮_恢复商品备份"), QStringLiteral("恢复备份…"));
    restore->setToolTip(QStringLiteral("找回“清空所有商品”清掉的卡密（已售出或已发送的除外）"));
    buttons->addWidget(remove);
    buttons->addWidget(clear);
    buttons->addWidget(sold);
    layout->addLayout(buttons);
    // The tools on a line of their own: the seed's three buttons keep their whole captions.
    auto* tools = new QHBoxLayout;
    tools->addStretch(1);
    tools->addWidget(restore);
    tools->addWidget(exportButton_);
    layout->addLayout(tools);
    connect(restore, &QPushButton::clicked, this,
            [this] { ChooseAndRestoreBackup(this, store_, ListKind::Products); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { chooseExportFile(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(clear, &QPushButton::clicked, this, [this] { clearAll(); });
    connect(sold, &QPushButton::clicked, this, &StockPage::soldGoodsRequested);
    return group;
}

void StockPage::ShowProducts(ShopHealth& health, SettingsSaver& saver, const RecordList& sold,
                             QAbstractItemModel& soldModel) {
    products_->FollowSold(sold, soldModel);
    products_->Attach(health, saver);
}

void StockPage::addStock() {
    const StockBatch batch{platform::qstringToGbk(identifierBox_->text()),
                           platform::qstringLinesToGbk(contentBox_->toPlainText()),
                           platform::qstringToGbk(priceBox_->text())};
    RecordList& products = store_.List(ListKind::Products);
    const std::vector<StockRow> rows = StockRows(batch);
    // A row the list's file cannot hold would not come back from it as it went in.
    if (const Text refusal = UnholdableRowsMessage(rows); !refusal.empty()) {
        platform::messageBox(refusal, platform::kMessageError);
        return;
    }
    std::vector<std::string_view> keys;
    keys.reserve(rows.size());
    for (const StockRow& row : rows)
        keys.push_back(row.key);
    const DuplicateCheck check = CheckDuplicates(keys, products, store_.List(ListKind::Sold));
    if (check.counts.Total() == 0) {
        platform::appendToEditBox(*stagingBox_, {StagingText(batch)});
        const int added = AddStockRows(products, rows, {}, false);
        stagingBox_->clear();
        store_.Save({ListKind::Products});
        showAddNotes(rows);
        tellAdded(GBK("添加成功"), rows, added);
        return;
    }
    askingDuplicates_ = true;
    const bool skip = platform::messageBox(DuplicateQuestion(check.counts),
                                           platform::kMessageQuestion) != platform::kMessageNo;
    askingDuplicates_ = false;
    const int added = AddStockRows(products, rows, check.kinds, skip);
    store_.Save({ListKind::Products});
    showAddNotes(rows);
    tellAdded(AddResult(added, check.counts, skip), rows, added);
}

void StockPage::showAddNotes(std::span<const StockRow> rows) {
    showAddNotes(StockAddNotes(rows));
}

void StockPage::showAddNotes(Text notes) {
    if (notes.starts_with("\r\n")) notes.erase(0, 2);
    addNotes_->setText(platform::gbkLinesToQString(notes));
    addNotes_->setVisible(!notes.empty());
}

void StockPage::tellAdded(const Text& message, std::span<const StockRow> rows, int added,
                          std::function<void(const Text&)> reply) {
    std::set<std::pair<Text, Text>> restocked;
    if (added > 0) {
        const auto waited = ProductsWaitedFor(store_.List(ListKind::Unserved));
        for (const StockRow& row : rows) {
            if (waited.empty()) break;
            if (auto found = waited.find({row.identifier, row.price}); found != waited.end())
                restocked.insert(*found);
        }
    }
    tellAdded(message, std::move(restocked), std::move(reply));
}

void StockPage::tellAdded(const Text& message, std::set<std::pair<Text, Text>> restocked,
                          std::function<void(const Text&)> reply) {
    if (restocked.empty()) {
        if (reply) {
            reply(message);
        } else {
            platform::messageBox(message, platform::kMessageInformation);
        }
        return;
    }
    waitingAdds_.push_back({message, static_cast<int>(restocked.size()), {}, std::move(reply)});
    for (const auto& [identifier, price] : restocked)
        unserved_.Restocked(identifier, price);
}

void StockPage::restockAnswered(const UnservedAnswer& answer) {
    if (waitingAdds_.empty()) return;
    WaitingAdd& add = waitingAdds_.front();
    // The desk's own words, for a product that served payments; a product none waited for
    // adds nothing to the message.
    if (answer.delivered > 0 && !answer.message.empty()) add.notes += "\r\n" + answer.message;
    if (--add.answersLeft > 0) return;
    const Text message = add.message + add.notes;
    const std::function<void(const Text&)> reply = std::move(add.reply);
    waitingAdds_.pop_front();
    if (reply) {
        reply(message);
    } else {
        platform::messageBox(message, platform::kMessageInformation);
    }
}

bool StockPage::Busy() const {
    return task_->Running() || addingRows_;
}

void StockPage::setBusy(bool busy) {
    // The add waits too: the import's check was made against the lists as they were when it
    // began, and a sale only moves a key from one list to the other.
    addButton_->setEnabled(!busy);
    importButton_->setEnabled(!busy);
    exportButton_->setEnabled(!busy);
    if (!busy && progress_) {
        progress_->deleteLater();
        progress_ = nullptr;
    }
}

void StockPage::chooseImportFile() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("导入卡密文件"), QDir::homePath(),
                                     QStringLiteral("卡密文件 (*.txt *.csv);;所有文件 (*)"));
    if (!path.isEmpty()) ImportFile(path);
}

void StockPage::ImportFile(const QString& path) {
    if (task_->Running()) return;
    setBusy(true);
    progress_ = new QProgressDialog(QStringLiteral("正在读取卡密文件…"), QStringLiteral("取消"), 0,
                                    1000, this);
    progress_->setObjectName(QStringLiteral("对话框_导入进度"));
    progress_->setWindowTitle(QStringLiteral("导入卡密文件"));
    // A small file is done before the dialog would show: no flash of it.
    progress_->setMinimumDuration(400);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setValue(0);
    connect(progress_, &QProgressDialog::canceled, task_, &BackgroundTask::Stop);

    StockImportInput input;
    const Text gbkPath = platform::qstringToGbk(path);
    input.form = FormOfFile(gbkPath);
    input.identifier = platform::qstringToGbk(identifierBox_->text());
    input.price = platform::qstringToGbk(priceBox_->text());
    input.known = CopyKnownKeys(store_.List(ListKind::Products), store_.List(ListKind::Sold));
    BackgroundTask* task = task_;
    task_->Start([this, task, path, gbkPath,
                  input = std::move(input)](const std::atomic<bool>& stop) -> BackgroundTask::Done {
        FileStockSource file(gbkPath);
        auto import = std::make_shared<PreparedStock>();
        if (file.Opened()) {
            *import = PrepareStock(
                file, input,
                [this, task](int perMille) {
                    task->Post([this, perMille] {
                        if (progress_) progress_->setValue(perMille);
                    });
                },
                &stop);
        }
        if (!file.Opened() || import->readFailed) {
            return [this, path] {
                delete progress_;
                progress_ = nullptr;
                platform::messageBox(
                    platform::qstringLinesToGbk(QStringLiteral("无法读取文件：%1").arg(path)),
                    platform::kMessageError);
            };
        }
        return [this, path, import] { importDone(path, import); };
    });
}

void StockPage::importDone(const QString& path, std::shared_ptr<PreparedStock> import) {
    (void)path;
    if (import->cancelled) return;
    // Gone before the question and the result: hidden, its timer could still bring it back
    // over them.
    delete progress_;
    progress_ = nullptr;
    if (!import->refusal.empty()) {
        platform::messageBox(import->refusal, platform::kMessageError);
        return;
    }
    askingDuplicates_ = true;
    const bool skip = import->counts.Total() == 0 ||
                      platform::messageBox(DuplicateQuestion(import->counts),
                                           platform::kMessageQuestion) != platform::kMessageNo;
    askingDuplicates_ = false;
    auto addition = std::make_shared<StockAddition>(
        std::move(*import), skip, ProductsWaitedFor(store_.List(ListKind::Unserved)));
    addStep(addition, [this, addition] {
        if (addition->Added() > 0) store_.Save({ListKind::Products});
        // The rows added are the last of the list; a delivery between two chunks took keys
        // from anywhere, so the count is read from the end.
        const RecordList& products = store_.List(ListKind::Products);
        const int added = static_cast<int>(addition->Added());
        showAddNotes(StockAddNotes(products, products.RowCount() - added, added));
        const Text message =
            addition->OutOfMemory()
                ? OutOfMemoryMessage(addition->Added())
                : ImportResult(addition->Summary(), addition->Added(), addition->Skipped());
        tellAdded(message, addition->Restocked());
    });
}

void StockPage::addStep(std::shared_ptr<StockAddition> addition, std::function<void()> done) {
    addingRows_ = true;
    if (addition->Step(store_.List(ListKind::Products))) {
        // Queued behind what the window's thread has to do now: a delivery's steps first.
        QMetaObject::invokeMethod(
            this, [this, addition, done = std::move(done)] { addStep(addition, done); },
            Qt::QueuedConnection);
        return;
    }
    done();
    addingRows_ = false;
    if (!task_->Running()) {
        setBusy(false);
        emit taskFinished();
    }
}

void StockPage::AddFromCommand(StockAddOrder order,
                               std::function<void(const CommandAnswer&)> reply) {
    if (task_->Running() || addingRows_) {
        reply({kCommandFailed, "正在导入或导出卡密，请稍后再试\n"});
        return;
    }
    setBusy(true);
    order.input.known = CopyKnownKeys(store_.List(ListKind::Products), store_.List(ListKind::Sold));
    auto shared = std::make_shared<StockAddOrder>(std::move(order));
    task_->Start([this, shared,
                  reply = std::move(reply)](const std::atomic<bool>& stop) -> BackgroundTask::Done {
        auto import = std::make_shared<PreparedStock>(PrepareStockAdd(*shared, &stop));
        return [this, shared, reply, import] {
            auto addition =
                std::make_shared<StockAddition>(std::move(*import), shared->skip,
                                                ProductsWaitedFor(store_.List(ListKind::Unserved)));
            addStep(addition, [this, shared, reply, addition] {
                if (addition->Added() > 0) store_.Save({ListKind::Products});
                const StockImportSummary& summary = addition->Summary();
                const bool failed =
                    addition->OutOfMemory() || !summary.refusal.empty() || summary.cancelled;
                const Text message = addition->OutOfMemory()
                                         ? OutOfMemoryMessage(addition->Added())
                                         : StockAddMessage(*shared, summary, addition->Added());
                tellAdded(message, addition->Restocked(), [reply, failed](const Text& told) {
                    std::string text;
                    for (char c : platform::gbkToUtf8(told))
                        if (c != '\r') text += c;
                    reply({failed ? kCommandFailed : 0, text + "\n"});
                });
            });
        };
    });
}

void StockPage::chooseExportFile() {
    const QString path =
        askExportPath(this, QStringLiteral("导出商品列表"), QStringLiteral("商品列表.csv"));
    if (!path.isEmpty()) ExportTo(path);
}

void StockPage::ExportTo(const QString& path) {
    if (task_->Running()) return;
    setBusy(true);
    exportList(*task_, store_.List(ListKind::Products), kProductColumns, path);
}

void StockPage::deleteSelected() {
    store_.List(ListKind::Products).DeleteSelected();
    store_.Save({ListKind::Products});
}

void StockPage::clearAll() {
    ClearListSafely(store_, ListKind::Products, GBK("所有商品"));
}

}  // namespace qelt
