// The "执行记录" page: the grid, the two views, deleting, and rows the pass appends.
#include "GuiTestSupport.h"
#include "MessageBox.h"

#include "store/Clock.h"
#include "store/ExecLog.h"
#include "store/SystemClock.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace vendrel;
using app::MainWindow;
using app::MessageBox;
using guitest::child;
using guitest::click;
using guitest::TestHome;

namespace {

// Index of the "执行记录" tab in the window's pages.
constexpr int kLogPage = 1;

// 170 rows with IDs 1..170; every eighth of the first 160 is an execution that did nothing.
void write150FlaggedAnd20Unflagged(const TestHome& home) {
    // Rows 8, 16, … 160 are flagged false. Accounts cycle through shop1, shop2 and shop0 by id %
    // 3. Times run 10:mm:ss with minute id / 60 and second id % 60, so id 125 is 10:02:05 and time
    // order equals ID order. qFatal stops the run if the database hands out any other ID, because
    // every expected list is built from these numbers.
    auto db = home.openDb();
    store::ExecLog log(*db);
    for (int id = 1; id <= 170; ++id) {
        const bool flagged = !(id % 8 == 0 && id <= 160);
        const auto written = log.writeExecLog("shop" + std::to_string(id % 3), "row " + std::to_string(id),
                                              flagged, store::makeDateTime(2024, 5, 1, 10, id / 60, id % 60));
        if (written.id != id)
            qFatal("row %d not written as expected", id);
    }
}

QList<qlonglong> listedIds(MainWindow& w) {
    QAbstractItemModel* model = child<QTableView>(w, "execLogGrid")->model();
    QList<qlonglong> ids;
    for (int r = 0; r < model->rowCount(); ++r)
        ids << model->index(r, 0).data().toLongLong();
    return ids;
}

QString logStatus(MainWindow& w) {
    return child<QLabel>(w, "execLogStatus")->text();
}

long long storedRows(const TestHome& home) {
    // Counts the stored rows in ExcLog, whatever the grid currently lists.
    return home.openDb()->query("SELECT COUNT(*) AS n FROM ExcLog")[0].integer("n");
}

// Unlike ActivityPageTest's clock, this one takes its fixed time from the caller.
class FixedClock : public store::Clock {
public:
    explicit FixedClock(store::DateTime now) : m_now(now) {}
    store::DateTime now() const override { return m_now; }

private:
    store::DateTime m_now;
};

QString statsTotal(MainWindow& w) {
    return child<QLabel>(w, "statsTotal")->text();
}

void enterLogPage(MainWindow& w) {
    // Leaving to tab 0 first makes the log page be entered anew even when it is already current.
    // executedAndAllViews shows that entering resets it to the executed view.
    w.pages()->setCurrentIndex(0);
    w.pages()->setCurrentIndex(kLogPage);
}

} // namespace

class ExecLogPageTest : public QObject {
    Q_OBJECT
private slots:
    void gridHasItsColumnsAndIsReadOnly();
    void executedAndAllViews();
    void deleteSelected_data();
    void deleteSelected();
    void deleteAll_data();
    void deleteAll();
    void deleteSelectedFromEmptyList();
    void appendedRowShowsAtTheTop();
    void headersSortAndFailuresStandOut();
    void activeOnlyIsTheOneSwitch();
    void busyWindowKeepsTheListAndDisablesEditing();
    void chartFollowsTheLog();
};

