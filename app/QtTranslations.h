#pragma once

class QCoreApplication;

namespace vendrel::app {

// Qt's own Chinese (the standard buttons 是/否/取消/确定, the context menus of edits), from the
// translations installed with Qt. False when they are not installed: Qt's English stays.
bool installQtTranslations(QCoreApplication& app);

} // namespace vendrel::app
