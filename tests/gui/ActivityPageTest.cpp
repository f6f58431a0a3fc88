// The "操作明细" page (filters, one pass, export) and what the "执行记录" page gained with it: the
// account box filtering the grid, "只看有操作的", Delete on a selection, double-click, export.
#include "ActivityModel.h"
#include "CsvExport.h"
#include "ExecLogPage.h"
#include "GuiTestSupport.h"
#include "MessageBox.h"

#include "store/ActivityLog.h"
#include "store/Csv.h"
#include "store/ExecLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace vendrel;
using app::CsvExport;
using app::MainWindow;
using app::MessageBox;
using guitest::child;
using guitest::click;
using guitest::TestHome;
using store::ActivityEntry;

namespace {

// Pins "now" to 6 May 2024 12:00, so the thirty-day totals come out the same on every run. Shop's
// passes on 1 May (2 relisted, 1 rated) and 5 May (1 relisted) both fall in the window, giving the
// "上架 3 件，推荐 0 件，评价 1 件" that execLogAccountFilterAndSwitch expects.
class FixedClock : public store::Clock {
public:
    store::DateTime now() const override { return store::makeDateTime(2024, 5, 6, 12, 0); }
};

// Writes one execution row and its activity entries inside a single db.transaction call, and
// returns the row's ID. The entries are taken by value so their account and time can be
// overwritten with the pass's own. Callers then give only the kind-specific fields.
long long pass(store::Database& db, const std::string& account, store::DateTime at,
               std::vector<ActivityEntry> done, const std::string& remark) {
    long long id = 0;
    db.transaction([&] {
        // The ID of the new execution row is what ActivityLog::append links each entry to. The
        // double-click test finds a pass's rows through this link.
        id = store::ExecLog(db).writeExecLog(account, remark, true, at).id;
        for (auto& e : done) {
            e.account = account;
            e.doneAt = at;
        }
        store::ActivityLog(db).append(id, done);
    });
    return id;
}

// Passes 1..4: shop relists two items and rates a trade, mall recommends and withdraws, shop's
// second pass relists one more, and a failed login of mall; then an idle execution of shop.
void writeHistory(const TestHome& home) {
    // IDs follow write order. Execution rows are 1 (shop), 2 (mall), 3 (shop), 4 (failed login)
    // and 5 (idle). Entries are 1 羊毛大衣, 2 =纯棉衬衫, 3 茶具, 4 保温杯, 5 茶壶 and 6 羊毛围巾, the numbering the
    // CSV export shows in its first column.
    auto db = home.openDb();
    pass(*db, "shop", store::makeDateTime(2024, 5, 1, 9),
         {ActivityEntry::relisted(1, "1001", "羊毛大衣", "3", false),
          ActivityEntry::relisted(5, "1002", "=纯棉衬衫", "999", true),
          ActivityEntry::rated("T1", "茶具", "好,很好")},
         "上架 2 件,推荐 0 件,评价 1 件");
    pass(*db, "mall", store::makeDateTime(2024, 5, 3, 9),
         {ActivityEntry::recommended("2001", "保温杯", false), ActivityEntry::withdrawn("2002", "茶壶")},
         "上架 0 件,推荐 1 件,您没有使用自动评价功能");
    pass(*db, "shop", store::makeDateTime(2024, 5, 5, 9),
         {ActivityEntry::relisted(2, "1003", "羊毛围巾", "5", false)}, "上架 1 件,推荐 0 件,评价 0 件");
    store::ExecLog log(*db);
    // Written without pass(), so it has no activity entries. Its flag is true, so the executed
    // view lists it, while row 5, flagged false, shows only in the all view.
    log.writeExecLog("mall", "登录失败！请检查您的用户名、密码或网络: timeout", true,
                     store::makeDateTime(2024, 5, 6, 8));
    log.writeExecLog("shop", "上架 0 件,推荐 0 件,评价 0 件", false, store::makeDateTime(2024, 5, 6, 9));
}

// Only the clock's address goes into the options. Each test therefore declares its clock before
// the window, so the clock is destroyed after it.
std::unique_ptr<MainWindow> startWith(const TestHome& home, const FixedClock& clock) {
    auto options = home.options();
    options.clock = &clock;
    return guitest::startWindow(options);
}

void openActivityPage(MainWindow& w) {
    // The page is picked by its object name rather than its tab index.
    // listsTheRecordWithItsFilters separately checks that it sits at tab 2.
    w.pages()->setCurrentWidget(child<QWidget>(w, "activityPage"));
}

// Reads the display text of one column for every row, in the order the grid's model returns them.
// After sorting or filtering, that is the order the user sees.
QStringList column(MainWindow& w, const char* grid, int col) {
    QAbstractItemModel* model = child<QTableView>(w, grid)->model();
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r)
        values << model->index(r, col).data().toString();
    return values;
}

