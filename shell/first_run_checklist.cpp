#include "shell/first_run_checklist.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "shell/controls.h"
#include "shell/page_selection.h"

namespace qelt {

FirstRunChecklist::FirstRunChecklist(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("清单_开始前检查"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setVerticalSpacing(2);
    grid->addWidget(
        makeLabel(this, QStringLiteral("标签_检查标题"), QStringLiteral("开始监控前请确认：")), 0,
        0, 1, 2);
    signIn_ = line(QStringLiteral("标签_检查登录"), 1, QStringLiteral("去登录"),
                   QStringLiteral("按钮_检查去登录"), kSignInPage);
    stock_ = line(QStringLiteral("标签_检查库存"), 2, QStringLiteral("去添加"),
                  QStringLiteral("按钮_检查去添加"), kStockPage);
    mail_ = line(QStringLiteral("标签_检查邮箱"), 3, QStringLiteral("去测试"),
                 QStringLiteral("按钮_检查去测试"), kSettingsPage);
    grid->setColumnStretch(0, 1);
    SetSignedIn(Mark::Unknown);
    SetStock(0);
    show(mail_, Mark::Unknown, QStringLiteral("发货邮箱：未测试（点击“测试邮箱”）"));
}

QLabel* FirstRunChecklist::line(const QString& name, int row, const QString& link,
                                const QString& linkName, int page) {
    auto* grid = static_cast<QGridLayout*>(layout());
    QLabel* label = makeLabel(this, name, {});
    QPushButton* go = makeButton(this, linkName, link);
    go->setFlat(true);
    go->setCursor(Qt::PointingHandCursor);
    go->setStyleSheet(QStringLiteral(
        "QPushButton { color: #1a5fb4; text-decoration: underline; border: none; padding: 0; }"));
    connect(go, &QPushButton::clicked, this, [this, page] {
        if (open_) open_(page);
    });
    grid->addWidget(label, row, 0);
    grid->addWidget(go, row, 1);
    return label;
}

void FirstRunChecklist::show(QLabel* label, Mark mark, const QString& text) {
    const QString sign = mark == Mark::Done      ? QStringLiteral("✔ ")
                         : mark == Mark::Missing ? QStringLiteral("✘ ")
                                                 : QStringLiteral("○ ");
    // Told at every report of the shop's state: a style sheet set again polishes and
    // repaints the label even when it is the same, so an unchanged line is left alone.
    const QVariant shown = label->property("mark");
    if (shown.isValid() && shown.toInt() == static_cast<int>(mark) && label->text() == sign + text)
        return;
    label->setText(sign + text);
    label->setStyleSheet(mark == Mark::Done      ? QStringLiteral("color: #26a269;")
                         : mark == Mark::Missing ? QStringLiteral("color: #c01c28;")
                                                 : QString());
    label->setProperty("mark", static_cast<int>(mark));
}

void FirstRunChecklist::SetSignedIn(Mark mark) {
    show(signIn_, mark,
         mark == Mark::Done ? QStringLiteral("支付宝：已登录（交易记录读取正常）")
         : mark == Mark::Missing ? QStringLiteral("支付宝：未登录")
                                 : QStringLiteral("支付宝：开始监控后确认是否已登录"));
}

void FirstRunChecklist::SetStock(int keys) {
    show(stock_, keys > 0 ? Mark::Done : Mark::Missing,
         keys > 0 ? QStringLiteral("库存：%1 个卡密").arg(keys)
                  : QStringLiteral("库存：没有卡密，付款将进入待处理"));
}

void FirstRunChecklist::SetMailTested(bool passed, const QString& why) {
    show(mail_, passed ? Mark::Done : Mark::Missing,
         passed ? QStringLiteral("发货邮箱：测试通过")
                : QStringLiteral("发货邮箱：测试未通过") + why);
}

}  // namespace qelt
