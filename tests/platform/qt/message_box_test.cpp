#include "platform/qt/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/base/codepage.h"
#include "platform/qt/message_box_recorder.h"

namespace qelt::platform {
namespace {

TEST(MessageBox, RecorderSeesTextStyleAndDefaultTitle) {
    MessageBoxRecorder recorder;
    EXPECT_EQ(messageBox(GBK("添加成功"), kMessageInformation), kMessageOk);
    EXPECT_EQ(messageBox("x", kMessageError, GBK("别的")), kMessageOk);
    ASSERT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(recorder.Shown()[0].text, GBK("添加成功"));
    EXPECT_EQ(recorder.Shown()[0].style, kMessageInformation);
    EXPECT_EQ(recorder.Shown()[0].title, GBK("信息："));
    EXPECT_EQ(recorder.Shown()[1].style, kMessageError);
    EXPECT_EQ(recorder.Shown()[1].title, GBK("别的"));
}

TEST(MessageBox, RecordersNestAndRestoreTheOneBefore) {
    MessageBoxRecorder outer;
    {
        MessageBoxRecorder inner;
        messageBox("inner", kMessageInformation);
        EXPECT_EQ(inner.Shown().size(), 1u);
    }
    messageBox("outer", kMessageInformation);
    ASSERT_EQ(outer.Shown().size(), 1u);
    EXPECT_EQ(outer.Shown()[0].text, "outer");
}

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::WindowModality modality = Qt::NonModal;
    bool hasOwner = true;
    Qt::TextFormat shownAs = Qt::AutoText;  // of the label that shows the text
};

// Without a recorder the real box opens; it is read and closed from the event loop it runs.
SeenBox showRealBox(const std::string& text, int style) {
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                box->windowModality(),
                box->parentWidget() != nullptr,
                label ? label->textFormat() : Qt::AutoText};
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(messageBox(text, style), kMessageOk);
    return seen;
}

TEST(MessageBox, RealBoxIsApplicationModalWithoutOwnerAndTheStylesIcon) {
    const SeenBox info = showRealBox(GBK("添加成功"), kMessageInformation);
    EXPECT_EQ(info.title, QStringLiteral("信息："));
    EXPECT_EQ(info.text, QStringLiteral("添加成功"));
    EXPECT_EQ(info.icon, QMessageBox::Information);
    EXPECT_EQ(info.modality, Qt::ApplicationModal);
    EXPECT_FALSE(info.hasOwner);

    // A path holding markup reads as it is.
    const SeenBox error = showRealBox(GBK("无法保存文件：<b>a</b>\r\nb"), kMessageError);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text, QStringLiteral("无法保存文件：<b>a</b>\nb"));
    EXPECT_EQ(error.shownAs, Qt::PlainText);
}

TEST(MessageBox, RecorderAnswersQuestionsWithYesUnlessToldOtherwise) {
    MessageBoxRecorder recorder;
    EXPECT_EQ(messageBox("q", kMessageQuestion), kMessageYes);
    recorder.AnswerQuestionsWith(kMessageNo);
    EXPECT_EQ(messageBox("q", kMessageQuestion), kMessageNo);
    EXPECT_EQ(messageBox("i", kMessageInformation), kMessageOk);
}

// The real question: Yes and No, Yes the default, and the answer of the button pressed.
int answerRealQuestion(QMessageBox::StandardButton press, QMessageBox::StandardButton& preset,
                       QMessageBox::Icon& icon) {
    QTimer::singleShot(0, [&, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        preset = box->standardButton(box->defaultButton());
        // Closing the box is the default too: the safe answer.
        EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Yes));
        icon = box->icon();
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("是"));
        EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("否"));
        if (box->button(press)) box->button(press)->click();
    });
    return messageBox(GBK("跳过？"), kMessageQuestion);
}

TEST(MessageBox, RealQuestionHasYesAsDefaultAndTellsTheButtonPressed) {
    QMessageBox::StandardButton preset = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    EXPECT_EQ(answerRealQuestion(QMessageBox::No, preset, icon), kMessageNo);
    EXPECT_EQ(preset, QMessageBox::Yes);
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(answerRealQuestion(QMessageBox::Yes, preset, icon), kMessageYes);
}

}  // namespace
}  // namespace qelt::platform
