// The account list without a marketplace: what it shows before any pass (the next due time on the
// scheduler's timetable), its menu, "修改密码", and the run log readable before any account exists.
#include "AccountActions.h"
#include "AccountGlance.h"
#include "Convert.h"
#include "GuiTestSupport.h"
#include "MessageBox.h"
#include "PasswordDialog.h"

#include "store/Clock.h"
#include "store/Database.h"
#include "store/Value.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace vendrel;
using app::AccountGlance;
using app::MessageBox;
using guitest::child;
using guitest::TestHome;

namespace {

// The one instant the window's clock reports, 2024-11-15 09:00:00; each lastRun in the timetable
// rows is an offset back from it, so every expected "上次"/"下次" text is fixed.
const store::DateTime kNow = store::makeDateTime(2024, 11, 15, 9, 0, 0);

// Overrides now() so the glance computes due times against kNow rather than the wall clock, which
// keeps the expected texts stable whenever the test runs.
class FixedClock : public store::Clock {
public:
    store::DateTime now() const override { return kNow; }
};

// The window over home, its clock standing at kNow (clock outlives the window).
std::unique_ptr<app::MainWindow> startAtNow(const TestHome& home, const FixedClock& clock) {
    app::MainWindow::Options options = home.options();
    options.clock = &clock;
    return guitest::startWindow(options);
}

// Exact-name lookup that returns null instead of failing, so QTRY_VERIFY can keep polling until
// the list has filled in the account.
QListWidgetItem* item(const app::MainWindow& w, const QString& name) {
    const auto items = child<QListWidget>(w, "accountList")->findItems(name, Qt::MatchExactly);
    return items.isEmpty() ? nullptr : items.front();
}

// Runs answer on the modal dialog as soon as it is open.
void whenDialogOpens(const std::function<void(app::PasswordDialog&)>& answer) {
    // The timer has no parent and polls every 10 ms from the event loop until a PasswordDialog is
    // the active modal widget. The answer therefore runs while the dialog is open, before
    // changePassword returns to the test.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        if (auto* dialog = qobject_cast<app::PasswordDialog*>(QApplication::activeModalWidget())) {
            // Deletion is deferred because this runs inside the timer's own slot; stop() keeps it
            // from firing again and answering a second dialog.
            poll->deleteLater();
            poll->stop();
            answer(*dialog);
        }
    });
    poll->start(10);
}

} // namespace

class AccountListTest : public QObject {
    Q_OBJECT
private slots:
    void nextDueBeforeAnyPass_data();
    void nextDueBeforeAnyPass();
    void glanceSaysWhenTheAccountsCannotBeRead();
    void menuOffersTheAccountActions_data();
    void menuOffersTheAccountActions();
    void changePasswordKeepsEverythingElse_data();
    void changePasswordKeepsEverythingElse();
    void runLogReadableBeforeAnyAccount();
};

// interval is in minutes (the tooltip reads "每 5 分钟") and lastRun is in days. 1.0/24 is one hour
// back (08:00) and 6.0/1440 is six minutes back. For example, "interval running" is 2 minutes
// back: 08:58 + 5 gives 09:03. "due now" is 08:00 + 5 = 08:05, already past, so the next run shows
// as 09:00.
void AccountListTest::nextDueBeforeAnyPass_data() {
    QTest::addColumn<long long>("interval");
    QTest::addColumn<double>("lastRun");
    QTest::addColumn<QString>(
        "firstWindow"); // "hh:mm-hh:mm", the other two left empty; "" keeps the defaults
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("inToolTip");
    QTest::addColumn<bool>("logged"); // an execution-log row at lastRun
    // Midnight of 11-15 in days, so day - 1 + 0.5 is noon of 11-14. That last run is a day old and
    // is shown with its date, "11-14 12:00".
    const double day = store::makeDateTime(2024, 11, 15).days();
    QTest::newRow("due now") << 5LL << kNow.days() - 1.0 / 24 << QString()
                             << QStringLiteral("上次 08:00\n下次 09:00")
                             << QStringLiteral("下次执行：2024-11-15 09:00:00") << true;
    // A new account's stored last execution lies back so that it is due at once: it was never executed.
    QTest::newRow("never executed") << 5LL << kNow.days() - 6.0 / 1440 << QString()
                                    << QStringLiteral("从未执行\n下次 09:00")
                                    << QStringLiteral("下次执行：2024-11-15 09:00:00") << false;
    QTest::newRow("interval running")
        << 5LL << kNow.days() - 2.0 / 1440 << QString() << QStringLiteral("上次 08:58\n下次 09:03")
        << QStringLiteral("（每 5 分钟") << true;
    QTest::newRow("window later today") << 5LL << day - 1 + 0.5 << QStringLiteral("13:00-18:00")
                                        << QStringLiteral("上次 11-14 12:00\n下次 13:00")
                                        << QStringLiteral("下次执行：2024-11-15 13:00:00") << true;
    QTest::newRow("window passed today") << 5LL << kNow.days() - 1.0 / 24 << QStringLiteral("07:00-08:30")
                                         << QStringLiteral("上次 08:00\n下次 11-16 07:00")
                                         << QStringLiteral("下次执行：2024-11-16 07:00:00") << true;
    QTest::newRow("no window") << 5LL << kNow.days() - 1.0 / 24 << QStringLiteral("00:00-00:00")
                               << QStringLiteral("上次 08:00\n下次 无") << QStringLiteral("监视时间都为空")
                               << true;
}

