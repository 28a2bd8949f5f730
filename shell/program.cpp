#include "shell/program.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "delivery/folder_start.h"
#include "platform/base/codepage.h"
#include "platform/base/data_folder_lock.h"
#include "platform/base/files.h"
#include "platform/base/process_guard.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/web_engine_setup.h"
#include "session/shop_session.h"
#include "settings/settings.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/pictures/program_icon.h"

namespace qelt {

namespace {

QIcon programIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(side)));
    return icon;
}

}  // namespace

bool AcceptDataFolderLock(const platform::DataFolderLock& lock, const Text& dataFolder) {
    switch (lock.State()) {
        case platform::DataFolderLock::Outcome::Held:
            return true;
        case platform::DataFolderLock::Outcome::Refused:
            platform::messageBox(GBK("另一个QELT程序正在使用数据文件夹：") + dataFolder +
                                     GBK("\r\n请先关闭那个程序，再启动本程序。"),
                                 platform::kMessageError);
            return false;
        case platform::DataFolderLock::Outcome::NotOwned:
            platform::messageBox(FolderNotOwnedMessage(lock.Path(), lock.Reason()),
                                 platform::kMessageError);
            return false;
        case platform::DataFolderLock::Outcome::Failed:
            break;
    }
    platform::messageBox(GBK("无法锁定数据文件夹：") + lock.Path() + "\r\n" + lock.Reason() +
                             GBK("\r\n请确认没有另一个QELT程序在使用它；本程序所做的改动可能无法"
                                 "保存。"),
                         platform::kMessageError);
    return true;
}

int RunProgram(int argc, char** argv,
               const std::function<void(QApplication&, Application&)>& whenShown) {
    // Before the program holds anything worth hiding.
    platform::forbidCoreDumps();
    platform::prepareWebEngine();
    platform::setCurrentFolder(runDirectory());

    const Text dataFolder = Settings::DataFolder();
    // The folder's lock, then its settings, as the service opens them; before QApplication
    // starts threads, since the mail password leaves the environment there. The session's
    // other parts follow in its order, with the window; the lock is held until the program
    // has ended.
    ShopSession shop(dataFolder);
    const platform::DataFolderLock& lock = *shop.Lock();

    QApplication app(argc, argv);
    // Before the first box: the start's own messages have Chinese buttons too.
    platform::installQtChinese(app);
    QApplication::setApplicationName(QStringLiteral("qelt"));
    // The desktop matches the window to the installed menu entry, and shows the same icon.
    QApplication::setDesktopFileName(QStringLiteral("example.qelt.Qelt"));
    if (!AcceptDataFolderLock(lock, dataFolder)) {
        return lock.State() == platform::DataFolderLock::Outcome::NotOwned ? kDataFolderNotOwnedExit
                                                                           : kDataFolderInUseExit;
    }
    QApplication::setWindowIcon(programIcon());

    Application application(shop);
    application.Window().show();
    if (whenShown) whenShown(app, application);
    return app.exec();
}

}  // namespace qelt
