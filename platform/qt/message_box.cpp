#include "platform/qt/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/base/codepage.h"
#include "platform/qt/qt_text.h"

namespace qelt::platform {

namespace {

QMessageBox::Icon iconOf(int style) {
    // The icon sits in bits 4 to 7 of the style, as in the Windows API the styles come from.
    switch (style & 0xF0) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

class QtMessagePresenter final : public MessagePresenter {
  public:
    int Present(const ShownMessage& message) override {
        const bool question = (message.style & 0x0F) == kMessageYesNo;
        QMessageBox box(iconOf(message.style), gbkToQString(message.title),
                        gbkLinesToQString(message.text),
                        question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
        if (question) {
            // The questions name the buttons "是" and "否"; Qt's own captions would be English
            // without a translation of Qt loaded.
            box.button(QMessageBox::Yes)->setText(QStringLiteral("是"));
            box.button(QMessageBox::No)->setText(QStringLiteral("否"));
            const QMessageBox::StandardButton safe =
                (message.style & kMessageDefaultNo) ? QMessageBox::No : QMessageBox::Yes;
            box.setDefaultButton(safe);
            box.setEscapeButton(safe);
        }
        box.setWindowModality(Qt::ApplicationModal);
        // Texts carry outside data (file paths, a server's reply): as rich text a path such as
        // "<img src=...>" would be laid out as markup.
        box.setTextFormat(Qt::PlainText);
        const int pressed = box.exec();
        if (!question) return kMessageOk;
        return pressed == QMessageBox::Yes ? kMessageYes : kMessageNo;
    }
};

QtMessagePresenter qtPresenter;
MessagePresenter* current = &qtPresenter;

}  // namespace

int messageBox(std::string_view text, int style, std::optional<std::string_view> title) {
    ShownMessage message{std::string(text), style, std::string(title.value_or(GBK("信息：")))};
    return current->Present(message);
}

MessagePresenter* setMessagePresenter(MessagePresenter* presenter) {
    MessagePresenter* previous = current == &qtPresenter ? nullptr : current;
    current = presenter ? presenter : &qtPresenter;
    return previous;
}

}  // namespace qelt::platform
