// What a seller can throw at the window: card keys of a megabyte, a hundred thousand lines
// pasted at once, control characters, the field separator inside a card key, odd memo
// separators, and a data folder that cannot be written. Each is added (or delivered) as the
// rules say, the window stays usable, and what a restart loads is what was stored or a loss
// the record file documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>
#include <csignal>
#include <filesystem>
#include <optional>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include "health/shop_health.h"
#include "mail/mail_settings.h"
#include "mail/smtp_session.h"
#include "delivery/deliver_record.h"
#include "monitor/network_ports.h"
#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "records/record_columns.h"
#include "records/record_file.h"
#include "shell/page_selection.h"
#include "shell/window_host.h"
#include "tests/shell/window_fixture.h"
#include "tests/support/python_server.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<Text>>;

Rows rowsOf(const RecordList& list) {
    Rows rows;
    for (int r = 0; r < list.RowCount(); ++r) {
        std::vector<Text> row;
        for (int c = 1; c <= list.DataColumns(); ++c)
            row.emplace_back(list.ReadCell(r, c));
        rows.push_back(row);
    }
    return rows;
}

int lineCount(const std::string& file) {
    int lines = 0;
    for (std::size_t at = file.find("\r\n"); at != std::string::npos;
         at = file.find("\r\n", at + 2))
        ++lines;
    return lines;
}

class BadInput : public WindowTest {
  protected:
    // As the seller does it: the text goes to the clipboard and is pasted into the box.
    template <typename Box>
    void paste(const QString& name, const QString& text) {
        Box* box = find<Box>(name);
        ASSERT_NE(box, nullptr);
        QApplication::clipboard()->setText(text);
        box->clear();
        box->paste();
        settle();
    }
    void enterBatch(const QString& identifier, const QString& content, const QString& price) {
        paste<QLineEdit>(QStringLiteral("编辑框6"), identifier);
        paste<QLineEdit>(QStringLiteral("编辑框2"), price);
        paste<QPlainTextEdit>(QStringLiteral("编辑框3"), content);
    }
    void restart() {
        closeWindow();
        window.reset();
        open();
    }
};

TEST_F(BadInput, CardKeysOfAMegabyteAreAddedWholeAndComeBackAfterARestart) {
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    // Without a break opportunity (a long code) and with one between every two characters.
    const QString code(1 << 20, QLatin1Char('k'));
    const QString chinese(1 << 19, QChar(0x5361));  // 卡, two bytes in GBK
    enterBatch(QStringLiteral("1fcs"), code + QStringLiteral("\n") + chinese,
               QStringLiteral("0.01"));
    click(QStringLiteral("按钮_添加"));

    const Rows expected = {{"1fcs", platform::qstringToGbk(code), "0.01"},
                           {"1fcs", platform::qstringToGbk(chinese), "0.01"}};
    ASSERT_EQ(rowsOf(window->ProductList()), expected);
    EXPECT_EQ(expected[1][1].size(), std::size_t{1} << 20);
    EXPECT_EQ(shownTexts(), std::vector<std::string>{GBK("添加成功")});
    EXPECT_EQ(readData(ListKind::Products), "1fcs----" + expected[0][1] + "----0.01\r\n1fcs----" +
                                                expected[1][1] + "----0.01\r\n");

    // Still usable: the seller types into the boxes and adds the next batch.
    auto* identifier = find<QLineEdit>(QStringLiteral("编辑框6"));
    identifier->clear();
    QTest::keyClicks(identifier, QStringLiteral("2fcs"));
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("small"));
    click(QStringLiteral("按钮_添加"));
    ASSERT_EQ(window->ProductList().RowCount(), 3);
    EXPECT_EQ(window->ProductList().ReadCell(2, ProductColumn::Identifier), "2fcs");

    restart();
    Rows all = expected;
    all.push_back({"2fcs", "small", "0.01"});
    EXPECT_EQ(rowsOf(window->ProductList()), all);
}

