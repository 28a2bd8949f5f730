// The SMTP server boxes of the settings page: the provider suffix the seller types fills them
// with the provider's own server, but never over a server the seller set by hand.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/mail_account_group.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

class MailServerBoxes : public WindowTest {
  protected:
    MailAccountGroup& group() { return *window->MailServerGroup(); }
    void typeInto(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // What the boxes show: server, port, security caption.
    std::tuple<QString, QString, QString> shown() {
        return {group().ServerBox()->text(), group().PortBox()->text(),
                group().SecurityBox()->currentText()};
    }
    int changesTold = 0;
};

TEST_F(MailServerBoxes, StartWithTheSavedSettingsAndFollowTheSuffixTyped) {
    settings.Set("MailPort", "2525");
    settings.Set("MailSecurity", "none");
    open();
    group().OnServerChanged([this] { ++changesTold; });
    // Saved values stand at the start, whatever the provider box holds.
    EXPECT_EQ(shown(),
              std::make_tuple(QString(), QStringLiteral("2525"), QStringLiteral("不加密")));
    EXPECT_EQ(group().ServerBox()->placeholderText(), QStringLiteral("smtp.mail.test"));

    typeInto(window->MailProviderBox(), QStringLiteral("@163.com"));
    EXPECT_EQ(shown(), std::make_tuple(QStringLiteral("smtp.163.com"), QStringLiteral("465"),
                                       QStringLiteral("SSL/TLS")));
    // Told once, when the typing was over, not at each key.
    EXPECT_EQ(changesTold, 1);
    const MailServerSettings server = window->MailServer();
    EXPECT_EQ(server.server, "smtp.163.com");
    EXPECT_EQ(server.port, 465);
    EXPECT_EQ(server.security, MailSecurity::Tls);

    // The boxes still hold the last suffix's values: the next suffix replaces them.
    typeInto(window->MailProviderBox(), QStringLiteral("@outlook.com"));
    EXPECT_EQ(shown(), std::make_tuple(QStringLiteral("smtp-mail.outlook.com"),
                                       QStringLiteral("587"), QStringLiteral("STARTTLS")));
    typeInto(window->MailProviderBox(), QStringLiteral("@shop.example"));
    EXPECT_EQ(shown(), std::make_tuple(QStringLiteral("smtp.shop.example"), QStringLiteral("587"),
                                       QStringLiteral("STARTTLS")));
    EXPECT_EQ(changesTold, 3);
    EXPECT_TRUE(group().PresetButton()->isHidden());
}

TEST_F(MailServerBoxes, ASuffixNeverOverwritesAServerSetByHandButOffersItsOwn) {
    open();
    group().OnServerChanged([this] { ++changesTold; });
    typeInto(group().ServerBox(), QStringLiteral("relay.shop.example"));
    typeInto(group().PortBox(), QStringLiteral("2525"));
    EXPECT_EQ(changesTold, 2);

    typeInto(window->MailProviderBox(), QStringLiteral("@qq.com"));
    EXPECT_EQ(shown(), std::make_tuple(QStringLiteral("relay.shop.example"), QStringLiteral("2525"),
                                       QStringLiteral("STARTTLS")));
    EXPECT_EQ(changesTold, 2);
    ASSERT_FALSE(group().PresetButton()->isHidden());
    const QLabel* note = window->findChild<QLabel*>(QStringLiteral("标签_推荐服务器"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("smtp.qq.com")));

    // The seller takes the offer.
    group().PresetButton()->click();
    EXPECT_EQ(shown(), std::make_tuple(QStringLiteral("smtp.qq.com"), QStringLiteral("465"),
                                       QStringLiteral("SSL/TLS")));
    EXPECT_TRUE(group().PresetButton()->isHidden());
    EXPECT_EQ(changesTold, 3);
}

TEST_F(MailServerBoxes, ThePasswordBoxRemindsOfTheAuthorizationCodeAndKeepsItsText) {
    open();
    QLineEdit* password = window->MailPasswordBox();
    EXPECT_EQ(password->text(), QStringLiteral("secret1"));
    EXPECT_TRUE(password->placeholderText().contains(QStringLiteral("授权码")));
    EXPECT_TRUE(password->toolTip().contains(QStringLiteral("授权码，而不是登录密码")));
}

// Microsoft's mailboxes take no password from such a program since September 2024: the group
// says so and suggests no 授权码 for them.
TEST_F(MailServerBoxes, OutlookHotmailAndLiveAreToldTheyNeedOAuth) {
    open();
    QLabel* note = group().OAuthNote();
    EXPECT_TRUE(note->isHidden());
    for (const char* suffix : {"@outlook.com", "@hotmail.com", "@live.com"}) {
        typeInto(window->MailProviderBox(), QString::fromLatin1(suffix));
        EXPECT_FALSE(note->isHidden()) << suffix;
        EXPECT_TRUE(note->text().contains(QStringLiteral("OAuth")));
        EXPECT_FALSE(
            window->MailPasswordBox()->placeholderText().contains(QStringLiteral("授权码")));
        EXPECT_FALSE(window->MailPasswordBox()->toolTip().contains(QStringLiteral("授权码")));
    }
    typeInto(window->MailProviderBox(), QStringLiteral("@163.com"));
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(window->MailPasswordBox()->placeholderText(), QStringLiteral("授权码，非登录密码"));
}

}  // namespace
}  // namespace qelt::test
