/*
 * Offers two commands for one account, changing its password and testing its login, as actions in
 * a context menu on the account list, opened by mouse or by Shift+F10 and the menu key. The menu
 * stores the account it was opened on in m_menuAccount for as long as it is open, and the actions'
 * handlers read that name. Each command first asks RunControl whether a login test or a pass is
 * working and checks that setDatabase gave a database, then works through store::Accounts. A login
 * result arrives later through RunControl::loginTested and is shown in a message box.
 */
#include "AccountActions.h"

#include "Convert.h"
#include "MessageBox.h"
#include "PasswordDialog.h"
#include "RunControl.h"

#include "store/Account.h"
#include "store/Accounts.h"
#include "store/DbError.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>

#include <optional>

namespace vendrel::app {

AccountActions::AccountActions(QListWidget* list, RunControl& runControl, QWidget* dialogParent,
                               QObject* parent)
    : QObject(parent), m_list(list), m_runControl(runControl), m_dialogParent(dialogParent) {
    m_changePassword = new QAction(tr("修改密码(&P)..."), this);
    m_changePassword->setObjectName(QStringLiteral("changePasswordAction"));
    m_testLogin = new QAction(tr("测试登录(&T)"), this);
    m_testLogin->setObjectName(QStringLiteral("testLoginAction"));
    connect(m_changePassword, &QAction::triggered, this, [this] {
        // While the menu is open m_menuAccount holds the right-clicked account; when the action is
        // triggered from elsewhere it is empty and the list's current item is used; with neither,
        // nothing happens.
        const QString name = m_menuAccount.isEmpty() ? markedAccount() : m_menuAccount;
        if (!name.isEmpty())
            changePassword(name);
    });
    connect(m_testLogin, &QAction::triggered, this, [this] {
        const QString name = m_menuAccount.isEmpty() ? markedAccount() : m_menuAccount;
        if (!name.isEmpty())
            testLogin(name);
    });
    // With CustomContextMenu the list emits customContextMenuRequested with a viewport position
    // instead of showing a default menu; showMenu maps that position to global coordinates.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &AccountActions::showMenu);
    // From the keyboard the menu opens on the current account, over its tile.
    auto* menuKeys = new QShortcut(m_list);
    menuKeys->setKeys({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    // WidgetShortcut makes the keys work only while the list itself has focus.
    menuKeys->setContext(Qt::WidgetShortcut);
    connect(menuKeys, &QShortcut::activated, this, [this] {
        // With no current item the keys do nothing; otherwise the menu opens at the centre of the
        // item's rectangle, which is in viewport coordinates, the same frame as a mouse position.
        if (const QListWidgetItem* item = m_list->currentItem())
            showMenu(m_list->visualItemRect(item).center());
    });
    // Every loginTested signal is reported here, whichever caller started the test; ok chooses
    // between an information box and an error box.
    connect(&m_runControl, &RunControl::loginTested, this,
            [this](const QString& name, bool ok, const QString& text) {
                const QString message = name + QLatin1Char(' ') + text;
                if (ok)
                    MessageBox::information(m_dialogParent, message);
                else
                    MessageBox::critical(m_dialogParent, message);
            });
}

// A null db is allowed: each command then shows unavailableText and does not touch the store.
void AccountActions::setDatabase(store::Database* db, const QString& unavailableText) {
    m_db = db;
    m_unavailable = unavailableText;
}

QString AccountActions::markedAccount() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->text() : QString();
}

QString AccountActions::accountAt(const QPoint& pos) const {
    const QListWidgetItem* item = m_list->itemAt(pos);
    // A click on empty space falls back to the current item, so the menu can still open for the
    // marked account; showMenu returns without a menu only when there is no current item either.
    return item ? item->text() : markedAccount();
}

void AccountActions::showMenu(const QPoint& pos) {
    const QString name = accountAt(pos);
    if (name.isEmpty())
        return;
    QMenu menu(m_list);
    menu.setObjectName(QStringLiteral("accountMenu"));
    menu.setTitle(name);
    menu.addAction(m_changePassword);
    menu.addAction(m_testLogin);
    // Set just before the blocking exec and cleared after it, so the handlers, which run inside
    // exec, see the menu's account and later triggers from elsewhere do not.
    m_menuAccount = name;
    menu.exec(m_list->viewport()->mapToGlobal(pos));
    m_menuAccount.clear();
}

// The login test is checked first, so when both are busy the message names the test; what is
// placed into the text to say which command must wait.
bool AccountActions::refusedWhileBusy(const QString& what) {
    if (m_runControl.loginTestRunning()) {
        MessageBox::information(m_dialogParent, tr("正在测试登录，请等它结束后再%1。").arg(what));
        return true;
    }
    if (m_runControl.passInProgress() || m_runControl.workingCount() > 0) {
        MessageBox::information(m_dialogParent, tr("正在执行任务，请等本次执行结束后再%1。").arg(what));
        return true;
    }
    return false;
}

bool AccountActions::dataFileAvailable() {
    if (m_db)
        return true;
    MessageBox::critical(m_dialogParent, m_unavailable);
    return false;
}

void AccountActions::changePassword(const QString& name) {
    const QString what = tr("修改密码");
    if (refusedWhileBusy(what) || !dataFileAvailable())
        return;
    // ask returns no value when the dialog is cancelled.
    const std::optional<QString> password = PasswordDialog::ask(m_dialogParent, name);
    // A pass may have begun while the dialog was open.
    if (!password || refusedWhileBusy(what))
        return;
    // setPassword reports its result as an outcome; a DbError is shown with the engine's text, and
    // other exceptions are not caught here.
    try {
        const store::PasswordOutcome outcome =
            store::Accounts(*m_db).setPassword(fromQ(name), fromQ(*password));
        switch (outcome) {
        case store::PasswordOutcome::Changed:
            MessageBox::information(m_dialogParent, tr("已修改 %1 的密码。").arg(name));
            break;
        case store::PasswordOutcome::NoSuchAccount:
            MessageBox::information(m_dialogParent, tr("没有名为 %1 的账号。").arg(name));
            break;
        case store::PasswordOutcome::Empty:
        // Both outcomes use the store's own wording from passwordOutcomeMessage.
        case store::PasswordOutcome::OutsideGbk:
            MessageBox::information(m_dialogParent, toQ(store::passwordOutcomeMessage(outcome)));
            break;
        }
    } catch (const store::DbError& e) {
        MessageBox::critical(m_dialogParent, toQ(e.what()));
    }
}

void AccountActions::testLogin(const QString& name) {
    if (refusedWhileBusy(tr("测试登录")) || !dataFileAvailable())
        return;
    // The account is read from the store, not from the list, so the test uses the stored password;
    // a name missing from the store ends with a notice.
    std::optional<store::Account> account;
    try {
        if (const auto row = store::Accounts(*m_db).find(fromQ(name)))
            account = store::Account::fromRow(*row);
    } catch (const store::DbError& e) {
        MessageBox::critical(m_dialogParent, toQ(e.what()));
        return;
    }
    if (!account) {
        MessageBox::information(m_dialogParent, tr("没有名为 %1 的账号。").arg(name));
        return;
    }
    // Passes the stored name, converted back to a QString; the result comes back later through
    // loginTested.
    m_runControl.testLogin(toQ(account->name), account->password);
}

} // namespace vendrel::app
