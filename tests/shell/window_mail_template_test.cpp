// The mail template editor of the settings page, in the real window on the offscreen platform.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "mail/mail_template_holder.h"
#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"
#include "shell/mail_template_editor.h"
#include "tests/shell/window_fixture.h"

namespace qelt::test {
namespace {

Text g(const char* utf8) {
    return platform::utf8ToGbk(utf8);
}

class MailTemplateWindow : public WindowTest {
  protected:
    MailTemplateEditor* editor() { return window->MailTemplates(); }
    void type(QLineEdit* box, const QString& text) {
        box->selectAll();
        if (text.isEmpty()) box->del();
        box->insert(text);
        emit box->editingFinished();
        settle();
    }
    void type(QPlainTextEdit* box, const QString& text) {
        box->selectAll();
        box->insertPlainText(text);
        settle();
    }
    // Clicks save and serves the window until the write has ended.
    void save() {
        editor()->SaveButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return editor()->SaveSettled(); }, 20000));
        settle();
    }
    MailTemplates held() { return window->MailTemplateStore()->Get(); }
    std::string ini() const { return temp.path() + "/qelt.ini"; }
    std::string iniText() const {
        std::ifstream in(ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(MailTemplateWindow, ThePreviewFillsASampleSaleAndMarksUnknownFields) {
    open();
    type(editor()->IdentifierBox(), QStringLiteral("<i>"));
    type(editor()->ShopNameBox(), QStringLiteral("小店"));
    type(editor()->SubjectBox(), QStringLiteral("{店名}：{卡密}"));
    type(editor()->BodyBox(), QStringLiteral("卡号{卡号}\n交易{交易号} {QQ} {金额}元 {时间}"));
    const QString preview = editor()->Preview()->toPlainText();
    EXPECT_TRUE(preview.startsWith(QStringLiteral("标题：小店：ABCD-EFGH-1234-5678\n\n")))
        << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral(
        "卡号〖{卡号}?〗\n交易2026122022001000990012345678 135792468 10.00元 2026-12-20 10:00:00")))
        << preview.toStdString();
    EXPECT_FALSE(editor()->UnknownFieldsLabel()->isHidden());
    EXPECT_EQ(editor()->UnknownFieldsLabel()->text(), QStringLiteral("未知字段：{卡号}"));

    // The seller's HTML is shown as its source, the sample's values escaped in it.
    EXPECT_FALSE(editor()->HtmlBox()->isEnabled());
    editor()->HtmlCheckBox()->click();
    EXPECT_TRUE(editor()->HtmlBox()->isEnabled());
    type(editor()->HtmlBox(),
         QStringLiteral("<b>{识别符}</b><img src=\"http://x.test/a.png\">{QQ号}"));
    const QString html = editor()->Preview()->toPlainText();
    EXPECT_TRUE(html.contains(
        QStringLiteral("<b>&lt;i&gt;</b><img src=\"http://x.test/a.png\">〖{QQ号}?〗")))
        << html.toStdString();
    EXPECT_EQ(editor()->UnknownFieldsLabel()->text(), QStringLiteral("未知字段：{卡号}{QQ号}"));

    type(editor()->BodyBox(), QStringLiteral("{卡密}"));
    type(editor()->HtmlBox(), QString());
    EXPECT_TRUE(editor()->UnknownFieldsLabel()->isHidden());
}

TEST_F(MailTemplateWindow, ABodyWithoutTheKeyIsSavedOnlyWhenTheSellerSaysSo) {
    open();
    type(editor()->BodyBox(), QStringLiteral("谢谢惠顾"));
    boxes.AnswerQuestionsWith(platform::kMessageNo);
    editor()->SaveButton()->click();
    settle();
    ASSERT_EQ(shownTexts().size(), 1u);
    EXPECT_NE(shownTexts()[0].find(g("没有{卡密}")), std::string::npos);
    EXPECT_EQ(shownStyles()[0], platform::kMessageQuestion | platform::kMessageDefaultNo);
    EXPECT_TRUE(editor()->SaveSettled());
    EXPECT_FALSE(std::filesystem::exists(ini()));
    EXPECT_EQ(held().shop.body, DefaultMailTemplate().body);

    boxes.AnswerQuestionsWith(platform::kMessageYes);
    save();
    EXPECT_EQ(shownTexts().size(), 2u);
    EXPECT_EQ(held().shop.body, g("谢谢惠顾"));
    EXPECT_NE(iniText().find("MailBodyTemplate=谢谢惠顾"), std::string::npos) << iniText();
}

