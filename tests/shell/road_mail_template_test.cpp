// The seller's mail template on the whole road: edited and saved in the window while
// monitoring runs, it words the next delivery mail as the sink receives it.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <map>

#include "shell/mail_template_editor.h"
#include "tests/shell/road_fixture.h"
#include "tests/support/temp_folder.h"

namespace qelt::test {
namespace {

std::string unhex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The mail file as Python's email package reads it; values UTF-8.
std::map<std::string, std::string> readMail(const std::string& file, const std::string& folder) {
    const std::string out = folder + "/read_mail.txt";
    const std::string command = "/usr/bin/python3 '" + sourceDir() +
                                "/tests/shell/read_mail.py' '" + file + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, std::string> fields;
    std::ifstream in(out);
    for (std::string name, value; in >> name >> value;)
        fields[name] = name == "TYPE" || name == "PARTS" || value == "-" ? value : unhex(value);
    return fields;
}

TEST_F(RoadTest, ATemplateSavedInTheWindowWordsTheNextDeliveryMail) {
    MainWindow& window = open();
    addProduct("1fcs", "卡密A", "0.01");
    addProduct("1fcs", "卡密B", "0.01");
    clickStart();
    ASSERT_TRUE(waitUntil([&] { return fetches() >= 2; }));
    pay("0.01", "转账-1fcs|111");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(1); }));

    MailTemplateEditor* editor = window.MailTemplates();
    editor->ShopNameBox()->setText(QStringLiteral("小店"));
    editor->SubjectBox()->setText(QStringLiteral("{店名}发货：{卡密}"));
    editor->BodyBox()->setPlainText(QStringLiteral("卡密：{卡密}\n交易号：{交易号}\nQQ：{QQ}"));
    editor->HtmlCheckBox()->setChecked(true);
    editor->HtmlBox()->setPlainText(QStringLiteral("<p>{卡密}</p>"));
    editor->SaveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return editor->SaveSettled(); }));
    EXPECT_TRUE(boxes.Shown().empty());

    const std::string trade = pay("0.01", "转账-1fcs|222");
    ASSERT_TRUE(waitUntil([&] { return salesSettled(2); }));
    const auto sent = mails();
    ASSERT_EQ(sent.size(), 2u);

    const auto before = readMail(sent[0][4], temp.path());
    EXPECT_EQ(before.at("SUBJECT"), "您购买的商品是[卡密A]");
    EXPECT_EQ(before.at("TYPE"), "text/plain");

    const auto after = readMail(sent[1][4], temp.path());
    EXPECT_EQ(after.at("SUBJECT"), "小店发货：卡密B");
    EXPECT_EQ(after.at("BODY"), "卡密：卡密B\r\n交易号：" + trade + "\r\nQQ：222");
    EXPECT_EQ(after.at("TYPE"), "multipart/alternative");
    EXPECT_EQ(after.at("PARTS"), "text/plain,text/html");
    EXPECT_EQ(after.at("HTML"), "<p>卡密B</p>");
    EXPECT_EQ(sent[1][3], trade);
}

}  // namespace
}  // namespace qelt::test
