#include "shell/sales_statistics_dialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "platform/qt/qt_text.h"
#include "records/list_words.h"
#include "sales/sale_amount.h"
#include "shell/controls.h"

namespace qelt {

namespace {

QString money(std::int64_t cents) {
    return platform::gbkToQString(CentsText(cents));
}

QString total(const QString& what, const SalesTotal& t) {
    return QStringLiteral("%1：%2 笔，%3 元").arg(what).arg(t.count).arg(money(t.cents));
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

SalesStatisticsDialog::SalesStatisticsDialog(const RecordList& sold, const RecordList& products,
                                             const platform::LocalTime& today, QWidget* parent)
    : QDialog(parent), statistics_(ComputeSaleStatistics(sold, products, today)) {
    setObjectName(QStringLiteral("对话框_销售统计"));
    setWindowTitle(QStringLiteral("销售统计"));
    resize(820, 580);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeTotals());
    layout->addWidget(makeChart(), 3);
    layout->addWidget(makeTable(), 2);
    auto* buttons = new QHBoxLayout;
    QPushButton* close =
        makeButton(this, QStringLiteral("按钮_关闭销售统计"), QStringLiteral("关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

QWidget* SalesStatisticsDialog::makeTotals() {
    auto* box = new QWidget(this);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    const SaleStatistics& s = statistics_;
    layout->addWidget(
        makeLabel(box, QStringLiteral("标签_今日合计"), total(QStringLiteral("今日"), s.today)));
    layout->addWidget(makeLabel(box, QStringLiteral("标签_本月合计"),
                                total(QStringLiteral("本月"), s.thisMonth)));
    layout->addWidget(
        makeLabel(box, QStringLiteral("标签_全部合计"), total(QStringLiteral("全部"), s.all)));
    layout->addStretch(1);
    // Rows in no sum are said, so that a figure is never taken for the whole when it is not.
    QString apart;
    // The rows being sent are named by their mark.
    if (s.sending > 0) {
        apart += platform::gbkToQString(SaleBeingSentMark()) +
                 QStringLiteral("%1 笔未计入").arg(s.sending);
    }
    if (s.unreadable > 0) {
        if (!apart.isEmpty()) apart += QStringLiteral("；");
        apart += QStringLiteral("%1 行时间或金额无法读取，未计入").arg(s.unreadable);
    }
    QLabel* note = makeLabel(box, QStringLiteral("标签_未计入"), apart);
    note->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(note);
    return box;
}

QWidget* SalesStatisticsDialog::makeChart() {
    auto* amounts = new QBarSet(QStringLiteral("每日销售额（元）"));
    QStringList days;
    double highest = 0;
    for (const DaySales& day : statistics_.days) {
        // For the bars only; every figure shown as text is summed in cents.
        const double yuan = static_cast<double>(day.total.cents) / 100.0;
        *amounts << yuan;
        highest = std::max(highest, yuan);
        // The day alone (the months are in the title): a wider label is cut to "...".
        days << QString::number(day.day);
    }
    auto* series = new QBarSeries;
    series->append(amounts);
    auto* chart = new QChart;
    chart->addSeries(series);
    const DaySales& first = statistics_.days.front();
    const DaySales& last = statistics_.days.back();
    chart->setTitle(QStringLiteral("最近 30 天每日销售额（元），%1月%2日 至 %3月%4日")
                        .arg(first.month)
                        .arg(first.day)
                        .arg(last.month)
                        .arg(last.day));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(false);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(days);
    // Small, so that 30 dates fit under 30 bars without being cut to "..." (turned labels
    // are cut all the same).
    QFont small = axisX->labelsFont();
    small.setPointSizeF(small.pointSizeF() * 0.75);
    axisX->setLabelsFont(small);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setRange(0, highest > 0 ? highest : 1.0);
    axisY->applyNiceNumbers();
    // The amount's own two decimals: a day of 1.00 read "1 1 1 0 0 0" with whole numbers.
    axisY->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);

    auto* view = new QChartView(chart, this);
    view->setObjectName(QStringLiteral("图表_每日销售"));
    view->setAccessibleName(QStringLiteral("最近 30 天的销售"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(240);
    return view;
}

QWidget* SalesStatisticsDialog::makeTable() {
    const auto& rows = statistics_.identifiers;
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 4, this);
    table->setObjectName(QStringLiteral("表格_识别符统计"));
    table->setAccessibleName(QStringLiteral("按识别符统计"));
    table->setHorizontalHeaderLabels({QStringLiteral("识别符"), QStringLiteral("售出数量"),
                                      QStringLiteral("销售金额（元）"),
                                      QStringLiteral("库存剩余")});
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const IdentifierSales& row = rows[static_cast<std::size_t>(r)];
        table->setItem(r, 0, cell(platform::gbkToQString(row.identifier), Qt::AlignLeft));
        table->setItem(r, 1, cell(QString::number(row.sold.count)));
        table->setItem(r, 2, cell(money(row.sold.cents)));
        table->setItem(r, 3, cell(QString::number(row.inStock)));
    }
    return table;
}

}  // namespace qelt