void AccountListTest::nextDueBeforeAnyPass() {
    QFETCH(long long, interval);
    QFETCH(double, lastRun);
    QFETCH(QString, firstWindow);
    QFETCH(QString, lines);
    QFETCH(QString, inToolTip);
    QFETCH(bool, logged);
    // Written into the execution-log row only when logged; the tooltip must then quote it after
    // "上次结果：".
    const QString remark = QStringLiteral("上架 1 件,推荐 0 件,评价 0 件");
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    {
        auto db = home.openDb();
        // The bound values replace the defaults addAccount stored, so the glance reads exactly
        // this interval and last execution.
        db->execute("UPDATE users SET goods_up_timeout = ?, LastExcute = ? WHERE username = 'shop'",
                    {interval, lastRun});
        if (logged)
            db->execute(
                "INSERT INTO ExcLog (ExceuteDateTime, username, Remark, isExec) VALUES (?, 'shop', ?, 1)",
                {lastRun, remark.toStdString()});
        // An empty column leaves the default windows. Otherwise "hh:mm-hh:mm" splits at left(5)
        // and mid(6), e.g. "13:00-18:00" gives 13:00 and 18:00, and windows 2 and 3 are zeroed.
        // "00:00-00:00" thus leaves every window empty and no next time ("下次 无").
        if (!firstWindow.isEmpty()) {
            const auto timeOfDay = [](const QString& hhmm) {
                // Only the hour and minute come from the text (left(2) and mid(3, 2)); the date is
                // the fixed one the code uses for bare times of day.
                return store::makeDateTime(1899, 12, 30, hhmm.left(2).toInt(), hhmm.mid(3, 2).toInt());
            };
            db->execute("UPDATE users SET starttime1 = ?, Endtime1 = ?, starttime2 = 0, Endtime2 = 0, "
                        "starttime3 = 0, Endtime3 = 0 WHERE username = 'shop'",
                        {store::toValue(timeOfDay(firstWindow.left(5))),
                         store::toValue(timeOfDay(firstWindow.mid(6)))});
        }
    }
    const FixedClock clock;
    auto w = startAtNow(home, clock);
    // The glance fills LinesRole after the window starts, so the test waits for a valid value
    // rather than reading an unfilled item.
    QTRY_VERIFY(item(*w, QStringLiteral("shop")) &&
                item(*w, QStringLiteral("shop"))->data(AccountGlance::LinesRole).isValid());
    const QListWidgetItem* shop = item(*w, QStringLiteral("shop"));
    QCOMPARE(shop->data(AccountGlance::LinesRole).toString(), lines);
    QVERIFY2(shop->toolTip().contains(inToolTip), qPrintable(shop->toolTip()));
    // Before any pass of this run, the last result is the execution log's; never executed, nothing else.
    const QString result = QStringLiteral("上次结果：") + (logged ? remark : QStringLiteral("从未执行"));
    QVERIFY2(shop->toolTip().contains(result), qPrintable(shop->toolTip()));
    QCOMPARE(shop->toolTip().contains(QStringLiteral("上次执行：")), logged);
    // -1 means no result of this run yet: the execution log feeds the tooltip, never the result
    // role.
    QCOMPARE(shop->data(AccountGlance::ResultRole).toInt(), -1);
    // The item keeps the account's name, which the settings page finds it by.
    QCOMPARE(shop->text(), QStringLiteral("shop"));
}