QStringList titles(MainWindow& w) {
    return column(w, "activityGrid", app::ActivityModel::ColTitle);
}

// A double-click as the view receives it from a mouse: the press that makes the row current first.
void doubleClickRow(QTableView* grid, int row) {
    // Aims at the centre of column 1's cell in the given row. A row scrolled out of view would
    // give a point outside the viewport.
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// Column 0 of the execution grid is the ID ("编号"). It is converted to numbers so it compares
// against qlonglong lists.
QList<qlonglong> logIds(MainWindow& w) {
    QList<qlonglong> ids;
    for (const QString& id : column(w, "execLogGrid", 0))
        ids << id.toLongLong();
    return ids;
}

// An unreadable file gives an empty list, and a file without the byte-order mark gives one
// sentinel line. Either way QCOMPARE prints the difference instead of passing by accident. Lines
// are split on CRLF only, and the empty piece after the final CRLF is dropped: "a\r\nb\r\n" gives
// ["a", "b"].
QStringList csvLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith(QByteArray(store::kCsvByteOrderMark.data(), int(store::kCsvByteOrderMark.size()))))
        return {QStringLiteral("no byte-order mark")};
    bytes.remove(0, int(store::kCsvByteOrderMark.size()));
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The workbook as openpyxl, a reader this project did not write, reads it (tests/cli/ReadXlsx.py).
QStringList workbookLines(const QString& path) {
    // Runs the interpreter named by VENDREL_PYTHON on the script VENDREL_READ_XLSX with the
    // workbook path. On a timeout of 60 s or a non-zero exit, the reader's stderr becomes the only
    // line, so the failing comparison shows why.
    QProcess reader;
    reader.start(QStringLiteral(VENDREL_PYTHON), {QStringLiteral(VENDREL_READ_XLSX), path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return {QString::fromUtf8(reader.readAllStandardError())};
    QStringList lines = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class ActivityPageTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before every test function, so each one starts with CsvExport unattended.
    // With no path queued by setNextPath, an export click then writes nothing, which the
    // "Cancelled" step relies on.
    void init() { CsvExport::setUnattended(true); }
    void listsTheRecordWithItsFilters();
    void doubleClickOnAPassShowsItsRows();
    void exportWritesTheFilteredRows();
    void execLogAccountFilterAndSwitch();
    void execLogDeleteKeyDeletesTheSelection();
    void execLogExport();
    void exportToAWorkbook();
};

void ActivityPageTest::listsTheRecordWithItsFilters() {
    TestHome home;
    home.initDataFile();
    writeHistory(home);
    FixedClock clock;
    auto w = startWith(home, clock);
    QCOMPARE(w->pages()->tabText(2), QStringLiteral("操作明细"));
    openActivityPage(*w);

    // Newest first, by entry ID 6 down to 1.
    QCOMPARE(titles(*w), (QStringList{"羊毛围巾", "茶壶", "保温杯", "茶具", "=纯棉衬衫", "羊毛大衣"}));
    QCOMPARE(child<QLabel>(*w, "activityStatus")->text(), QStringLiteral("当前共列出 6 条记录"));
    QCOMPARE(column(*w, "activityGrid", app::ActivityModel::ColKind),
             (QStringList{"上架", "取消推荐", "推荐", "评价", "上架", "上架"}));
    QAbstractItemModel* model = child<QTableView>(*w, "activityGrid")->model();
    // Row 4 is entry 2, relisted with "999" and the flag true, so its quantity carries the note.
    // Row 0 is entry 6, written by execution 3.
    QCOMPARE(model->index(4, app::ActivityModel::ColQuantity).data().toString(),
             QStringLiteral("999 (代替无效件数)"));
    QCOMPARE(model->index(3, app::ActivityModel::ColComment).data().toString(), QStringLiteral("好,很好"));
    QCOMPARE(model->index(0, app::ActivityModel::ColPass).data().toLongLong(), 3);

    auto* accounts = child<QComboBox>(*w, "activityAccountBox");
    QCOMPARE(accounts->count(), 3); // 全部账号, mall, shop
    accounts->setCurrentIndex(accounts->findText(QStringLiteral("shop")));
    // Shop keeps the entries of executions 1 and 3; mall's 茶壶 and 保温杯 drop out.
    QCOMPARE(titles(*w), (QStringList{"羊毛围巾", "茶具", "=纯棉衬衫", "羊毛大衣"}));
    auto* kinds = child<QComboBox>(*w, "activityKindBox");
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("上架")));
    // The rating 茶具 is not a relisting and goes.
    QCOMPARE(titles(*w), (QStringList{"羊毛围巾", "=纯棉衬衫", "羊毛大衣"}));
    child<QDateEdit>(*w, "activityFromDate")->setDate(QDate(2024, 5, 1));
    child<QDateEdit>(*w, "activityUntilDate")->setDate(QDate(2024, 5, 4));
    QCOMPARE(titles(*w).size(), 3); // the dates count only once ticked
    child<QCheckBox>(*w, "activityDateBox")->setChecked(true);
    // With the range 1–4 May now applied, 羊毛围巾 (5 May) drops out, and 1 May itself counts as
    // inside.
    QCOMPARE(titles(*w), (QStringList{"=纯棉衬衫", "羊毛大衣"}));

    auto* search = child<QLineEdit>(*w, "activitySearchEdit");
    search->setText(QStringLiteral("羊毛"));
    // 羊毛 matches 羊毛大衣 and 羊毛围巾, but the date range has already removed the latter.
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(titles(*w), QStringList{"羊毛大衣"});
    // Typing alone gets there too, after a short pause.
    child<QCheckBox>(*w, "activityDateBox")->setChecked(false);
    accounts->setCurrentIndex(0);
    kinds->setCurrentIndex(0);
    // With the other filters reset, "100" occurs only in item numbers 1001, 1002 and 1003. 保温杯
    // (2001), 茶壶 (2002) and the rating 茶具 have none. QTRY_COMPARE polls until the delayed search
    // takes effect.
    search->setText(QStringLiteral("100"));
    QTRY_COMPARE(titles(*w), (QStringList{"羊毛围巾", "=纯棉衬衫", "羊毛大衣"}));
    // No message of any kind came up during the filtering.
    QVERIFY(guitest::shownTexts().isEmpty());
}