void ExecLogPageTest::gridHasItsColumnsAndIsReadOnly() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    auto* grid = child<QTableView>(*w, "execLogGrid");
    const QStringList titles = {QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("用户名"),
                                QStringLiteral("事件")};
    QCOMPARE(grid->model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c)
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    // Each button's text with its mnemonic, and all three must sit in the widget named
    // execLogButtons.
    const char* const buttons[][2] = {{"showAllButton", "查看所有(&V)"},
                                      {"deleteSelectedButton", "删除所选(&E)"},
                                      {"deleteAllButton", "删除所有(&L)"}};
    for (const auto& b : buttons) {
        auto* button = child<QPushButton>(*w, b[0]);
        QCOMPARE(button->text(), QString::fromUtf8(b[1]));
        QCOMPARE(button->parentWidget()->objectName(), QStringLiteral("execLogButtons"));
    }

    // Written through the window's own database. The grid shows it only after showExecLog reloads.
    store::ExecLog(*w->session().database())
        .writeExecLog("shop", "上架 1 件", true, store::makeDateTime(2024, 5, 1, 18, 5, 9));
    w->execLogPage()->showExecLog(0);
    const QModelIndex cell = grid->model()->index(0, 3);
    QVERIFY(!(grid->model()->flags(cell) & Qt::ItemIsEditable));
    QCOMPARE(cell.data().toString(), QStringLiteral("上架 1 件"));
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("shop"));
    // The time column keeps seconds: 18:05:09.
    QVERIFY(grid->model()->index(0, 1).data().toString().contains(QStringLiteral(":05:09")));

    // The columns fill the grid however wide the window is, the remark taking what is left.
    for (const int width : {600, 1200}) {
        w->resize(width, w->height());
        w->pages()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        int sum = 0;
        for (int c = 0; c < 4; ++c)
            sum += grid->columnWidth(c);
        QCOMPARE(sum, grid->horizontalHeader()->width());
        QVERIFY(grid->columnWidth(3) > grid->columnWidth(2));
    }
}

void ExecLogPageTest::executedAndAllViews() {
    TestHome home;
    home.initDataFile();
    write150FlaggedAnd20Unflagged(home);
    auto w = guitest::startWindow(home.options());

    QList<qlonglong> newestFlagged;
    // Walks down from 170, skipping unflagged IDs, until 100 are collected. 170–161 give 10, and
    // 160 down to 58 gives 90 more once 13 multiples of 8 are skipped, so the list ends at 58.
    for (int id = 170; newestFlagged.size() < 100; --id)
        if (!(id % 8 == 0 && id <= 160))
            newestFlagged << id;
    // Start-up lists the executed view already.
    QCOMPARE(listedIds(*w), newestFlagged);
    QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 100 条记录"));

    click(*w, "showAllButton");
    QList<qlonglong> all;
    // The all view has no 100-row cap: all 170, newest first.
    for (int id = 170; id >= 1; --id)
        all << id;
    QCOMPARE(listedIds(*w), all);
    QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 170 条记录"));

    // Leaving the page and entering it again goes back to the executed view.
    enterLogPage(*w);
    QCOMPARE(listedIds(*w), newestFlagged);
    QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 100 条记录"));
}

void ExecLogPageTest::deleteSelected_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void ExecLogPageTest::deleteSelected() {
    QFETCH(int, answer);
    TestHome home;
    home.initDataFile();
    write150FlaggedAnd20Unflagged(home);
    auto w = guitest::startWindow(home.options());
    enterLogPage(*w);
    const QList<qlonglong> before = listedIds(*w);
    // Row 1 of the executed view is ID 169, since 170 and 169 are both flagged.
    child<QTableView>(*w, "execLogGrid")->selectRow(1);

    MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    click(*w, "deleteSelectedButton");
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].text, QStringLiteral("您确定您要删除选中的记录吗？"));
    QCOMPARE(shown[0].icon, MessageBox::Icon::Question);
    QCOMPARE(shown[0].defaultButton, QMessageBox::No); // Enter alone never deletes

    QList<qlonglong> expected = before;
    if (answer == QMessageBox::Yes)
        expected.removeAt(1);
    QCOMPARE(listedIds(*w), expected);
    QCOMPARE(storedRows(home), answer == QMessageBox::Yes ? 169 : 170);
    QCOMPARE(home.openDb()->query("SELECT ID FROM ExcLog WHERE ID = ?", {before[1]}).size(),
             std::size_t(answer == QMessageBox::Yes ? 0 : 1));
    // The count follows the deletion.
    QCOMPARE(logStatus(*w), answer == QMessageBox::Yes ? QStringLiteral("当前共列出 99 条记录")
                                                       : QStringLiteral("当前共列出 100 条记录"));
}

void ExecLogPageTest::deleteAll_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
}

void ExecLogPageTest::deleteAll() {
    QFETCH(int, answer);
    TestHome home;
    home.initDataFile();
    write150FlaggedAnd20Unflagged(home);
    auto w = guitest::startWindow(home.options());
    enterLogPage(*w);

    MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    click(*w, "deleteAllButton");
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].text, QStringLiteral("您确定您要删除所有记录吗？"));
    QCOMPARE(shown[0].defaultButton, QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        QCOMPARE(storedRows(home), 0);
        QVERIFY(listedIds(*w).isEmpty());
        // An empty list switches the status to the "共有" form, which appendedRowShowsAtTheTop also
        // sees.
        QCOMPARE(logStatus(*w), QStringLiteral("共有 0 条记录"));
    } else {
        QCOMPARE(storedRows(home), 170);
        QCOMPARE(listedIds(*w).size(), 100);
        QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 100 条记录"));
    }
}

