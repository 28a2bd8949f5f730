// Writes a picture of each page of the window, as the seller sees it, into the folder given:
// page-0.png to page-5.png. Runs on a display of its own (tools/screenshot uses xvfb-run),
// with a fresh data folder holding a few sample rows, so no seller's data is touched.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/web_engine_setup.h"
#include "records/record_columns.h"
#include "settings/settings.h"
#include "shell/main_window.h"
#include "stock/add_stock.h"

namespace {

void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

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
    monitor.WriteCell(row, qelt::MonitorColumn::Status, GBK("发送成功"));
    qelt::RecordList& sold = window.SoldList();
    const int s = sold.AddRow();
    const qelt::Text soldCells[] = {"1",
                                    "1fcs",
                                    GBK("三号卡密-内容为XXXXX"),
                                    "20150223200040011100460012345678",
                                    "135792468@qq.com",
                                    "0.01",
                                    GBK("成功 2015年2月23日9时5分")};
    for (int c = 0; c < 7; ++c)
        sold.WriteCell(s, c, soldCells[c]);
}

}  // namespace

int main(int argc, char** argv) {
    qelt::platform::prepareWebEngine();
    QApplication app(argc, argv);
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
        wait(page == 0 ? 6000 : 3000);
        const QPixmap picture = window.screen()->grabWindow(window.winId());
        const QString file = out + QStringLiteral("/page-%1.png").arg(page);
        if (!picture.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
