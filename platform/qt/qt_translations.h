#pragma once
// Qt's own texts in Chinese: the buttons of the message boxes ("确定", "取消"), the file
// dialogs, the text boxes' context menus. Qt ships them apart (Debian: qt6-translations-l10n);
// without them every box of the program would have an English "OK".

class QCoreApplication;

namespace qelt::platform {

// Installs Qt's simplified-Chinese translations into the application; false when they are not
// installed (Qt's English texts stay).
bool installQtChinese(QCoreApplication& app);

}  // namespace qelt::platform