// A refresh that cannot read the accounts marks every item as not current and says why in its
// tooltip; the next refresh that can read them puts the times back.
void AccountListTest::glanceSaysWhenTheAccountsCannotBeRead() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    home.addAccount(QStringLiteral("小店"));
    const FixedClock clock;
    auto w = startAtNow(home, clock);
    QTRY_VERIFY(item(*w, QStringLiteral("小店")) &&
                item(*w, QStringLiteral("小店"))->data(AccountGlance::LinesRole).isValid());
    auto* glance = w->findChild<AccountGlance*>();
    QVERIFY(glance);
    const QString before = item(*w, QStringLiteral("shop"))->data(AccountGlance::LinesRole).toString();
    QVERIFY2(before.contains(QStringLiteral("下次")), qPrintable(before));

    // Renaming the table makes the glance's next read of users fail. Each item must then say the
    // read failed, drop its next due time and name the table in its tooltip.
    home.openDb()->execute("ALTER TABLE users RENAME TO users_away");
    glance->refresh();
    for (const QString& name : {QStringLiteral("shop"), QStringLiteral("小店")}) {
        const QListWidgetItem* it = item(*w, name);
        QCOMPARE(it->data(AccountGlance::LinesRole).toString(), QStringLiteral("账号信息读取失败"));
        QVERIFY(!it->data(AccountGlance::NextDueRole).toDateTime().isValid());
        QVERIFY2(it->toolTip().startsWith(name + QStringLiteral("\n账号信息读取失败")),
                 qPrintable(it->toolTip()));
        QVERIFY2(it->toolTip().contains(QStringLiteral("users")), qPrintable(it->toolTip()));
    }

    // With the table back and the clock still at kNow, a refresh must rebuild exactly the lines
    // shown before.
    home.openDb()->execute("ALTER TABLE users_away RENAME TO users");
    glance->refresh();
    QCOMPARE(item(*w, QStringLiteral("shop"))->data(AccountGlance::LinesRole).toString(), before);
    QVERIFY(item(*w, QStringLiteral("shop"))->data(AccountGlance::NextDueRole).toDateTime().isValid());
}

void AccountListTest::menuOffersTheAccountActions_data() {
    // The pointer case emits the signal directly, while the keyboard cases need the list focused
    // in an active window.
    QTest::addColumn<int>("opened"); // 0: the pointer, 1: Shift+F10, 2: the Menu key
    QTest::addColumn<QString>("account");
    // The pointer opens it on the item that is not shown: the menu is for the one under the pointer.
    QTest::newRow("pointer") << 0 << QStringLiteral("one");
    // The keyboard opens it on the current account, the one shown.
    QTest::newRow("Shift+F10") << 1 << QStringLiteral("two");
    QTest::newRow("Menu key") << 2 << QStringLiteral("two");
}

void AccountListTest::menuOffersTheAccountActions() {
    QFETCH(int, opened);
    QFETCH(QString, account);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("one"));
    home.addAccount(QStringLiteral("two"));
    auto w = guitest::startWindow(home.options());
    auto* list = child<QListWidget>(*w, "accountList");
    // Only with a custom policy does the list emit customContextMenuRequested, the path all three
    // rows rely on.
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
    QStringList offered;
    QString title;
    QPoint at;
    // Queued before the menu opens and run once it is the active popup. It records the title, the
    // menu's top-left in viewport coordinates and the action texts, then closes the menu. The
    // comparisons below rely on this having run while the menu was up.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            title = menu->title();
            at = list->viewport()->mapFromGlobal(menu->pos());
            for (const QAction* action : menu->actions())
                offered << action->text();
            menu->close();
        }
    });
    if (opened == 0) {
        // No real mouse is used: the centre of the account's tile stands in for the pointer.
        emit list->customContextMenuRequested(list->visualItemRect(item(*w, account)).center());
    } else {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        list->setFocus();
        if (opened == 1)
            QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        else
            QTest::keyClick(list, Qt::Key_Menu);
    }
    // Both actions, in this order, with their mnemonics.
    QCOMPARE(offered, (QStringList{QStringLiteral("修改密码(&P)..."), QStringLiteral("测试登录(&T)")}));
    QCOMPARE(title, account);
    // Over the account's tile.
    QVERIFY(list->visualItemRect(item(*w, account)).contains(at));
}

void AccountListTest::changePasswordKeepsEverythingElse_data() {
    // A null QString cancels, while "  " is text and is submitted. stored is the expected password
    // afterwards, staying at the one the account began with when nothing is accepted. problems are
    // the inline label's texts; said are the message boxes shown.
    QTest::addColumn<QStringList>("typed"); // pairs of entries, one pair per OK; the last pair "" cancels
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("typed twice") << QStringList{QStringLiteral("new pw"), QStringLiteral("new pw")}
                                 << QStringLiteral("new pw") << QStringList()
                                 << QStringList{QStringLiteral("已修改 shop 的密码。")};
    QTest::newRow("differs, then agrees")
        << QStringList{QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("abc"),
                       QStringLiteral("abc")}
        << QStringLiteral("abc") << QStringList{QStringLiteral("两次输入的密码不一致，请重新输入")}
        << QStringList{QStringLiteral("已修改 shop 的密码。")};
    QTest::newRow("blank, then cancelled")
        << QStringList{QStringLiteral("  "), QStringLiteral("  "), QString(), QString()}
        << QStringLiteral("pw") << QStringList{QStringLiteral("请先输入新密码")} << QStringList();
    QTest::newRow("cancelled") << QStringList{QString(), QString()} << QStringLiteral("pw") << QStringList()
                               << QStringList();
    // The entries agree, but the character has no GBK form. The refusal comes as a message box
    // rather than the inline label, and the password stays.
    QTest::newRow("outside GBK") << QStringList{QStringLiteral("pw\u0E01"), QStringLiteral("pw\u0E01")}
                                 << QStringLiteral("pw") << QStringList()
                                 << QStringList{QStringLiteral(
                                        "密码含有GBK编码不能表示的字符，无法用它登录，请更正")};
}

