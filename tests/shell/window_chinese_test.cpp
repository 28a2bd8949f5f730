// Qt's own texts in Chinese: the buttons of the boxes and the dialogs come from Qt's
// translations (Debian's qt6-translations-l10n), loaded as the program starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include "platform/qt/qt_translations.h"

namespace qelt::test {
namespace {

TEST(QtInChinese, TheInformationBoxSaysQueDingAndTheDialogsQuXiao) {
    QMessageBox english(QMessageBox::Information, QStringLiteral("信息："), QStringLiteral("x"),
                        QMessageBox::Ok);
    ASSERT_EQ(english.button(QMessageBox::Ok)->text().remove(u'&'), QStringLiteral("OK"));

    ASSERT_TRUE(platform::installQtChinese(*qApp)) << "qt6-translations-l10n is installed";
    QMessageBox box(QMessageBox::Information, QStringLiteral("信息："), QStringLiteral("x"),
                    QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(u'&').remove(QStringLiteral("(O)")),
              QStringLiteral("确定"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Save)->text().contains(QStringLiteral("保存")));
}

}  // namespace
}  // namespace qelt::test