void ActivityPageTest::doubleClickOnAPassShowsItsRows() {
    TestHome home;
    home.initDataFile();
    writeHistory(home);
    FixedClock clock;
    auto w = startWith(home, clock);
    // Tab 1 is the execution log page. It opens in the executed view, which hides the idle row 5.
    w->pages()->setCurrentIndex(1);
    auto* grid = child<QTableView>(*w, "execLogGrid");
    // The executed view: 4 (failed login), 3, 2, 1.
    QCOMPARE(logIds(*w), (QList<qlonglong>{4, 3, 2, 1}));
    // Row 2 is execution 2, mall's pass, whose entries are 5 (茶壶) and 4 (保温杯), newest first.
    doubleClickRow(grid, 2);

    QCOMPARE(w->pages()->currentWidget(), child<QWidget>(*w, "activityPage"));
    QCOMPARE(titles(*w), (QStringList{"茶壶", "保温杯"}));
    QVERIFY(child<QWidget>(*w, "activityPassBar")->isVisible());
    QCOMPARE(child<QLabel>(*w, "activityPassText")->text(), QStringLiteral("执行记录 2 的操作明细"));
    // Leaving and coming back keeps the pass; "显示全部" ends it.
    w->pages()->setCurrentIndex(0);
    openActivityPage(*w);
    QCOMPARE(titles(*w).size(), 2);
    click(*w, "activityAllButton");
    // All six entries again, with no filter left from the pass.
    QCOMPARE(titles(*w).size(), 6);
    QVERIFY(!child<QWidget>(*w, "activityPassBar")->isVisible());

    // A pass that did nothing has no rows.
    w->pages()->setCurrentIndex(1);
    // The all view puts the idle row 5 on top. It was written with no entries, so the activity
    // grid comes up empty.
    click(*w, "showAllButton");
    doubleClickRow(grid, 0);
    QVERIFY(titles(*w).isEmpty());
    QCOMPARE(child<QLabel>(*w, "activityStatus")->text(), QStringLiteral("当前共列出 0 条记录"));
}

