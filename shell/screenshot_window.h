#pragma once
// Pictures of the window a program left running for weeks is seen in: 待处理 with a row of
// each reason (unserved-N.png, each with that row selected, and unserved-settled.png with the
// settled rows shown), the first-run checklist (checklist.png), the clear question
// (clear-question.png) and the window maximised (maximised.png).

#include <QString>

namespace qelt {

class MainWindow;

bool SaveWindowScreenshots(MainWindow& window, const QString& out);

}  // namespace qelt
