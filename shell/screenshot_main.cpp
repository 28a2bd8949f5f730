// Writes a picture of each page of the window, as the seller sees it, into the folder given:
// page-0.png to page-5.png; then the import of a large key file (import-progress.png, and its
// boxes import-question.png, import-result.png) and the sales figures (statistics.png); the
// shop's states (screenshot_health.h). Runs on a
// display of its own (tools/screenshot uses xvfb-run), with a fresh data folder holding a few
// sample rows, so no seller's data is touched.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "platform/base/codepage.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/web_engine_setup.h"
#include "records/list_words.h"
#include "records/record_columns.h"
#include "settings/settings.h"
#include "shell/lookup_box.h"
#include "shell/main_window.h"
#include "shell/sales_statistics_dialog.h"
#include "shell/screenshot_health.h"
#include "shell/screenshot_steps.h"
#include "shell/screenshot_window.h"
#include "shell/stock_page.h"
#include "stock/add_stock.h"

namespace {

void addSamples(qelt::MainWindow& window) {
    qelt::AddStock(window.ProductList(),
                   {"1fcs", GBK("一号卡密-内容为XXXXX\r\n二号卡密-内容为XXXXX"), "0.01"});
    qelt::RecordList& monitor = window.MonitorList();
    const int row = monitor.AddRow();
    const char* cells[] = {
        "1", "20150223200040011100460012345678", "2015-02-23 09:05", nullptr, "0.01", nullptr};
    for (int c = 0; c < 6; ++c) {
        if (cells[c]) monitor.WriteCell(row, c, cells[c]);
    }
    monitor.WriteCell(row, qelt::MonitorColumn::Memo, GBK("转账-1fcs|135792468"));
    monitor.WriteCell(row, qelt::MonitorColumn::Status, qelt::PaymentSentWord());
    qelt::RecordList& sold = window.SoldList();
    const int s = sold.AddRow();
    const qelt::Text soldCells[] = {"1",
                                    "1fcs",
                                    GBK("三号卡密-内容为XXXXX"),
                                    "20150223200040011100460012345678",
                                    "135792468@qq.com",
                                    "0.01",
                                    qelt::SaleSentMark() + GBK("2015年2月23日9时5分")};
    for (int c = 0; c < 7; ++c)
        sold.WriteCell(s, c, soldCells[c]);
}

// Sales over the last weeks, for the figures.
void addSales(qelt::MainWindow& window) {
    qelt::RecordList& sold = window.SoldList();
    const std::int64_t now = std::time(nullptr);
    std::vector<std::vector<qelt::Text>> rows;
    for (int k = 0; k < 400; ++k) {
        const int back = (k * 7) % 29;
        if (k % 3 == 0 && back > 20) continue;
        qelt::platform::LocalTime when = qelt::platform::localTimeAt(now - back * 86400);
        when.hour = 9 + k % 12;
        when.minute = k % 60;
        rows.push_back({"0", k % 4 == 0 ? "2fcs" : (k % 4 == 1 ? "vip30" : "1fcs"),
                        "key-" + std::to_string(k), "2015" + std::to_string(100000 + k),
                        std::to_string(10000 + k) + "@qq.com", k % 4 == 1 ? "30.00" : "0.01",
                        qelt::SaleSentMark() + qelt::toText(when)});
    }
    sold.AppendRows(std::move(rows));
    sold.Renumber();
}

// Shows the boxes as the real presenter does, each for a picture, and answers a question
// with its default.
class PictureBoxes final : public qelt::platform::MessagePresenter {
  public:
    explicit PictureBoxes(QString out) : out_(std::move(out)) {}
    int Present(const qelt::platform::ShownMessage& message) override {
        const bool question = message.style == qelt::platform::kMessageQuestion;
        QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information,
                        qelt::platform::gbkToQString(message.title),
                        qelt::platform::gbkLinesToQString(message.text),
                        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        if (question) {
            box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
            box.button(QMessageBox::No)->setText(QStringLiteral("否"));
        }
        box.show();
        qelt::WaitForScreenshot(500);
        qelt::SaveScreenshot(box.grab().toImage(),
                             out_ + (question ? QStringLiteral("/import-question.png")
                                              : QStringLiteral("/import-result.png")));
        return question ? qelt::platform::kMessageYes : qelt::platform::kMessageOk;
    }