void ActivityPageTest::exportWritesTheFilteredRows() {
    TestHome home;
    home.initDataFile();
    writeHistory(home);
    FixedClock clock;
    auto w = startWith(home, clock);
    openActivityPage(*w);
    auto* accounts = child<QComboBox>(*w, "activityAccountBox");
    // Only shop's four entries are exported, so the file mirrors the filter rather than the whole
    // record.
    accounts->setCurrentIndex(accounts->findText(QStringLiteral("shop")));

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("明细.csv"));
    CsvExport::setNextPath(path);
    click(*w, "activityExportButton");
    QVERIFY(guitest::shownTexts().isEmpty());
    // Each header is followed by rows newest first. A cell starting with "=" is written with a
    // leading apostrophe ('=纯棉衬衫), and the comment containing a comma is quoted. Fields that do
    // not apply to an entry's kind stay empty, such as warehouse and item for the rating.
    QCOMPARE(
        csvLines(path),
        (QStringList{"编号,执行记录编号,时间,用户名,操作,仓库,宝贝编号,宝贝标题,件数,件数为999,交易编号,评语",
                     "6,3,2024-05-05 09:00:00,shop,上架,2,1003,羊毛围巾,5,否,,",
                     "3,1,2024-05-01 09:00:00,shop,评价,,,茶具,,,T1,\"好,很好\"",
                     "2,1,2024-05-01 09:00:00,shop,上架,5,1002,'=纯棉衬衫,999,是,,",
                     "1,1,2024-05-01 09:00:00,shop,上架,1,1001,羊毛大衣,3,否,,"}));
    QVERIFY(QDir(out.path()).entryList(QDir::Files) ==
            QStringList{QStringLiteral("明细.csv")}); // no leftovers

    // Cancelled: nothing written. A folder that is not there: the reason, and no file.
    click(*w, "activityExportButton");
    const QString nowhere = out.filePath(QStringLiteral("missing/明细.csv"));
    CsvExport::setNextPath(nowhere);
    click(*w, "activityExportButton");
    // Exactly one box: the cancelled export raised none, and the failed one raised its reason.
    QCOMPARE(MessageBox::shown().size(), std::size_t(1));
    QVERIFY(MessageBox::shown()[0].text.startsWith(QStringLiteral("导出失败：")));
    QVERIFY(!QFile::exists(nowhere));
}