TEST_F(MailTemplateWindow, SavedTemplatesAreWhatTheNextStartShows) {
    std::ofstream(ini()) << "# mine\nMailPort=587\n";
    open();
    type(editor()->ShopNameBox(), QStringLiteral(" 小店 "));
    type(editor()->SubjectBox(), QStringLiteral("  {店名}的卡密"));
    type(editor()->BodyBox(), QStringLiteral("第一行 {卡密}\n\n\\n 第三行 \n"));
    save();
    // A product's own template starts from the shop's.
    type(editor()->IdentifierBox(), QStringLiteral("1ycs"));
    EXPECT_EQ(editor()->SubjectBox()->text(), QStringLiteral("  {店名}的卡密"));
    type(editor()->SubjectBox(), QStringLiteral("一元测试 {卡密}"));
    editor()->HtmlCheckBox()->click();
    type(editor()->HtmlBox(), QStringLiteral("<p>{卡密}</p>"));
    save();
    type(editor()->IdentifierBox(), QStringLiteral("2ycs"));
    save();  // the shop's template unchanged: no template of its own
    EXPECT_TRUE(shownTexts().empty());
    EXPECT_EQ(held().byIdentifier.size(), 1u);
    closeWindow();
    window.reset();

    const std::string file = iniText();
    EXPECT_EQ(file.rfind("# mine\nMailPort=587\n", 0), 0u) << file;
    settings = Settings::Load(temp.path());
    open();
    EXPECT_EQ(editor()->ShopNameBox()->text(), QStringLiteral(" 小店 "));
    EXPECT_EQ(editor()->SubjectBox()->text(), QStringLiteral("  {店名}的卡密"));
    EXPECT_EQ(editor()->BodyBox()->toPlainText(), QStringLiteral("第一行 {卡密}\n\n\\n 第三行 \n"));
    EXPECT_FALSE(editor()->HtmlCheckBox()->isChecked());
    type(editor()->IdentifierBox(), QStringLiteral("1ycs"));
    EXPECT_EQ(editor()->SubjectBox()->text(), QStringLiteral("一元测试 {卡密}"));
    EXPECT_TRUE(editor()->HtmlCheckBox()->isChecked());
    EXPECT_EQ(editor()->HtmlBox()->toPlainText(), QStringLiteral("<p>{卡密}</p>"));
    const MailTemplates templates = held();
    EXPECT_EQ(templates.shopName, g(" 小店 "));
    EXPECT_EQ(templates.shop.body, g("第一行 {卡密}\r\n\r\n\\n 第三行 \r\n"));
    ASSERT_EQ(templates.byIdentifier.count("1ycs"), 1u);

    // Made the same as the shop's again, it is no product's template any more.
    type(editor()->SubjectBox(), QStringLiteral("  {店名}的卡密"));
    editor()->HtmlCheckBox()->click();
    type(editor()->HtmlBox(), QString());
    save();
    EXPECT_TRUE(held().byIdentifier.empty());
    EXPECT_NE(iniText().find("MailTemplateCount=0"), std::string::npos);
}

TEST_F(MailTemplateWindow, TextsChangedBeforeTheIdentifierIsTypedAreSavedForIt) {
    open();
    type(editor()->SubjectBox(), QStringLiteral("一元测试 {卡密}"));
    type(editor()->IdentifierBox(), QStringLiteral("1ycs"));
    EXPECT_EQ(editor()->SubjectBox()->text(), QStringLiteral("一元测试 {卡密}"));
    save();
    const MailTemplates templates = held();
    EXPECT_EQ(templates.shop.subject, DefaultMailTemplate().subject);
    ASSERT_EQ(templates.byIdentifier.count("1ycs"), 1u);
    EXPECT_EQ(templates.byIdentifier.at("1ycs").subject, g("一元测试 {卡密}"));
}

TEST_F(MailTemplateWindow, ATemplateThatCannotBeSavedIsToldAndTheMailsKeepTheOldOne) {
    std::filesystem::create_directory(ini());  // where the file would go, a folder
    open();
    type(editor()->SubjectBox(), QStringLiteral("新标题 {卡密}"));
    save();
    ASSERT_EQ(shownTexts().size(), 1u);
    EXPECT_NE(shownTexts()[0].find(g("无法保存邮件模板")), std::string::npos) << shownTexts()[0];
    EXPECT_EQ(shownStyles()[0], platform::kMessageError);
    EXPECT_EQ(held().shop.subject, DefaultMailTemplate().subject);
    EXPECT_TRUE(editor()->SaveButton()->isEnabled());
}

}  // namespace
}  // namespace qelt::test