  private:
    QString out_;
};

}  // namespace

int main(int argc, char** argv) {
    qelt::platform::prepareWebEngine();
    QApplication app(argc, argv);
    qelt::platform::installQtChinese(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder for the pictures>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir data;
    const qelt::Text dataFolder = qelt::platform::qstringToGbk(data.path());
    qelt::MainWindow window(qelt::Settings::Load(dataFolder), dataFolder);
    addSamples(window);
    window.show();
    for (int page = 0; page < window.Pages()->count(); ++page) {
        window.Pages()->setCurrentIndex(page);
        // Long enough for a browser shown for the first time to load its page.
        qelt::WaitForScreenshot(page == 0 ? 6000 : 3000);
        const QPixmap picture = window.screen()->grabWindow(window.winId());
        if (!qelt::SaveScreenshot(picture.toImage(),
                                  out + QStringLiteral("/page-%1.png").arg(page)))
            return 1;
    }
    // The search box with a buyer's QQ number typed, and what Enter found.
    window.Pages()->setCurrentIndex(2);
    window.Lookup()->setText(QStringLiteral("135792468"));
    emit window.Lookup()->returnPressed();
    qelt::WaitForScreenshot(800);
    if (!qelt::SaveScreenshot(window.screen()->grabWindow(window.winId()).toImage(),
                              out + QStringLiteral("/lookup-box.png")) ||
        !qelt::SaveScreenshot(window.Lookup()->Results()->grab().toImage(),
                              out + QStringLiteral("/lookup-results.png")))
        return 1;
    window.Lookup()->Results()->hide();
    // "--window": the pages and the window's own pictures alone (the run at 2× scaling).
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("--window"))
        return qelt::SaveWindowScreenshots(window, out) ? 0 : 1;
    if (!qelt::SaveHealthScreenshots(window, out)) return 1;
    if (!qelt::SaveWindowScreenshots(window, out)) return 1;

    // An import large enough for its progress to show, meeting the sample keys again.
    window.Pages()->setCurrentIndex(1);
    const QString keys = data.filePath(QStringLiteral("keys.txt"));
    {
        QFile file(keys);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(QByteArrayLiteral("\xEF\xBB\xBF"));
        file.write(QStringLiteral("一号卡密-内容为XXXXX\n").toUtf8());
        for (int i = 0; i < 3000000; ++i)
            file.write(QByteArray("card-key-") + QByteArray::number(i) + '\n');
    }
    PictureBoxes boxes(out);
    qelt::platform::setMessagePresenter(&boxes);
    auto* stock = window.findChild<qelt::StockPage*>();
    stock->ImportFile(keys);
    qelt::WaitForScreenshot(1500);
    if (auto* progress = window.findChild<QProgressDialog*>()) {
        if (!qelt::SaveScreenshot(progress->grab().toImage(),
                                  out + QStringLiteral("/import-progress.png")))
            return 1;
    }
    QEventLoop done;
    QObject::connect(stock, &qelt::StockPage::taskFinished, &done, &QEventLoop::quit);
    if (stock->Busy()) done.exec();
    qelt::platform::setMessagePresenter(nullptr);
    window.ProductList().ClearRows();
    addSamples(window);

    addSales(window);
    window.Pages()->setCurrentIndex(2);
    window.findChild<QPushButton*>(QStringLiteral("按钮_销售统计"))->click();
    qelt::WaitForScreenshot(1000);
    auto* statistics = window.findChild<qelt::SalesStatisticsDialog*>();
    if (!statistics || !qelt::SaveScreenshot(statistics->grab().toImage(),
                                             out + QStringLiteral("/statistics.png")))
        return 1;
    return 0;
}
