#pragma once

#include <QObject>
#include <QString>

class QAction;
class QListWidget;
class QPoint;
class QWidget;

namespace vendrel::store {
class Database;
}

namespace vendrel::app {

class RunControl;

// What the account list's context menu offers for one account: "修改密码" (the password only;
// settings, LastExcute and the execution log stay) and "测试登录" (a login on a thread of its own
// that writes nothing). Both are refused while a pass works on the accounts.
class AccountActions : public QObject {
    Q_OBJECT
public:
    AccountActions(QListWidget* list, RunControl& runControl, QWidget* dialogParent,
                   QObject* parent = nullptr);

    // The window's connection, or null when the data file did not open (unavailableText says why).
    void setDatabase(store::Database* db, const QString& unavailableText);

    void changePassword(const QString& name);
    void testLogin(const QString& name);

    QAction* changePasswordAction() const { return m_changePassword; }
    QAction* testLoginAction() const { return m_testLogin; }

private:
    // The account the actions apply to: the one under pos, else the one marked in the list.
    QString accountAt(const QPoint& pos) const;
    QString markedAccount() const;
    // Shows why and returns true when a pass (or a login test) is working.
    bool refusedWhileBusy(const QString& what);
    bool dataFileAvailable();
    void showMenu(const QPoint& pos);

    QListWidget* m_list;
    RunControl& m_runControl;
    QWidget* m_dialogParent;
    store::Database* m_db = nullptr;
    QString m_unavailable;
    QAction* m_changePassword = nullptr;
    QAction* m_testLogin = nullptr;
    QString m_menuAccount; // the account the open menu was opened on
};

} // namespace vendrel::app