void ExecLogPageTest::deleteSelectedFromEmptyList() {
    TestHome home;
    home.initDataFile();
    {
        auto db = home.openDb();
        store::ExecLog(*db).writeExecLog("shop", "上架 0 件,推荐 0 件,您没有使用自动评价功能", false,
                                         store::makeDateTime(2024, 5, 1));
    }
    auto w = guitest::startWindow(home.options());
    enterLogPage(*w);
    // The critical box below comes up without any confirmation question.
    QVERIFY(listedIds(*w).isEmpty()); // the only row did nothing, so the executed view hides it

    click(*w, "deleteSelectedButton");
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1)); // no question: there is nothing to ask about
    QCOMPARE(shown[0].icon, MessageBox::Icon::Critical);
    QVERIFY(!shown[0].text.isEmpty());
    QCOMPARE(storedRows(home), 1);
}

void ExecLogPageTest::appendedRowShowsAtTheTop() {
    TestHome home;
    home.initDataFile();
    write150FlaggedAnd20Unflagged(home);
    auto w = guitest::startWindow(home.options());
    enterLogPage(*w);

    // The pass writes through its own connection and hands the row to the window.
    auto workerDb = home.openDb();
    store::ExecLog workerLog(*workerDb);
    const auto idle = workerLog.writeExecLog("shop", "上架 0 件,推荐 0 件,您没有使用自动评价功能", false,
                                             store::SystemClock::instance().now());
    // The row is flagged false, which the executed view leaves out when it loads. Appended, it is
    // listed anyway, and the list grows past 100 to 101.
    w->execLogPage()->appendExecLogRow(idle);
    QList<qlonglong> ids = listedIds(*w);
    QCOMPARE(ids.size(), 101);
    QCOMPARE(ids.first(), 171); // the newest on top of a newest-first list
    QCOMPARE(ids[1], 170);
    auto* model = child<QTableView>(*w, "execLogGrid")->model();
    QCOMPARE(model->index(0, 3).data().toString(),
             QStringLiteral("上架 0 件,推荐 0 件,您没有使用自动评价功能"));
    // The whole remark in its tooltip.
    QCOMPARE(model->index(0, 3).data(Qt::ToolTipRole).toString(),
             QStringLiteral("上架 0 件,推荐 0 件,您没有使用自动评价功能"));
    // Only the remark column carries a tooltip.
    QVERIFY(!model->index(0, 2).data(Qt::ToolTipRole).isValid());
    QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 101 条记录")); // the count follows

    // After deleting all, new rows gather in the emptied list.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    click(*w, "deleteAllButton");
    const auto failed = workerLog.writeExecLog("shop", "登录失败！请检查您的用户名、密码或网络: timeout",
                                               true, store::SystemClock::instance().now());
    w->execLogPage()->appendExecLogRow(failed);
    // Row 171 went with "删除所有", so 172 stands alone.
    QCOMPARE(listedIds(*w), QList<qlonglong>{172});
    QCOMPARE(logStatus(*w), QStringLiteral("共有 1 条记录"));
}

namespace {

// Three executions of three accounts: one that did something, a failed login, one with a failure after
// its counts; and one that did nothing.
void writeMixedRows(const TestHome& home) {
    auto db = home.openDb();
    store::ExecLog log(*db);
    // IDs 1–4 in order: 2 did nothing (false); 3 is a failed login; 4 has counts followed by a
    // failure and is the earliest, at 8:00.
    log.writeExecLog("bshop", "上架 1 件,推荐 0 件,评价 0 件", true,
                     store::makeDateTime(2024, 5, 1, 9, 0, 0));
    log.writeExecLog("cshop", "上架 0 件,推荐 0 件,评价 0 件", false,
                     store::makeDateTime(2024, 5, 1, 9, 1, 0));
    log.writeExecLog("amall", "登录失败！请检查您的用户名、密码或网络: 连接被拒绝", true,
                     store::makeDateTime(2024, 5, 1, 9, 2, 0));
    log.writeExecLog("bshop", "上架 0 件,推荐 2 件,评价 0 件；失败：橱窗(1)读取失败", true,
                     store::makeDateTime(2024, 5, 1, 8, 0, 0));
}

void clickHeader(QTableView& grid, int section) {
    // Presses and releases at the middle of the section, the release after a 10 ms delay, so the
    // header sees a real click.
    QHeaderView* header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at, 10);
}

} // namespace

