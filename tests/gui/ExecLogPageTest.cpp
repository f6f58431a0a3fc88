// The "执行记录" page: the grid, the two views, deleting, and rows the pass appends.
#include "GuiTestSupport.h"
#include "MessageBox.h"

#include "store/Clock.h"
#include "store/ExecLog.h"
#include "store/SystemClock.h"

#include <QAbstractItemModel>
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

constexpr int kLogPage = 1;

// 170 rows with IDs 1..170; every eighth of the first 160 is an execution that did nothing.
void write150FlaggedAnd20Unflagged(const TestHome& home) {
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
    return home.openDb()->query("SELECT COUNT(*) AS n FROM ExcLog")[0].integer("n");
}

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
    void appendedRowShowsAtTheEnd();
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
    const int widths[] = {45, 140, 70, 210};
    QCOMPARE(grid->model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        QCOMPARE(grid->columnWidth(c), widths[c]);
    }
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    const char* const buttons[][2] = {{"showAllButton", "查看所有(&V)"},
                                      {"deleteSelectedButton", "删除所选(&E)"},
                                      {"deleteAllButton", "删除所有(&L)"}};
    for (const auto& b : buttons) {
        auto* button = child<QPushButton>(*w, b[0]);
        QCOMPARE(button->text(), QString::fromUtf8(b[1]));
        QCOMPARE(button->parentWidget()->objectName(), QStringLiteral("execLogButtons"));
    }

    store::ExecLog(*w->session().database())
        .writeExecLog("shop", "上架 1 件", true, store::makeDateTime(2024, 5, 1, 18, 5, 9));
    w->execLogPage()->showExecLog(0);
    const QModelIndex cell = grid->model()->index(0, 3);
    QVERIFY(!(grid->model()->flags(cell) & Qt::ItemIsEditable));
    QCOMPARE(cell.data().toString(), QStringLiteral("上架 1 件"));
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("shop"));
    QVERIFY(grid->model()->index(0, 1).data().toString().contains(QStringLiteral(":05:09")));
}

void ExecLogPageTest::executedAndAllViews() {
    TestHome home;
    home.initDataFile();
    write150FlaggedAnd20Unflagged(home);
    auto w = guitest::startWindow(home.options());

    QList<qlonglong> newestFlagged;
    for (int id = 170; newestFlagged.size() < 100; --id)
        if (!(id % 8 == 0 && id <= 160))
            newestFlagged << id;
    // Start-up lists the executed view already.
    QCOMPARE(listedIds(*w), newestFlagged);
    QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 100 条记录"));

    click(*w, "showAllButton");
    QList<qlonglong> all;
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
    QVERIFY(listedIds(*w).isEmpty()); // the only row did nothing, so the executed view hides it

    click(*w, "deleteSelectedButton");
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1)); // no question: there is nothing to ask about
    QCOMPARE(shown[0].icon, MessageBox::Icon::Critical);
    QVERIFY(!shown[0].text.isEmpty());
    QCOMPARE(storedRows(home), 1);
}

void ExecLogPageTest::appendedRowShowsAtTheEnd() {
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
    w->execLogPage()->appendExecLogRow(idle);
    QList<qlonglong> ids = listedIds(*w);
    QCOMPARE(ids.size(), 101);
    QCOMPARE(ids.last(), 171);
    QCOMPARE(ids.first(), 170); // newest first above it, the appended row still at the end
    auto* model = child<QTableView>(*w, "execLogGrid")->model();
    QCOMPARE(model->index(100, 3).data().toString(),
             QStringLiteral("上架 0 件,推荐 0 件,您没有使用自动评价功能"));
    // The whole remark in its tooltip, the remark column taking the width left over.
    QCOMPARE(model->index(100, 3).data(Qt::ToolTipRole).toString(),
             QStringLiteral("上架 0 件,推荐 0 件,您没有使用自动评价功能"));
    QVERIFY(!model->index(100, 2).data(Qt::ToolTipRole).isValid());
    QVERIFY(child<QTableView>(*w, "execLogGrid")->horizontalHeader()->stretchLastSection());
    QCOMPARE(logStatus(*w), QStringLiteral("当前共列出 101 条记录")); // the count follows

    // After deleting all, new rows gather under the unordered list.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    click(*w, "deleteAllButton");
    const auto failed = workerLog.writeExecLog("shop", "登录失败！请检查您的用户名、密码或网络: timeout",
                                               true, store::SystemClock::instance().now());
    w->execLogPage()->appendExecLogRow(failed);
    QCOMPARE(listedIds(*w), QList<qlonglong>{172});
    QCOMPARE(logStatus(*w), QStringLiteral("共有 1 条记录"));
}

void ExecLogPageTest::busyWindowKeepsTheListAndDisablesEditing() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    write150FlaggedAnd20Unflagged(home);
    auto w = guitest::startWindow(home.options());
    enterLogPage(*w);
    click(*w, "showAllButton");

    w->setEditingEnabled(false);
    QVERIFY(w->isBusy());
    for (const char* name : {"execLogButtons", "execLogGrid", "addAccountButton", "deleteAccountButton",
                             "saveButton", "runOnceButton", "accountList"})
        QVERIFY2(!child<QWidget>(*w, name)->isEnabled(), name);
    for (const char* name : {"startButton", "quitButton", "allItemsBox", "relistLimitEdit"})
        QVERIFY2(child<QWidget>(*w, name)->isEnabled(), name);
    enterLogPage(*w);
    QCOMPARE(listedIds(*w).size(), 170); // no re-query while a pass runs

    w->setEditingEnabled(true);
    QVERIFY(!w->isBusy());
    for (const char* name : {"execLogButtons", "execLogGrid", "addAccountButton", "deleteAccountButton",
                             "saveButton", "runOnceButton", "accountList"})
        QVERIFY2(child<QWidget>(*w, name)->isEnabled(), name);
    enterLogPage(*w);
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
    FixedClock clock(store::makeDateTime(2024, 5, 31, 12, 0));
    auto options = home.options();
    options.clock = &clock;
    auto w = guitest::startWindow(options);
    enterLogPage(*w);
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天: 上架 7 件, 推荐 2 件, 评价 1 件"));
    // The grid keeps its own view; row 4 lies before the thirty days and is not counted.
    QCOMPARE(listedIds(*w), (QList<qlonglong>{4, 3, 1}));

    auto workerDb = home.openDb();
    const auto written = store::ExecLog(*workerDb).writeExecLog(
        "mall", "上架 5 件,推荐 1 件,您没有使用自动评价功能", true, store::makeDateTime(2024, 5, 31, 12, 30));
    w->execLogPage()->appendExecLogRow(written);
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天: 上架 12 件, 推荐 3 件, 评价 1 件"));

    // The grid lists 4, 3, 1 and the appended 5; its second row, ID 3, is mall's 4 relisted.
    child<QTableView>(*w, "execLogGrid")->selectRow(1);
    MessageBox::setNextAnswer(QMessageBox::Yes);
    click(*w, "deleteSelectedButton");
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天: 上架 8 件, 推荐 3 件, 评价 1 件"));

    MessageBox::setNextAnswer(QMessageBox::Yes);
    click(*w, "deleteAllButton");
    QCOMPARE(statsTotal(*w), QStringLiteral("近 30 天: 上架 0 件, 推荐 0 件, 评价 0 件"));
}

QTEST_MAIN(ExecLogPageTest)
#include "ExecLogPageTest.moc"