// Only the password changes: the settings, LastExcute and the execution log stay.
void AccountListTest::changePasswordKeepsEverythingElse() {
    QFETCH(QStringList, typed);
    QFETCH(QString, stored);
    QFETCH(QStringList, problems);
    QFETCH(QStringList, said);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    // A non-default interval, LastExcute and one log row are set first, so the checks at the end
    // can show that only the password changed.
    const store::DateTime lastRun = store::makeDateTime(2024, 11, 15, 8, 30);
    home.openDb()->execute("UPDATE users SET goods_up_timeout = 17, LastExcute = ? WHERE username = 'shop'",
                           {store::toValue(lastRun)});
    home.openDb()->execute(
        "INSERT INTO ExcLog (ExceuteDateTime, username, Remark, isExec) VALUES (?, 'shop', 'x', 1)",
        {store::toValue(lastRun)});
    auto w = guitest::startWindow(home.options());
    // Forgets message boxes shown while the window started, so said is compared only with what
    // changePassword showed.
    MessageBox::clearShown();

    QStringList shownProblems;
    bool masked = true;
    bool moved = false;
    whenDialogOpens([&](app::PasswordDialog& dialog) {
        auto* first = child<QLineEdit>(dialog, "newPasswordEdit");
        auto* second = child<QLineEdit>(dialog, "repeatPasswordEdit");
        auto* problem = child<QLabel>(dialog, "passwordProblem");
        masked = first->echoMode() == QLineEdit::Password && second->echoMode() == QLineEdit::Password;
        // Posted events are flushed first, so the geometries reflect any relayout caused by the
        // problem text just set.
        const auto layout = [&] {
            QApplication::sendPostedEvents();
            return QList<QRect>{dialog.geometry(), first->geometry(), second->geometry()};
        };
        const QList<QRect> before = layout();
        for (int i = 0; i + 1 < typed.size(); i += 2) {
            // isNull, not isEmpty, tells a cancel from a blank entry.
            if (typed[i].isNull()) {
                dialog.reject();
                return;
            }
            first->setText(typed[i]);
            second->setText(typed[i + 1]);
            // An accept the dialog refuses leaves it visible. Its label then holds the problem,
            // and the loop goes on to the next pair.
            dialog.accept();
            if (dialog.isVisible()) {
                shownProblems << problem->text();
                // The problem's line was there all along: the dialog and its fields stay as they were.
                if (layout() != before || problem->geometry().intersects(second->geometry()))
                    moved = true;
            }
        }
    });
    w->accountActions()->changePassword(QStringLiteral("shop"));

    QVERIFY(masked);
    QCOMPARE(shownProblems, problems);
    QVERIFY(!moved);
    QCOMPARE(guitest::shownTexts(), said);
    const store::Row row = home.account(QStringLiteral("shop"));
    QCOMPARE(QString::fromStdString(row.text("password")), stored);
    QCOMPARE(row.integer("goods_up_timeout"), 17LL);
    QVERIFY(row.date("LastExcute") == lastRun);
    // Changing the password neither adds nor removes execution-log rows; the one row inserted
    // above is all there is.
    QCOMPARE(home.openDb()->query("SELECT COUNT(*) AS n FROM ExcLog")[0].integer("n"), 1LL);
}

// Before the first account the run log cannot be edited but is not greyed out either.
void AccountListTest::runLogReadableBeforeAnyAccount() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    auto* log = child<QPlainTextEdit>(*w, "runLog");
    // Enabled yet read-only: the active text colour must differ from the disabled one, or the log
    // would look greyed out.
    QVERIFY(log->isEnabled());
    QVERIFY(log->isReadOnly());
    QVERIFY(log->palette().color(QPalette::Active, QPalette::Text) !=
            log->palette().color(QPalette::Disabled, QPalette::Text));

    // Adding the first account through the form is what makes the log no longer read-only.
    child<QLineEdit>(*w, "accountNameEdit")->setText(QStringLiteral("shop"));
    child<QLineEdit>(*w, "passwordEdit")->setText(QStringLiteral("pw"));
    guitest::click(*w, "addAccountButton");
    QVERIFY(!log->isReadOnly());
}

// QTEST_MAIN supplies main and the QApplication. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(AccountListTest)
#include "AccountListTest.moc"