void ExecLogPageTest::headersSortAndFailuresStandOut() {
    TestHome home;
    home.initDataFile();
    writeMixedRows(home);
    auto w = guitest::startWindow(home.options());
    // The window is shown and exposed so that header sections have real geometry for the clicks to
    // hit.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    enterLogPage(*w);
    click(*w, "showAllButton");
    auto* grid = child<QTableView>(*w, "execLogGrid");
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 3, 2, 1}));

    // Failed rows in red with the failure's icon before the remark; the others as they are.
    const QAbstractItemModel* model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const long long id = model->index(r, 0).data().toLongLong();
        // The failed login 3 and row 4, whose remark reports a failure, are the rows expected to
        // stand out.
        const bool failed = id == 3 || id == 4;
        QCOMPARE(model->index(r, 2).data(Qt::ForegroundRole).isValid(), failed);
        QCOMPARE(model->index(r, 3).data(Qt::DecorationRole).isValid(), failed);
        QVERIFY(!model->index(r, 2).data(Qt::DecorationRole).isValid());
    }

    // A click on a header sorts by its column, a second click turns the order round; the current row
    // stays on its record.
    grid->selectRow(2); // ID 2
    clickHeader(*grid, 2);
    // Ascending by account. The two bshop rows go 4 then 1 even though 4's time is the earlier, so
    // ties follow ID, newest first.
    QCOMPARE(listedIds(*w), (QList<qlonglong>{3, 4, 1, 2})); // amall, bshop (newest first), cshop
    QCOMPARE(model->index(grid->currentIndex().row(), 0).data().toLongLong(), 2);
    clickHeader(*grid, 2);
    // The account order is reversed, but the bshop tie keeps 4 before 1.
    QCOMPARE(listedIds(*w), (QList<qlonglong>{2, 4, 1, 3}));
    clickHeader(*grid, 1);
    // Time ascending: 8:00 (4), 9:00 (1), 9:01 (2), 9:02 (3).
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 1, 2, 3})); // a new column starts with its oldest

    // A row the pass writes takes its place in the order chosen.
    clickHeader(*grid, 2);
    QCOMPARE(listedIds(*w), (QList<qlonglong>{3, 4, 1, 2}));
    auto db = home.openDb();
    w->execLogPage()->appendExecLogRow(store::ExecLog(*db).writeExecLog(
        "bshop", "上架 3 件,推荐 0 件,评价 0 件", true, store::makeDateTime(2024, 5, 1, 10, 0, 0)));
    // The new bshop row 5 lands among bshop's rows ahead of 4 and 1, not on top.
    QCOMPARE(listedIds(*w), (QList<qlonglong>{3, 5, 4, 1, 2}));
}

// "只看有操作的" ticked lists only what did something; unticked, everything, as "查看所有" does, which
// unticks it.
void ExecLogPageTest::activeOnlyIsTheOneSwitch() {
    TestHome home;
    home.initDataFile();
    writeMixedRows(home);
    auto w = guitest::startWindow(home.options());
    enterLogPage(*w);
    auto* box = child<QCheckBox>(*w, "activeOnlyBox");
    QVERIFY(!box->isChecked());
    // Only the idle row 2 is hidden here; the failed login 3 is kept.
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 3, 1})); // the executed view
    box->setChecked(true);
    // Ticked, the failed login 3 goes too. Row 4 stays because it has counts, despite its failure.
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 1}));
    box->setChecked(false);
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 3, 2, 1}));
    box->setChecked(true);
    click(*w, "showAllButton");
    QVERIFY(!box->isChecked());
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 3, 2, 1}));
    QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 4 条记录"));
}