void ActivityPageTest::execLogAccountFilterAndSwitch() {
    TestHome home;
    home.initDataFile();
    writeHistory(home);
    FixedClock clock;
    auto w = startWith(home, clock);
    w->pages()->setCurrentIndex(1);
    click(*w, "showAllButton");
    // The all view lists every row, the idle 5 included.
    QCOMPARE(logIds(*w), (QList<qlonglong>{5, 4, 3, 2, 1}));

    auto* box = child<QComboBox>(*w, "statsAccountBox");
    box->setCurrentIndex(box->findText(QStringLiteral("shop")));
    QCOMPARE(logIds(*w), (QList<qlonglong>{5, 3, 1})); // the view stays the all view
    QCOMPARE(child<QLabel>(*w, "execLogStatus")->text(), QStringLiteral("当前共列出 3 条记录"));
    QCOMPARE(child<QLabel>(*w, "statsTotal")->text(),
             QStringLiteral("近 30 天：上架 3 件，推荐 0 件，评价 1 件"));

    child<QCheckBox>(*w, "activeOnlyBox")->setChecked(true);
    // Of shop's rows, 5 did nothing, so only 3 and 1 remain.
    QCOMPARE(logIds(*w), (QList<qlonglong>{3, 1}));
    box->setCurrentIndex(0);
    // Across accounts, 2 joins; row 4 is hidden despite its true flag, being a failed login.
    QCOMPARE(logIds(*w), (QList<qlonglong>{3, 2, 1})); // the failed login and the idle row hidden

    // A row the pass appends joins the list only when the filter keeps it.
    auto worker = home.openDb();
    store::ExecLog log(*worker);
    // Row 6 is a failed login and stays hidden under "只看有操作的"; row 7 relisted one item and is
    // shown.
    w->execLogPage()->appendExecLogRow(
        log.writeExecLog("mall", "登录失败！请检查您的用户名、密码或网络: x", true, clock.now()));
    w->execLogPage()->appendExecLogRow(
        log.writeExecLog("mall", "上架 1 件,推荐 0 件,评价 0 件", true, clock.now()));
    QCOMPARE(logIds(*w), (QList<qlonglong>{7, 3, 2, 1})); // on top of the newest-first list
    box->setCurrentIndex(box->findText(QStringLiteral("shop")));
    // Row 8 belongs to mall, so the shop filter keeps it out of the list.
    w->execLogPage()->appendExecLogRow(
        log.writeExecLog("mall", "上架 2 件,推荐 0 件,评价 0 件", true, clock.now()));
    QCOMPARE(logIds(*w), (QList<qlonglong>{3, 1}));
}

void ActivityPageTest::execLogDeleteKeyDeletesTheSelection() {
    TestHome home;
    home.initDataFile();
    writeHistory(home);
    FixedClock clock;
    auto w = startWith(home, clock);
    w->pages()->setCurrentIndex(1);
    auto* grid = child<QTableView>(*w, "execLogGrid");
    // Rows 0 and 2 of the executed view are IDs 4 and 2, selected together as whole rows.
    grid->selectRow(0);
    grid->selectionModel()->select(grid->model()->index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->setFocus();

    QTest::keyClick(grid, Qt::Key_Delete); // No is the default answer
    QCOMPARE(guitest::shownTexts(), QStringList{QStringLiteral("您确定您要删除选中的记录吗？")});
    QCOMPARE(MessageBox::shown().back().defaultButton, QMessageBox::No);
    QCOMPARE(logIds(*w), (QList<qlonglong>{4, 3, 2, 1}));

    MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::keyClick(grid, Qt::Key_Delete);
    // IDs 4 and 2 are gone. The database keeps 1, 3 and the idle 5, which this view hides: three
    // rows.
    QCOMPARE(logIds(*w), (QList<qlonglong>{3, 1}));
    QCOMPARE(home.openDb()->query("SELECT ID FROM ExcLog ORDER BY ID").size(), std::size_t(3));
    // The record of the deleted pass stays: what was done to the shop was done.
    openActivityPage(*w);
    // Entries 4 and 5 belonged to the deleted execution 2 and are still listed.
    QCOMPARE(titles(*w).size(), 6);
}

void ActivityPageTest::execLogExport() {
    TestHome home;
    home.initDataFile();
    writeHistory(home);
    FixedClock clock;
    auto w = startWith(home, clock);
    w->pages()->setCurrentIndex(1);
    child<QCheckBox>(*w, "activeOnlyBox")->setChecked(true);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("log.csv"));
    CsvExport::setNextPath(path);
    click(*w, "execLogExportButton");
    // "只看有操作的" leaves rows 3, 2 and 1. Every remark contains commas and is therefore quoted.
    QCOMPARE(
        csvLines(path),
        (QStringList{"编号,时间,用户名,事件", "3,2024-05-05 09:00:00,shop,\"上架 1 件,推荐 0 件,评价 0 件\"",
                     "2,2024-05-03 09:00:00,mall,\"上架 0 件,推荐 1 件,您没有使用自动评价功能\"",
                     "1,2024-05-01 09:00:00,shop,\"上架 2 件,推荐 0 件,评价 1 件\""}));
}