TEST_F(BadInput, AHundredThousandPastedLinesAreAddedAtOnceAndSaved) {
    open();
    window->Pages()->setCurrentIndex(kStockPage);
    constexpr int kLines = 100000;
    QString keys;
    for (int i = 0; i < kLines; ++i)
        keys += QStringLiteral("卡密%1-ABCD\n").arg(i);
    enterBatch(QStringLiteral("1fcs"), keys, QStringLiteral("0.01"));
    click(QStringLiteral("按钮_添加"));

    const RecordList& products = window->ProductList();
    ASSERT_EQ(products.RowCount(), kLines);
    EXPECT_EQ(products.ReadCell(kLines - 1, ProductColumn::Number), toText(kLines));
    EXPECT_EQ(products.ReadCell(kLines - 1, ProductColumn::Content),
              platform::utf8ToGbk("卡密99999-ABCD"));
    EXPECT_EQ(shownTexts(), std::vector<std::string>{GBK("添加成功")});
    EXPECT_TRUE(
        find<QPlainTextEdit>(QStringLiteral("编辑框_流转数据缓存"))->toPlainText().isEmpty());
    EXPECT_EQ(lineCount(readData(ListKind::Products)), kLines);

    // The list view follows, and a deletion works at once.
    auto* view = find<QTreeView>(QStringLiteral("超级列表框2"));
    EXPECT_EQ(view->model()->rowCount(), kLines);
    view->selectionModel()->select(view->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    click(QStringLiteral("按钮_删除"));
    EXPECT_EQ(products.RowCount(), kLines - 1);
    EXPECT_EQ(lineCount(readData(ListKind::Products)), kLines - 1);

    restart();
    ASSERT_EQ(window->ProductList().RowCount(), kLines - 1);
    EXPECT_EQ(window->ProductList().ReadCell(0, ProductColumn::Content),
              platform::utf8ToGbk("卡密1-ABCD"));
}

struct Entry {
    const char* name;
    QString identifier;
    QString content;
    QString price;
    Rows added;   // the rows as added, before any restart
    Rows loaded;  // the rows a restart loads
    // What the seller is told of a batch the list's file cannot hold (UTF-8); nothing of it
    // is added.
    const char* refusal = nullptr;
};

void PrintTo(const Entry& e, std::ostream* out) {
    *out << e.name;
}

class EnteredAndLoaded : public BadInput, public testing::WithParamInterface<Entry> {};

// After a restart a row is what was stored. What the record file cannot hold as it is (a line
// break in the one-line boxes, the field separator in an identifier) is refused at the add,
// never stored to come back changed. A batch entered after the row must survive it.
TEST_P(EnteredAndLoaded, ComeBackAsStoredOrWithTheDocumentedLoss) {
    const Entry& e = GetParam();
    open();
    enterBatch(e.identifier, e.content, e.price);
    click(QStringLiteral("按钮_添加"));
    if (e.refusal) {
        EXPECT_EQ(shownTexts(), std::vector<std::string>{platform::utf8ToGbk(e.refusal)});
    }
    enterBatch(QStringLiteral("after"), QStringLiteral("next"), QStringLiteral("1"));
    click(QStringLiteral("按钮_添加"));
    Rows added = e.added;
    added.push_back({"after", "next", "1"});
    EXPECT_EQ(rowsOf(window->ProductList()), added);
    EXPECT_EQ(lineCount(readData(ListKind::Products)), static_cast<int>(added.size()));

    restart();
    Rows loaded = e.loaded;
    loaded.push_back({"after", "next", "1"});
    EXPECT_EQ(rowsOf(window->ProductList()), loaded);
}

const Text kKey = platform::utf8ToGbk("账号----密码");

INSTANTIATE_TEST_SUITE_P(
    ControlCharacters, EnteredAndLoaded,
    testing::Values(
        Entry{"tab_and_other_controls",
              QStringLiteral("i\td"),
              QStringLiteral("a\tb\x01\x1b\x7f"),
              QStringLiteral("1"),
              {{"i\td", "a\tb\x01\x1b\x7f", "1"}},
              {{"i\td", "a\tb\x01\x1b\x7f", "1"}}},
        // The content box shows a lone CR and a line separator as line breaks: each starts
        // a card key of its own, as the seller sees it.
        Entry{"cr_alone_and_line_separator_in_the_content_box",
              QStringLiteral("x"),
              QStringLiteral("a\rb\u2028c"),
              QStringLiteral("1"),
              {{"x", "a", "1"}, {"x", "b", "1"}, {"x", "c", "1"}},
              {{"x", "a", "1"}, {"x", "b", "1"}, {"x", "c", "1"}}},
        // A text of the program ends at a zero byte: the character is dropped at the box.
        Entry{"nul_in_the_content_box",
              QStringLiteral("x"),
              QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
              QStringLiteral("1"),
              {{"x", "ab", "1"}},
              {{"x", "ab", "1"}}},
        Entry{"lf_and_cr_alone_in_the_one_line_boxes",
              QStringLiteral("x\ny"),
              QStringLiteral("k"),
              QStringLiteral("0.01\r"),
              {},
              {},
              "未添加卡密：识别符含有换行符（CR 或 LF），商品列表文件存不下。请改正后再添加。"},
        Entry{"cr_lf_pasted_into_the_one_line_boxes",
              QStringLiteral("1fcs\r\n"),
              QStringLiteral("k"),
              QStringLiteral("0.01\r\r\n"),
              {},
              {},
              "未添加卡密：识别符含有换行符（CR 或 LF），商品列表文件存不下。请改正后再添加。"}),
    [](const testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FieldSeparator, EnteredAndLoaded,
    testing::Values(
        Entry{"in_card_keys",
              QStringLiteral("1fcs"),
              QStringLiteral("账号----密码\nkey-\n-----BEGIN-----\n----\na--------b\n-\n--"),
              QStringLiteral("0.01"),
              {{"1fcs", kKey, "0.01"},
               {"1fcs", "key-", "0.01"},
               {"1fcs", "-----BEGIN-----", "0.01"},
               {"1fcs", "----", "0.01"},
               {"1fcs", "a--------b", "0.01"},
               {"1fcs", "-", "0.01"},
               {"1fcs", "--", "0.01"}},
              {{"1fcs", kKey, "0.01"},
               {"1fcs", "key-", "0.01"},
               {"1fcs", "-----BEGIN-----", "0.01"},
               {"1fcs", "----", "0.01"},
               {"1fcs", "a--------b", "0.01"},
               {"1fcs", "-", "0.01"},
               {"1fcs", "--", "0.01"}}},
        Entry{"in_card_keys_without_a_price",
              QStringLiteral("1fcs"),
              QStringLiteral("账号----密码\nkey-\n----"),
              QString(),
              {{"1fcs", kKey, ""}, {"1fcs", "key-", ""}, {"1fcs", "----", ""}},
              {{"1fcs", kKey, ""}, {"1fcs", "key-", ""}, {"1fcs", "----", ""}}},
        Entry{"in_the_identifier",
              QStringLiteral("a----b"),
              QStringLiteral("k"),
              QStringLiteral("1"),
              {},
              {},
              "未添加卡密：识别符含有“----”或以“-”结尾，商品列表文件存不下。请改正后再添加。"}),
    [](const testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

// The delivery with the window's own lists and boxes, over a real SMTP session to the
// sandbox's mail sink; the payment is handed over as the scan cycle hands it.
struct SeparatorCase {
    const char* name;
    QString separator;
    const char* memo;
    const char* status;     // of the monitor row: UTF-8
    const char* recipient;  // of the one mail; null: no mail
};

void PrintTo(const SeparatorCase& c, std::ostream* out) {
    *out << c.name;
}

class Separators : public BadInput, public testing::WithParamInterface<SeparatorCase> {};

TEST_P(Separators, DeliverAsTheMemoRulesGiveAndTheRowsSurviveARestart) {
    const SeparatorCase& c = GetParam();
    PythonServer sink("tools/sandbox/mail_sink.py",
                      {"--password", "secret1", "--mail-dir", temp.file("mail")});
    // A product without an identifier and one with it, both at the payment's price; its card
    // key holds the field separator and ends with dashes, and so does the sold row it makes.
    writeData(ListKind::Products,
              "----" + GBK("无名卡密") + "----0.01\r\n1fcs----" + kKey + "------0.01\r\n");
    open();
    window->SeparatorBox()->setText(c.separator);
    std::optional<SmtpSession> session(std::in_place);
    MailServerSettings server;
    server.server = "127.0.0.1";
    server.port = sink.port();
    server.security = MailSecurity::None;
    ASSERT_TRUE(ConnectMailAccount(*session, window->MailProvider(), window->MailAccount(),
                                   window->MailPassword(), server));

    const PaymentRecord record{"2015022300001", "2015-02-23 09:05", platform::utf8ToGbk(c.memo),
                               "0.01"};
    RecordList& monitor = window->MonitorList();
    const int row = monitor.AddRow();
    monitor.WriteCell(row, MonitorColumn::Number, "1");
    monitor.WriteCell(row, MonitorColumn::TradeNumber, record.tradeNumber);
    monitor.WriteCell(row, MonitorColumn::Time, record.time);
    monitor.WriteCell(row, MonitorColumn::Memo, record.memo);
    monitor.WriteCell(row, MonitorColumn::Amount, record.amount);
    WindowHost host(*window);
    SessionMail mail(*session);
    DeliveryContext context{host, mail, "@qq.sandbox.test"};
    DeliverRecord(record, monitor.IdOf(row), context);

    EXPECT_EQ(monitor.ReadCell(row, MonitorColumn::Status), platform::utf8ToGbk(c.status));
    session.reset();  // QUIT: the sink has printed every mail by then
    std::vector<std::string> mails;
    while (auto line = sink.readLine(std::chrono::milliseconds(500))) {
        if (line->rfind("MAIL ", 0) == 0) mails.push_back(*line);
    }
    const bool delivered = c.recipient != nullptr;
    ASSERT_EQ(mails.size(), delivered ? 1u : 0u);
    if (delivered) {
        EXPECT_NE(mails[0].find(std::string(" ") + c.recipient + " 2015022300001 "),
                  std::string::npos)
            << mails[0];
    }
    // A sale takes the key out of stock; a failure or no attempt leaves both keys there.
    EXPECT_EQ(window->ProductList().RowCount(), delivered ? 1 : 2);
    ASSERT_EQ(window->SoldList().RowCount(), delivered ? 1 : 0);
    if (delivered) {
        EXPECT_EQ(window->SoldList().ReadCell(0, SoldColumn::Content), kKey + "--");
    }

    const Rows monitorRows = rowsOf(monitor);
    const Rows soldRows = rowsOf(window->SoldList());
    restart();
    EXPECT_EQ(rowsOf(window->MonitorList()), monitorRows);
    EXPECT_EQ(rowsOf(window->SoldList()), soldRows);
}

INSTANTIATE_TEST_SUITE_P(
    MemoSeparators, Separators,
    testing::Values(SeparatorCase{"the_field_separator", QStringLiteral("----"),
                                  "转账-1fcs----135792468", "发送成功",
                                  "135792468@qq.sandbox.test"},
                    SeparatorCase{"containing_the_field_separator", QStringLiteral("|----"),
                                  "转账-1fcs|----135792468", "发送成功",
                                  "135792468@qq.sandbox.test"},
                    // No separator: the identifier is empty and the QQ number the whole memo, which
                    // is no QQ number, so the product without an identifier gets no mail; none was
                    // tried, so none failed.
                    SeparatorCase{"empty", QString(), "转账-1fcs|135792468", "", nullptr},
                    // Neither marker found: the product without an identifier is named, and there
                    // is no QQ number to mail it to.
                    SeparatorCase{"the_field_separator_absent_from_the_memo",
                                  QStringLiteral("----"), "转账-1fcs|135792468", "", nullptr}),
    [](const testing::TestParamInfo<SeparatorCase>& info) { return std::string(info.param.name); });

// Ways in which the data folder takes no write, also for root (the tests run as root, whom
// file modes do not stop). Block reports whether it holds; Unblock, also run when the blocker
// goes (a failed assertion must not leave the process blocked), may be run more than once.
class Blocker {
  public:
    virtual ~Blocker() = default;
    // store: the window's, whose writer thread writes the files.
    virtual bool Block(const std::string& folder, RecordStore& store) = 0;
    virtual void Unblock() = 0;
};

// A folder without write permission, seen by a process that is not root: for root the
// checks of the file system run as nobody (setfsuid, which holds for one thread: the store's
// writers).
class ReadOnlyFolder final : public Blocker {
  public:
    ~ReadOnlyFolder() override { Unblock(); }
    bool Block(const std::string& folder, RecordStore& store) override {
        folder_ = folder;
        store_ = &store;
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        bool writable = true;
        store.OnEachWriter([&] {
            if (geteuid() == 0) {
                setfsuid(65534);
                switched_ = static_cast<int>(setfsuid(static_cast<uid_t>(-1))) == 65534;
            }
            const std::string probe = folder + "/probe";
            writable = writeFile(probe, "x");
            if (writable) fs::remove(probe);
        });
        return !writable;
    }
    void Unblock() override {
        if (switched_) store_->OnEachWriter([] { setfsuid(0); });
        switched_ = false;
        std::error_code ignored;
        if (!folder_.empty()) fs::permissions(folder_, fs::perms::owner_all, ignored);
    }

  private:
    std::string folder_;
    RecordStore* store_ = nullptr;
    bool switched_ = false;
};

// A full disk, as the file-size limit makes it: a write beyond the limit fails with EFBIG.
class FullDisk final : public Blocker {
  public:
    ~FullDisk() override { Unblock(); }
    bool Block(const std::string&, RecordStore&) override {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = 4096;
        blocked_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        if (!blocked_) std::signal(SIGXFSZ, previous_);
        return blocked_;
    }
    void Unblock() override {
        if (!blocked_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
        blocked_ = false;
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool blocked_ = false;
};

struct BlockerCase {
    const char* name;
    std::function<std::unique_ptr<Blocker>()> make;
};

void PrintTo(const BlockerCase& c, std::ostream* out) {
    *out << c.name;
}

class UnwritableDataFolder : public BadInput, public testing::WithParamInterface<BlockerCase> {};

TEST_P(UnwritableDataFolder, IsToldOnceAndWhatWasSavedStays) {
    // The folder must be open to the one who checks: the temporary folder is the owner's only.
    fs::permissions(temp.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string data = temp.file("data");
    fs::create_directory(data);
    const std::string saved = "old----k1----1\r\nold----k2----1\r\n";
    ASSERT_TRUE(writeFile(RecordFilePath(data, ProductRecordFileName()), saved));
    open(data);
    const std::unique_ptr<Blocker> blocker = GetParam().make();
    if (!blocker->Block(data, window->Store())) {
        blocker->Unblock();
        GTEST_SKIP() << "the folder takes writes here";
    }

    // A batch far beyond the limit of a full disk, twice (other keys the second time: the
    // same ones would be asked about first), and a renumbering of every row.
    for (const char* batch : {"card key number %1\n", "second key number %1\n"}) {
        QString keys;
        for (int i = 0; i < 400; ++i)
            keys += QString::fromUtf8(batch).arg(i);
        find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(keys);
        click(QStringLiteral("按钮_添加"));
    }
    click(QStringLiteral("按钮_删除"));
    EXPECT_EQ(window->ProductList().RowCount(), 802);
    closeWindow();
    blocker->Unblock();

    const std::string failure = GBK("无法保存文件：") + filePath(ListKind::Products);
    const std::vector<std::string> shown = shownTexts();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
              (std::vector<std::string>{failure, GBK("添加成功"), GBK("添加成功")}));
    EXPECT_EQ(shownStyles()[0], platform::kMessageError);
    // Told once: the close, which fails to write it again, names the file no more (it may
    // name the other lists' files, which it could not write either).
    for (std::size_t i = 3; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].find(filePath(ListKind::Products)), std::string::npos) << i;
    EXPECT_EQ(readData(ListKind::Products), saved);
    for (const auto& entry : fs::directory_iterator(data)) {
        const std::string name = platform::utf8ToGbk(entry.path().filename().string());
        // The state history is made at the start, before the folder was blocked.
        EXPECT_TRUE(name == MonitorRecordFileName() || name == ProductRecordFileName() ||
                    name == SoldRecordFileName() || name.rfind(kHealthHistoryName, 0) == 0)
            << "left behind: " << entry.path();
    }

    // Writable again: the next start has the saved rows, and the next change is written.
    window.reset();
    boxes.Clear();
    open(data);
    EXPECT_EQ(window->ProductList().RowCount(), 2);
    find<QPlainTextEdit>(QStringLiteral("编辑框3"))->setPlainText(QStringLiteral("k3"));
    click(QStringLiteral("按钮_添加"));
    EXPECT_EQ(shownTexts(), std::vector<std::string>{GBK("添加成功")});
    EXPECT_EQ(readData(ListKind::Products), saved + "1fcs----k3----0.01\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Blockers, UnwritableDataFolder,
    testing::Values(BlockerCase{"read_only", [] { return std::make_unique<ReadOnlyFolder>(); }},
                    BlockerCase{"full", [] { return std::make_unique<FullDisk>(); }}),
    [](const testing::TestParamInfo<BlockerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelt::test