void ExecLogPageTest::busyWindowKeepsTheListAndDisablesEditing() {
    TestHome home;
    home.initDataFile();
    // Runs with an account configured, unlike the other tests here.
    home.addAccount(QStringLiteral("shop"));
    write150FlaggedAnd20Unflagged(home);
    auto w = guitest::startWindow(home.options());
    enterLogPage(*w);
    click(*w, "showAllButton");

    w->setEditingEnabled(false);
    QVERIFY(w->isBusy());
    // While busy, the log page's buttons and grid and the account-editing widgets are disabled.
    // Start, quit and two run settings stay usable.
    for (const char* name : {"execLogButtons", "execLogGrid", "addAccountButton", "deleteAccountButton",
                             "saveButton", "runOnceButton", "accountList"})
        QVERIFY2(!child<QWidget>(*w, name)->isEnabled(), name);
    for (const char* name : {"startButton", "quitButton", "allItemsBox", "relistLimitEdit"})
        QVERIFY2(child<QWidget>(*w, name)->isEnabled(), name);
    enterLogPage(*w);
    // Entering the page normally resets it to the 100-row executed view. While busy, the all
    // view's 170 rows are kept.
    QCOMPARE(listedIds(*w).size(), 170); // no re-query while a pass runs

    w->setEditingEnabled(true);
    QVERIFY(!w->isBusy());
    for (const char* name : {"execLogButtons", "execLogGrid", "addAccountButton", "deleteAccountButton",
                             "saveButton", "runOnceButton", "accountList"})
        QVERIFY2(child<QWidget>(*w, name)->isEnabled(), name);
    enterLogPage(*w);
    // Once editing is back on, entering the page resets it to the executed view again.
    QCOMPARE(listedIds(*w).size(), 100);
}

// The chart counts the whole log of the last thirty days, whatever the grid lists, and follows rows
// the pass appends and rows the user deletes.
void ExecLogPageTest::chartFollowsTheLog() {
    TestHome home;
    home.initDataFile();
    {
        auto db = home.openDb();
        store::ExecLog log(*db);
        log.writeExecLog("shop", "上架 3 件,推荐 2 件,评价 1 件", true,
                         store::makeDateTime(2024, 5, 30, 9, 0));
        log.writeExecLog("shop", "上架 0 件,推荐 0 件,评价 0 件", false,
                         store::makeDateTime(2024, 5, 31, 9, 0));
        log.writeExecLog("mall", "上架 4 件,推荐 0 件,您没有使用自动评价功能", true,
                         store::makeDateTime(2024, 5, 31, 10, 0));
        log.writeExecLog("shop", "上架 9 件,推荐 9 件,评价 9 件", true,
                         store::makeDateTime(2024, 5, 1, 23, 0));
    }
    // 30 × 24 hours back from 31 May 12:00 would reach 1 May 12:00 and include row 4 at 23:00, yet
    // it is left out. So the thirty days counted do not start at that instant.
    FixedClock clock(store::makeDateTime(2024, 5, 31, 12, 0));
    auto options = home.options();
    options.clock = &clock;
    auto w = guitest::startWindow(options);
    enterLogPage(*w);
    // Rows 1 and 3 give 3 + 4 relisted, 2 recommended and 1 rated. The idle row 2 adds nothing.
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天：上架 7 件，推荐 2 件，评价 1 件"));
    // The grid keeps its own view; row 4 lies before the thirty days and is not counted.
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 3, 1}));

    auto workerDb = home.openDb();
    const auto written = store::ExecLog(*workerDb).writeExecLog(
        "mall", "上架 5 件,推荐 1 件,您没有使用自动评价功能", true, store::makeDateTime(2024, 5, 31, 12, 30));
    w->execLogPage()->appendExecLogRow(written);
    // The appended row adds 5 relisted and 1 recommended: 12, 3, 1.
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天：上架 12 件，推荐 3 件，评价 1 件"));

    // The grid lists the appended 5 on top, then 4, 3 and 1; its third row, ID 3, is mall's 4 relisted.
    child<QTableView>(*w, "execLogGrid")->selectRow(2);
    MessageBox::setNextAnswer(QMessageBox::Yes);
    click(*w, "deleteSelectedButton");
    // Deleting row 3 removes its 4 relisted: 12 − 4 = 8.
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天：上架 8 件，推荐 3 件，评价 1 件"));

    MessageBox::setNextAnswer(QMessageBox::Yes);
    click(*w, "deleteAllButton");
    // With every row deleted, all three totals read zero.
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天：上架 0 件，推荐 0 件，评价 0 件"));
}

QTEST_MAIN(ExecLogPageTest)
#include "ExecLogPageTest.moc"