// A name ending in ".xlsx" is written as a workbook with typed cells, the filter applied; ".csv"
// stays CSV (the cases above).
void ActivityPageTest::exportToAWorkbook() {
    TestHome home;
    home.initDataFile();
    writeHistory(home);
    FixedClock clock;
    auto w = startWith(home, clock);
    openActivityPage(*w);
    auto* accounts = child<QComboBox>(*w, "activityAccountBox");
    accounts->setCurrentIndex(accounts->findText(QStringLiteral("shop")));
    QTemporaryDir out;
    // The upper-case ".XLSX" still gives a workbook, so the extension is matched without regard to
    // case.
    const QString path = out.filePath(QStringLiteral("明细.XLSX"));
    CsvExport::setNextPath(path);
    click(*w, "activityExportButton");
    QVERIFY(guitest::shownTexts().isEmpty());
    const QStringList lines = workbookLines(path);
    QCOMPARE(lines.mid(0, 4), (QStringList{"sheet 操作明细", "freeze A2", "filter A1:L5", "bold True"}));
    // Numbers are typed int, times datetime and blanks none. Item numbers stay str, and =纯棉衬衫 is
    // stored as plain text without the apostrophe the CSV adds.
    QCOMPARE(
        lines.mid(5),
        (QStringList{"int:6\tint:3\tdatetime:2024-05-05 09:00:00\tstr:shop\tstr:上架\tint:2\tstr:1003"
                     "\tstr:羊毛围巾\tint:5\tstr:否\tnone:\tnone:",
                     "int:3\tint:1\tdatetime:2024-05-01 09:00:00\tstr:shop\tstr:评价\tnone:\tnone:\tstr:茶具"
                     "\tnone:\tnone:\tstr:T1\tstr:好,很好",
                     "int:2\tint:1\tdatetime:2024-05-01 09:00:00\tstr:shop\tstr:上架\tint:5\tstr:1002"
                     "\tstr:=纯棉衬衫\tint:999\tstr:是\tnone:\tnone:",
                     "int:1\tint:1\tdatetime:2024-05-01 09:00:00\tstr:shop\tstr:上架\tint:1\tstr:1001"
                     "\tstr:羊毛大衣\tint:3\tstr:否\tnone:\tnone:"}));
    // Only the workbook is left in the folder: nothing temporary stays behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("明细.XLSX")});

    w->pages()->setCurrentIndex(1);
    child<QCheckBox>(*w, "activeOnlyBox")->setChecked(true);
    const QString logPath = out.filePath(QStringLiteral("log.xlsx"));
    CsvExport::setNextPath(logPath);
    click(*w, "execLogExportButton");
    // mid(4) keeps the header row this time. The rows are the active-only 3, 2 and 1, with remarks
    // as plain strings.
    QCOMPARE(
        workbookLines(logPath).mid(4),
        (QStringList{
            "str:编号\tstr:时间\tstr:用户名\tstr:事件",
            "int:3\tdatetime:2024-05-05 09:00:00\tstr:shop\tstr:上架 1 件,推荐 0 件,评价 0 件",
            "int:2\tdatetime:2024-05-03 09:00:00\tstr:mall\tstr:上架 0 件,推荐 1 件,您没有使用自动评价功能",
            "int:1\tdatetime:2024-05-01 09:00:00\tstr:shop\tstr:上架 2 件,推荐 0 件,评价 1 件"}));

    const QString nowhere = out.filePath(QStringLiteral("missing/明细.xlsx"));
    CsvExport::setNextPath(nowhere);
    openActivityPage(*w);
    click(*w, "activityExportButton");
    // Earlier boxes may be recorded, so the check is on the last one shown.
    QVERIFY(!MessageBox::shown().empty());
    QVERIFY(MessageBox::shown().back().text.startsWith(QStringLiteral("导出失败：cannot write ")));
    QVERIFY(!QFile::exists(nowhere));
}

QTEST_MAIN(ActivityPageTest)
#include "ActivityPageTest.moc"
