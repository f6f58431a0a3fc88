// The window's start-up, run log, notices, tray menu, closing, start with the system and update check.
#include "AutoRun.h"
#include "Convert.h"
#include "GuiTestSupport.h"
#include "MessageBox.h"
#include "QtTranslations.h"
#include "RunControl.h"
#include "UpdateCheck.h"

#include "base/Version.h"

#include "store/Accounts.h"
#include "store/Autostart.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/Home.h"
#include "store/HomeLock.h"
#include "store/Settings.h"
#include "store/SystemClock.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

using namespace vendrel;
using app::MainWindow;
using app::MessageBox;
using guitest::TestHome;

namespace {

// Matches the time stamp the run log puts before each added line: month-day, a blank,
// hours:minutes:seconds, then two blanks, anchored at the line's start. For "11-15 08:05:09
// first" it matches the first 16 characters, and 5 + 1 + 8 + 2 = 16.
const QRegularExpression kStamp(QStringLiteral("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  "));

QByteArray numberedLines(int count) {
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "old line " + QByteArray::number(i) + "\r\n";
    return bytes;
}

// The text after the time stamp, after checking that the stamp is there.
QString unstamped(const QString& line) {
    // The match is anchored, so a stamp that sits anywhere but at the line's start does not count.
    const auto match = kStamp.match(line);
    // On a match, mid drops exactly the captured stamp, 16 characters. Without one, the marker in
    // front keeps a QCOMPARE against the bare text from passing and shows the whole line in the
    // failure.
    return match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("<no stamp> ") + line;
}

// Finds a tray menu item by object name. findChild searches the menu's QObject children; when that
// finds nothing, the loop over actions() also covers items the menu shows but does not own. It
// returns null when neither search finds the name.
QAction* menuAction(MainWindow& w, const char* name) {
    // notifier() and its menu() are the window's own; the same menu is the tray icon's context
    // menu (checked in trayMenuHasItsItemsInOrder).
    auto* action = w.notifier()->menu()->findChild<QAction*>(QString::fromLatin1(name));
    if (!action) {
        for (QAction* a : w.notifier()->menu()->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
    }
    return action;
}

// A home of its own beside the test's, with the delivered data file and one account.
void makeHomeWithAccount(const QString& home) {
    // QVERIFY and QCOMPARE in a void helper return from the helper on failure; QtTest records the
    // failure against the test that called it.
    QVERIFY(QDir().mkpath(home));
    // The same key string goes to the init and the open, so the open must succeed with the key the
    // file was made with; both calls take std::string paths.
    QVERIFY(store::initDataFile(home.toStdString(), "mirrowfenbak"));
    auto opened = store::openDataFile(home.toStdString(), "mirrowfenbak");
    // The database must be there before Accounts is built on it.
    QVERIFY(opened.db);
    // Added is the only outcome accepted, so the home starts with exactly the one account "shop",
    // stamped with the clock's current time.
    QCOMPARE(store::Accounts(*opened.db).add("shop", "pw", store::SystemClock::instance().now()),
             store::AddOutcome::Added);
}

// A minimal autostart entry; tests find "\nExec=<command>\n" in such text, which holds because
// Exec is followed by a newline. A value with its own newline adds a further line to the entry
// (see the "hidden entry" row).
QString desktopEntry(const QString& exec) {
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Vendrel\nExec=%1\n").arg(exec);
}

// Takes the place of the desktop's file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open, in the order received.
    QList<QUrl> urls;
public slots:
    // setUrlHandler calls this member by its name "open", so it has to be a slot with a QUrl
    // argument.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// QtTest runs each private slot as a test function; a slot ending in _data fills the rows that the
// slot of the same name without the suffix then runs once per row.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startupShowsCaptionPagesAndLoadedRunLog();
    void startupWithoutDataFileReportsAndGoesOn();
    void wrongKeyPointsAtTheKey();
    void firstStartInAnEmptyHomeBeginsEmpty();
    void runLogEmptiesAfterFiveThousandLines();
    void sixThousandLineFileKeepsOnlyTheStartLine();
    void runLogFileWithInvalidBytesLoads();
    void closeQuestionAnswers_data();
    void closeQuestionAnswers();
    void quitPathsNeverAsk_data();
    void quitPathsNeverAsk();
    void trayMenuHasItsItemsInOrder();
    void trayMenuOpenAndMinimise_data();
    void trayMenuOpenAndMinimise();
    void lastNoticeFallback();
    void showTipReplacesShownNotice();
    void showTipCutsAtCharacterBoundary_data();
    void showTipCutsAtCharacterBoundary();
    void autoRunAtStartup_data();
    void autoRunAtStartup();
    void autoRunFollowsSaveForMovedProgram();
    void autoRunEntryNamesTheHome_data();
    void autoRunEntryNamesTheHome();
    void autoRunEntriesOfTwoHomes_data();
    void autoRunEntriesOfTwoHomes();
    void secondHomeStartsWhileFirstHasItsEntry();
    void firstAccountWritesTheHeldBackEntry();
    void localPagesLoadWhenSelected();
    void oneWordForAccount();
    void updateCheck_data();
    void updateCheck();
    void programSavesRunLogOnStopSignal();
    void trayRunItems();
    void noticeCoversNoControl();
    void noticeWithoutTrayKeepsThePageHeight_data();
    void noticeWithoutTrayKeepsThePageHeight();
    void trayClickShowsAndHides();
    void aboutPageOpensTheHome();
    void secondStartBringsTheWindowForward();
    void windowGrowsAndScrollsWhenLow();
    void runLogOpensAtItsNewestLine();
    void runLogWrapsLongLines();
    void windowFitsSixAccountsAndLongNames();
    void runButtonsStayInViewOnASmallScreen();
    void ctrlTabTurnsPagesFromAnyControl_data();
    void ctrlTabTurnsPagesFromAnyControl();
    void everyButtonHasItsKey();
    void shortBoxKeepsItsTitleWhole();
    void standardButtonsSpeakChinese();
    void fileDialogSpeaksChinese();
    void programStopsOnSettingsFileThatDoesNotRead();
    void startupNamesSettingsGivenUpForTheirDefault();
};

void MainWindowTest::startupShowsCaptionPagesAndLoadedRunLog() {
    // TestHome and the guitest helpers come from GuiTestSupport.h; the data file is made in the
    // home before the window starts.
    TestHome home;
    home.initDataFile();
    // Two stamped lines the window must load as they are; it adds its own start line after them,
    // giving the three lines checked below.
    home.writeFile(QStringLiteral("RunLog.txt"), "11-15 08:05:09  first\r\n11-15 08:05:10  second\r\n");
    // The Log folder is absent before start, so the check after start shows the window made it.
    QVERIFY(!QDir(home.file(QStringLiteral("Log"))).exists());
    auto w = guitest::startWindow(home.options());

    // The caption is the program name, "v" and VersionText; the application's display name takes
    // the same text.
    const QString caption = QStringLiteral("Vendrel v") + QString::fromLatin1(VersionText);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(QGuiApplication::applicationDisplayName(), caption);
    // At least the first size, taller where the settings form needs it and the screen has the room.
    QCOMPARE(w->width(), 526);
    QVERIFY(w->height() >= 587);
    // It may grow, and shrink down to what its content needs.
    QVERIFY(w->minimumSize().width() < 526 && w->minimumSize().height() < 587);
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(QDir(home.file(QStringLiteral("Log"))).exists());

    // Seven pages in tab order; indices 4, 5 and 6 are the about, help and upgrade pages that
    // localPagesLoadWhenSelected and updateCheck address by index.
    const QStringList captions = {QStringLiteral("用户设置"), QStringLiteral("执行记录"),
                                  QStringLiteral("操作明细"), QStringLiteral("运行日志"),
                                  QStringLiteral("关于作者"), QStringLiteral("使用说明"),
                                  QStringLiteral("软件升级")};
    QCOMPARE(w->pages()->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(w->pages()->tabText(i), captions[i]);
    // The first page is current at start.
    QCOMPARE(w->pages()->currentIndex(), 0);

    // Loaded lines keep their stamps verbatim; only the new start line needs unstamped, since its
    // stamp is the current time.
    const QStringList lines = w->runLog()->lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("11-15 08:05:09  first"));
    QCOMPARE(lines[1], QStringLiteral("11-15 08:05:10  second"));
    QCOMPARE(unstamped(lines[2]), QStringLiteral("程序启动..."));
    // A normal start shows no message box.
    QVERIFY(guitest::shownTexts().isEmpty());
}

void MainWindowTest::startupWithoutDataFileReportsAndGoesOn() {
    TestHome home;
    // A home that does not exist yet: the Log folder is made with its missing parents.
    auto options = home.options();
    // Two folder levels below the test's home that do not exist, so there is no data file to open.
    options.home = (home.home() + QStringLiteral("/not/yet")).toStdString();
    auto w = guitest::startWindow(options);

    // MessageBox records each box it would show; shown() returns that record.
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    // Exactly one box, and it has no icon.
    QCOMPARE(shown[0].icon, MessageBox::Icon::None);
    QCOMPARE(shown[0].title, QStringLiteral("提示"));
    // The first words as users know them, then what it means and what to do, in Chinese; the engine's
    // own text behind 详情 and in the run log.
    const QString expectedStart =
        QStringLiteral("找不到数据文件： \"") + home.home() + QStringLiteral("/not/yet/vdDatae4.mdb\"\n\n");
    QVERIFY2(shown[0].text.startsWith(expectedStart), qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.contains(QStringLiteral("vendrel-cli init")), qPrintable(shown[0].text));
    QCOMPARE(shown[0].details, QStringLiteral("unable to open database file"));
    QVERIFY(!shown[0].text.contains(shown[0].details));
    // The run log line after the start line joins the box's first line without its trailing "\n\n"
    // (chopped(2)), one blank and the engine's text, e.g. the quoted path followed by " unable to
    // open database file".
    QCOMPARE(unstamped(w->runLog()->lines().value(1)),
             expectedStart.chopped(2) + QLatin1Char(' ') + shown[0].details);
    // The Log folder is made even though its parents were missing.
    QVERIFY(QDir(home.home() + QStringLiteral("/not/yet/Log")).exists());
    // Start goes on after the box: the window is shown with no accounts.
    QVERIFY(w->isVisible());
    // Without a database there is nothing to list.
    QVERIFY(!w->settingsPage()->hasAccounts());
    QCOMPARE(unstamped(w->runLog()->lines().value(0)), QStringLiteral("程序启动..."));
    // No data file, nothing delivered: the empty list does not invite adding an account.
    QVERIFY(!w->findChild<QLabel*>(QStringLiteral("emptyHint"))->isVisible());
}

// A data file that is there but does not open with the key: the box does not say it is missing
// only; it points at the key in the settings file, and 开始运行 does not pretend no account was added.
void MainWindowTest::wrongKeyPointsAtTheKey() {
    TestHome home;
    home.initDataFile();
    // AutoRun=0 keeps the run from starting by itself; DatabasePassword holds a key the data file
    // does not open with.
    home.writeFile(QStringLiteral("vendrel_Config.ini"),
                   "[Config]\nAutoRun=0\nDatabasePassword=not-the-key\n");
    auto w = guitest::startWindow(home.options());
    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    const QString text = shown[0].text;
    // The box names the data file in the home, since the file is there.
    QVERIFY2(text.startsWith(QStringLiteral("找不到数据文件： \"") + home.file(QStringLiteral("vdData.mdb"))),
             qPrintable(text));
    // Each piece must be in the text: the reason, the settings file's name, the section and key to
    // look at, and the word for backup.
    for (const QString& part :
         {QStringLiteral("密钥不对，或文件已损坏"), QStringLiteral("vendrel_Config.ini"),
          QStringLiteral("[Config] DatabasePassword"), QStringLiteral("备份")})
        QVERIFY2(text.contains(part), qPrintable(text));
    // The engine's own English text goes only to the details, never into the main text.
    QCOMPARE(shown[0].details, QStringLiteral("file is encrypted or is not a database"));
    QVERIFY(!text.contains(QStringLiteral("encrypted")));

    // Clears the record; shown is a reference to it, so the count below sees only boxes from the
    // click.
    MessageBox::clearShown();
    guitest::click(*w, "startButton");
    // The start button shows one box, naming the key again, and the run timer stays off.
    QCOMPARE(shown.size(), std::size_t(1));
    QVERIFY2(shown[0].text.contains(QStringLiteral("密钥不对")), qPrintable(shown[0].text));
    QVERIFY(!w->runControl()->timer()->isActive());
}

void MainWindowTest::firstStartInAnEmptyHomeBeginsEmpty() {
    TestHome home;
    // A delivered folder outside the home, made here with an empty data file; deliveredFolder
    // points at it.
    const QString delivered = QDir::cleanPath(home.home() + QStringLiteral("/../share/vendrel"));
    QVERIFY(store::initDataFile(delivered.toStdString(), "mirrowfenbak"));
    const QString fresh = home.home() + QStringLiteral("/data/vendrel");
    auto options = home.options();
    options.home = fresh.toStdString();
    // The PerUser source is what the about page explains below.
    options.homeSource = store::Home::Source::PerUser;
    options.deliveredFolder = delivered.toStdString();
    {
        auto w = guitest::startWindow(options);
        // On failure, all shown texts joined with '|' go into the message.
        QVERIFY2(guitest::shownTexts().isEmpty(), qPrintable(guitest::shownTexts().join(QLatin1Char('|'))));
        // The copied data file opens, but it holds no accounts.
        QVERIFY(w->session().database());
        QVERIFY(!w->settingsPage()->hasAccounts());
        // With a database and no account, the empty list's hint is shown, unlike the case with no
        // data file at all.
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("emptyHint"))->isVisible());
        const QStringList lines = w->runLog()->lines();
        // The start line, then the note of the first-start copy naming both the delivered file and
        // the new home's file.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(unstamped(lines[0]), QStringLiteral("程序启动..."));
        QCOMPARE(unstamped(lines[1]),
                 QStringLiteral("首次启动：已把空的数据文件 %1/vdData.mdb 复制为 %2/vdData.mdb")
                     .arg(delivered, fresh));
        // Masks three bits: the new home grants neither group read nor read or execute to others,
        // so the masked result equals empty permissions.
        QCOMPARE(QFileInfo(fresh).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFileDevice::Permissions());
        // The about page names the home in use and why.
        const QString homeText = w->findChild<QLabel*>(QStringLiteral("homeText"))->text();
        QVERIFY2(homeText.contains(fresh) && homeText.contains(QStringLiteral("本用户的数据文件夹")),
                 qPrintable(homeText));
        // The first window ends inside the block before the second start on the same home.
        w->quitProgram();
    }
    // The next start finds the copy: nothing is copied again.
    auto again = guitest::startWindow(options);
    QVERIFY(guitest::shownTexts().isEmpty());
    // The last line is just the start line; no copy note this time.
    QVERIFY(!again->runLog()->lines().last().contains(QStringLiteral("首次启动")));
    QCOMPARE(unstamped(again->runLog()->lines().last()), QStringLiteral("程序启动..."));
}

void MainWindowTest::runLogEmptiesAfterFiveThousandLines() {
    TestHome home;
    home.initDataFile();
    // 4999 lines are under the limit, so all load; the start line makes 5000.
    home.writeFile(QStringLiteral("RunLog.txt"), numberedLines(4999));
    auto w = guitest::startWindow(home.options());
    QCOMPARE(w->runLog()->lines().size(), 5000); // 4999 loaded + "程序启动..."

    // At 5000 lines an add is kept, making 5001: nothing is dropped from the front.
    w->runLog()->add(QStringLiteral("five thousand and one"));
    QCOMPARE(w->runLog()->lines().size(), 5001);
    QCOMPARE(w->runLog()->lines().first(), QStringLiteral("old line 1"));

    // At 5001 lines the next add empties the log and keeps only the new line, so the log clears
    // once it holds more than 5000 lines before an add.
    w->runLog()->add(QStringLiteral("after the limit"));
    const QStringList lines = w->runLog()->lines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(unstamped(lines[0]), QStringLiteral("after the limit"));

    // A text with CR LF makes more than one line; a trailing CR LF leaves an empty one.
    w->runLog()->add(QStringLiteral("shop 检查完毕.\r\n"));
    const QStringList more = w->runLog()->lines();
    QCOMPARE(more.size(), 3);
    QCOMPARE(unstamped(more[1]), QStringLiteral("shop 检查完毕."));
    QCOMPARE(more[2], QString());
}

void MainWindowTest::sixThousandLineFileKeepsOnlyTheStartLine() {
    TestHome home;
    home.initDataFile();
    // 6000 lines exceed the limit at load, so none of them are kept.
    home.writeFile(QStringLiteral("RunLog.txt"), numberedLines(6000));
    auto w = guitest::startWindow(home.options());

    QStringList lines = w->runLog()->lines();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(unstamped(lines[0]), QStringLiteral("程序启动..."));

    // Quitting saves the log: the start line and the close line, each ending in CR LF.
    w->quitProgram();
    const QByteArray saved = home.readFile(QStringLiteral("RunLog.txt"));
    QVERIFY(saved.endsWith("\r\n"));
    // SkipEmptyParts drops the empty piece after the final CR LF.
    const QStringList savedLines = QString::fromUtf8(saved).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(savedLines.size(), 2);
    QCOMPARE(unstamped(savedLines[0]), QStringLiteral("程序启动..."));
    QCOMPARE(unstamped(savedLines[1]), QStringLiteral("程序关闭..."));
    // No blank lines, and every LF comes as part of a CR LF.
    QVERIFY(!saved.contains("\n\n") && saved.count('\n') == saved.count("\r\n"));
}

void MainWindowTest::runLogFileWithInvalidBytesLoads() {
    TestHome home;
    home.initDataFile();
    // A valid line, a line with bytes that are not UTF-8, and a last line cut short without CR LF.
    home.writeFile(QStringLiteral("RunLog.txt"), "good \xE4\xB8\xAD\r\nbad \xFF\xFE end\r\ncut \xE4\xB8");
    auto w = guitest::startWindow(home.options());
    const QStringList lines = w->runLog()->lines();
    // Three lines from the file plus the start line.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("good 中"));
    // Each invalid byte becomes U+FFFD; the rest of the line stays.
    QCOMPARE(lines[1], QStringLiteral("bad \uFFFD\uFFFD end"));
    // Only the start of the cut line is checked, leaving open how many replacement characters the
    // cut sequence yields.
    QVERIFY(lines[2].startsWith(QStringLiteral("cut \uFFFD")));
}

void MainWindowTest::closeQuestionAnswers_data() {
    // The box's answer, as a QMessageBox::StandardButton value.
    QTest::addColumn<int>("answer");
    // Whether the window has a tray to go to.
    QTest::addColumn<bool>("tray");
    // Whether close() accepts the close.
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("visibleAfter");
    QTest::addColumn<bool>("minimisedAfter");
    // Yes ends the program; No hides to the tray, or minimises when there is no tray; Cancel
    // leaves the window as it was.
    QTest::newRow("yes exits") << int(QMessageBox::Yes) << true << true << false << false;
    QTest::newRow("no goes to the tray") << int(QMessageBox::No) << true << false << false << false;
    QTest::newRow("no without tray minimises") << int(QMessageBox::No) << false << false << true << true;
    QTest::newRow("cancel stays") << int(QMessageBox::Cancel) << true << false << true << false;
}

void MainWindowTest::closeQuestionAnswers() {
    QFETCH(int, answer);
    QFETCH(bool, tray);
    QFETCH(bool, closes);
    QFETCH(bool, visibleAfter);
    QFETCH(bool, minimisedAfter);
    TestHome home;
    home.initDataFile();
    // options(tray) sets whether the window may use a tray icon.
    auto w = guitest::startWindow(home.options(tray));
    // Counts the window's closed signal, sent once for each accepted close.
    QSignalSpy closed(w.get(), &MainWindow::closed);

    // The next box returns this answer at once instead of waiting for a user.
    MessageBox::setNextAnswer(static_cast<QMessageBox::StandardButton>(answer));
    // close() returns whether the close event was accepted.
    QCOMPARE(w->close(), closes);

    const auto& shown = MessageBox::shown();
    QCOMPARE(shown.size(), std::size_t(1));
    QCOMPARE(shown[0].title, QStringLiteral("提示"));
    QCOMPARE(shown[0].icon, MessageBox::Icon::Question);
    QCOMPARE(shown[0].text, QStringLiteral("您确定您要退出本软件吗？\n按[是]退出本软件，按[否]最小化软件"));
    QCOMPARE(shown[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(shown[0].defaultButton, QMessageBox::No); // Enter alone keeps the program
    QCOMPARE(closed.count(), closes ? 1 : 0);
    // Lets posted events such as hiding and minimising run before the state checks.
    QTest::qWait(10);
    if (!closes) {
        QCOMPARE(w->isVisible(), visibleAfter);
        QCOMPARE(w->isMinimized(), minimisedAfter);
    }
    // Only an accepted close writes the close line to the saved run log.
    const QByteArray saved = home.readFile(QStringLiteral("RunLog.txt"));
    QCOMPARE(saved.contains("程序关闭..."), closes);
}

void MainWindowTest::quitPathsNeverAsk_data() {
    QTest::addColumn<bool>("fromTray");
    QTest::newRow("button 退出程序") << false;
    QTest::newRow("tray menu 退出") << true;
}

void MainWindowTest::quitPathsNeverAsk() {
    QFETCH(bool, fromTray);
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options(true));
    QSignalSpy closed(w.get(), &MainWindow::closed);
    if (fromTray) {
        // The tray path starts with the window hidden in the tray, as a user would reach the tray
        // menu.
        w->minimiseToTray();
        menuAction(*w, "quitAction")->trigger();
    } else {
        // "&X" makes Alt+X the button's key.
        QCOMPARE(guitest::child<QPushButton>(*w, "quitButton")->text(), QStringLiteral("退出程序(&X)"));
        guitest::click(*w, "quitButton");
    }
    QCOMPARE(closed.count(), 1);
    // Neither quit path asks the close question.
    QVERIFY(MessageBox::shown().empty());
    QVERIFY(!w->isVisible());
    const QStringList saved = QString::fromUtf8(home.readFile(QStringLiteral("RunLog.txt")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // value() returns an empty string on an empty list instead of asserting, so an empty file
    // fails the comparison.
    QCOMPARE(unstamped(saved.value(saved.size() - 1)), QStringLiteral("程序关闭..."));
}

void MainWindowTest::trayMenuHasItsItemsInOrder() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    const QList<QAction*> actions = w->notifier()->menu()->actions();
    // Object names for the eight menu entries in order, two of them separators.
    const char* const names[] = {"openAction",  "minimiseAction", "lastNoticeAction",  "trayRunSeparator",
                                 "startAction", "runOnceAction",  "trayMenuSeparator", "quitAction"};
    const QStringList texts = {QStringLiteral("打开"),
                               QStringLiteral("最小化到托盘"),
                               QStringLiteral("显示上次提示"),
                               QString(),
                               QStringLiteral("开始运行"),
                               QStringLiteral("执行一次"),
                               QString(),
                               QStringLiteral("退出")};
    QCOMPARE(actions.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(actions[i]->objectName(), QString::fromLatin1(names[i]));
        // An entry is a separator exactly where the expected text is empty.
        QCOMPARE(actions[i]->isSeparator(), texts[i].isEmpty());
        if (!texts[i].isEmpty())
            QCOMPARE(actions[i]->text(), texts[i]);
    }
    // The tray icon uses this menu, and its tooltip is the window caption.
    QCOMPARE(w->notifier()->icon()->contextMenu(), w->notifier()->menu());
    QCOMPARE(w->notifier()->icon()->toolTip(),
             QStringLiteral("Vendrel v") + QString::fromLatin1(VersionText));
}

void MainWindowTest::trayMenuOpenAndMinimise_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void MainWindowTest::trayMenuOpenAndMinimise() {
    QFETCH(bool, tray);
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options(tray));

    // Minimising goes to the tray only when there is one.
    menuAction(*w, "minimiseAction")->trigger();
    if (tray) {
        QVERIFY(!w->isVisible()); // off the taskbar, in the tray
    } else {
        QVERIFY(w->isVisible()); // a hidden window could not be brought back without a tray
        QVERIFY(w->isMinimized());
    }
    // Open brings the window back in both cases, neither hidden nor minimised.
    menuAction(*w, "openAction")->trigger();
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
}

void MainWindowTest::lastNoticeFallback() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    // No notice has been shown in this home yet.
    QCOMPARE(w->notifier()->lastTitle(), QString());

    // With no last notice, a fallback title and text are shown.
    menuAction(*w, "lastNoticeAction")->trigger();
    QVERIFY(w->notifier()->noticeShowing());
    QCOMPARE(w->notifier()->shownTitle(), QStringLiteral("未有记录"));
    QCOMPARE(w->notifier()->shownText(), QStringLiteral("未有记录哦"));
    // Without a tray the notice stays at least 8 seconds; in the tray the 5 seconds hold (below).
    QCOMPARE(w->findChild<QTimer*>(QStringLiteral("tipTimer"))->interval(), 8000);
    // Without a tray the notice shows inside the window.
    QVERIFY(w->findChild<QWidget*>(QStringLiteral("tipPanel"))->isVisible());
    // The panel's title label holds the notice's title.
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("tipTitle"))->text(), QStringLiteral("未有记录"));

    // A notice whose text is only blanks counts as none; a real one is shown again as it was.
    w->notifier()->showNotice(QStringLiteral("shop"), QStringLiteral("  "), 4000);
    menuAction(*w, "lastNoticeAction")->trigger();
    QCOMPARE(w->notifier()->shownText(), QStringLiteral("未有记录哦"));
    // A real notice becomes the last notice and shows again with its own title and text.
    w->notifier()->showNotice(QStringLiteral("shop"), QStringLiteral("上架 1 件"), 4000);
    menuAction(*w, "lastNoticeAction")->trigger();
    QCOMPARE(w->notifier()->shownTitle(), QStringLiteral("shop"));
    QCOMPARE(w->notifier()->shownText(), QStringLiteral("上架 1 件"));

    // A click on the notice takes it down before its time.
    QTest::mouseClick(w->findChild<QWidget*>(QStringLiteral("tipPanel")), Qt::LeftButton);
    QVERIFY(!w->notifier()->noticeShowing());
    QVERIFY(!w->findChild<QWidget*>(QStringLiteral("tipPanel"))->isVisible());

    // The last notice outlives a restart, its lines as they were.
    const QString lines = QStringLiteral("上架 2 件\r\n推荐 0 件\r\n评价 1 件");
    w->notifier()->showNotice(QStringLiteral("亲爱的 shop"), lines, 4000);
    // Ending the window before the next start on the same home; the last notice is read back from
    // what the first window kept.
    w.reset();
    w = guitest::startWindow(home.options());
    QCOMPARE(w->notifier()->lastTitle(), QStringLiteral("亲爱的 shop"));
    QCOMPARE(w->notifier()->lastText(), lines);
    // The restored notice is kept, not shown, at start.
    QVERIFY(!w->notifier()->noticeShowing());
    menuAction(*w, "lastNoticeAction")->trigger();
    QCOMPARE(w->notifier()->shownTitle(), QStringLiteral("亲爱的 shop"));
}

void MainWindowTest::showTipReplacesShownNotice() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options(true));
    // A minute's hide time, replaced at once by a 50 ms one.
    w->notifier()->showNotice(QStringLiteral("first"), QStringLiteral("one"), 60000);
    QVERIFY(w->notifier()->noticeShowing());
    w->notifier()->showNotice(QStringLiteral("second"), QStringLiteral("two"), 50);
    QCOMPARE(w->notifier()->shownTitle(), QStringLiteral("second"));
    // The last notice follows the newest call.
    QCOMPARE(w->notifier()->lastTitle(), QStringLiteral("second"));
    // The second notice's hide time governs: it goes after 50 ms, not after the first one's minute.
    QTRY_VERIFY_WITH_TIMEOUT(!w->notifier()->noticeShowing(), 2000);
    QCOMPARE(w->notifier()->lastText(), QStringLiteral("two"));
    // Shown again from the tray, the notice gets the 5-second hide time, not the 50 ms it first
    // had.
    w->notifier()->showLastNotice();
    QCOMPARE(w->findChild<QTimer*>(QStringLiteral("tipTimer"))->interval(), 5000);

    // Without a tray the panel's text is replaced the same way.
    auto panelWindow = guitest::startWindow(home.options(false));
    panelWindow->notifier()->showNotice(QStringLiteral("first"), QStringLiteral("one"), 60000);
    panelWindow->notifier()->showNotice(QStringLiteral("second"), QStringLiteral("two"), 50);
    // The panel's title and text labels take the newest notice.
    QCOMPARE(panelWindow->findChild<QLabel*>(QStringLiteral("tipTitle"))->text(), QStringLiteral("second"));
    QCOMPARE(panelWindow->findChild<QLabel*>(QStringLiteral("tipText"))->text(), QStringLiteral("two"));
}

void MainWindowTest::showTipCutsAtCharacterBoundary_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownText");
    // The rows fit a measure in which each ASCII character counts 1 and each of these Chinese
    // characters counts 2, with at most 63 for the title and 255 for the text.
    const QString a63(63, QLatin1Char('a'));
    const QString zh40 = QString(40, QChar(0x4E2D));   // 中
    const QString zh200 = QString(200, QChar(0x6587)); // 文
    // 63 and 255 ASCII characters fit unchanged.
    QTest::newRow("fits exactly") << a63 << QString(255, QLatin1Char('b')) << a63
                                  << QString(255, QLatin1Char('b'));
    // One more title character and 45 more text characters are cut back to 63 and 255.
    QTest::newRow("ascii over") << a63 + QLatin1Char('x') << QString(300, QLatin1Char('b')) << a63
                                << QString(255, QLatin1Char('b'));
    // 31 characters count 62 and 127 count 254; one more of either would count 64 or 256, over the
    // limit.
    QTest::newRow("chinese, even bytes") << zh40 << zh200 << zh40.left(31) << zh200.left(127);
    // One ASCII character first: 1 + 62 = 63 and 1 + 254 = 255 fit exactly.
    QTest::newRow("chinese after one ascii")
        << QLatin1Char('a') + zh40 << QLatin1Char('a') + zh200 << QLatin1Char('a') + zh40.left(31)
        << QLatin1Char('a') + zh200.left(127);
    // 62 + 2 = 64 and 254 + 2 = 256 go over by one, so the Chinese character is dropped whole,
    // never split.
    QTest::newRow("no half character at the end")
        << QString(62, QLatin1Char('a')) + QStringLiteral("中文")
        << QString(254, QLatin1Char('b')) + QStringLiteral("中") << QString(62, QLatin1Char('a'))
        << QString(254, QLatin1Char('b'));
}

void MainWindowTest::showTipCutsAtCharacterBoundary() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownText);
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options(true)); // the system's balloon holds so much
    w->notifier()->showNotice(title, text, 4000);
    QCOMPARE(w->notifier()->shownTitle(), shownTitle);
    QCOMPARE(w->notifier()->shownText(), shownText);
    QCOMPARE(w->notifier()->lastTitle(), title); // the last notice keeps what the caller gave
    QCOMPARE(w->notifier()->lastText(), text);
}

// One row per start situation for the autostart entry, the box and AutoRun in the settings file.
void MainWindowTest::autoRunAtStartup_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("account");
    QTest::addColumn<QString>("entryExec"); // empty: no entry
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("entryWritten"); // by start-up, when there was none
    QTest::addColumn<QString>("autoRunValue");
    QTest::addColumn<bool>("otherProgramNoted"); // the run log says why the entry was left alone

    // No settings file and one account: start writes the entry and ticks the box.
    QTest::newRow("no config writes the entry")
        << QByteArray() << true << QString() << true << true << QString() << false;
    // Nothing would run at the session's start: the entry waits for the home's first account.
    QTest::newRow("no account writes nothing")
        << QByteArray() << false << QString() << false << false << QString() << false;
    // A value that is not a number counts as on and is left in the file as written.
    QTest::newRow("AutoRun not a number counts as on")
        << QByteArray("[Config]\nAutoRun=yes\n") << true << QString() << true << true << QStringLiteral("yes")
        << false;
    // AutoRun=0 with no entry: nothing is written and the box stays off.
    QTest::newRow("AutoRun=0 writes nothing") << QByteArray("[Config]\nAutoRun=0\n") << true << QString()
                                              << false << false << QStringLiteral("0") << false;
    // An entry for this program ticks the box even with AutoRun=0; with no account, nothing runs.
    QTest::newRow("AutoRun=0 still reads an existing entry")
        << QByteArray("[Config]\nAutoRun=0\n") << false << QStringLiteral("@PROGRAM@") << true << true
        << QStringLiteral("0") << false;
    // The program path in upper case still counts as this program: ticked, entry left as it is.
    QTest::newRow("other letter case")
        << QByteArray() << true << QStringLiteral("@PROGRAM_UPPER@") << true << false << QString() << false;
    // An entry for a program at another path is not this program's: unticked, not rewritten, and
    // the run log says why.
    QTest::newRow("moved program file is not rewritten")
        << QByteArray() << true << QStringLiteral("/opt/old place/vendrel") << false << false << QString()
        << true;
    // The newline in the Exec value gives the entry a Hidden=true line; such an entry does not
    // tick the box.
    QTest::newRow("hidden entry does not count")
        << QByteArray("[Config]\nAutoRun=0\n") << true << QStringLiteral("@PROGRAM@\nHidden=true") << false
        << false << QStringLiteral("0") << false;
}

void MainWindowTest::autoRunAtStartup() {
    QFETCH(QByteArray, config);
    QFETCH(bool, account);
    QFETCH(QString, entryExec);
    QFETCH(bool, ticked);
    QFETCH(bool, entryWritten);
    QFETCH(QString, autoRunValue);
    QFETCH(bool, otherProgramNoted);
    TestHome home;
    home.initDataFile();
    // The account and the settings file are in place before the window starts.
    if (account)
        home.addAccount(QStringLiteral("shop"));
    if (!config.isEmpty())
        home.writeFile(QStringLiteral("vendrel_Config.ini"), config);
    if (!entryExec.isEmpty()) {
        // The placeholders become the program file's path, upper-cased or as is.
        entryExec.replace(QStringLiteral("@PROGRAM_UPPER@"), home.programFile().toUpper());
        entryExec.replace(QStringLiteral("@PROGRAM@"), home.programFile());
        // The autostart folder may not exist in a fresh test home.
        QDir().mkpath(QFileInfo(home.autostartEntry()).path());
        QFile f(home.autostartEntry());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(desktopEntry(entryExec).toUtf8());
    }
    // The entry as it was before start; empty when there was none.
    const QByteArray entryBefore = [&] {
        QFile f(home.autostartEntry());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    auto w = guitest::startWindow(home.options());
    auto* box = w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"));
    QCOMPARE(box->isChecked(), ticked);
    QCOMPARE(w->session().autoRun().isEnabled(), ticked);
    // A ticked box with an account starts running at once.
    const bool running = w->runControl()->state() == app::RunControl::State::Running;
    QCOMPARE(running, ticked && account);
    // Stops the run before its first pass.
    if (running)
        w->runControl()->toggleRun(); // before the first pass, which would go to the marketplace's hosts

    QFile entry(home.autostartEntry());
    if (entryExec.isEmpty()) {
        QCOMPARE(entry.exists(), entryWritten);
        if (entryWritten) {
            QVERIFY(entry.open(QIODevice::ReadOnly));
            // The written Exec is the program path alone.
            QVERIFY(entry.readAll().contains("\nExec=" + home.programFile().toUtf8() + "\n"));
        }
    } else {
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // An entry that was already there stays byte for byte.
        QCOMPARE(entry.readAll(), entryBefore); // an existing entry is never rewritten at start-up
    }
    // The whole log joined, searched for the note that another program's entry was left alone.
    QCOMPARE(w->runLog()->lines().join(QLatin1Char('\n')).contains(QStringLiteral("启动的是另一个程序")),
             otherProgramNoted);
    // Reads the settings file after start: AutoRun is there only when the file already had it.
    store::Settings settings(home.file(QStringLiteral("vendrel_Config.ini")).toStdString());
    QCOMPARE(settings.isSet(store::Setting::AutoRun), !autoRunValue.isEmpty());
    if (!autoRunValue.isEmpty())
        QCOMPARE(app::toQ(settings.text(store::Setting::AutoRun)), autoRunValue);
}

void MainWindowTest::autoRunFollowsSaveForMovedProgram() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    // The autostart folder may not exist in a fresh test home.
    QDir().mkpath(QFileInfo(home.autostartEntry()).path());
    {
        QFile f(home.autostartEntry());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An entry for the program at another path.
        f.write(desktopEntry(QStringLiteral("/opt/old/vendrel")).toUtf8());
    }
    // A program path with a blank must survive the entry's quoting.
    auto options = home.options();
    options.programFile = home.home() + QStringLiteral("/my apps/Vendrel");
    auto w = guitest::startWindow(options);
    auto* box = w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"));
    // The box can be used but is unticked, since the entry runs another program.
    QVERIFY(box->isEnabled());
    QVERIFY(!box->isChecked());

    // Left off: the save takes the path that turns the entry off.
    box->setChecked(false);
    guitest::click(*w, "saveButton");
    // Saving with the box off removes the other program's entry and writes AutoRun=0.
    QVERIFY(!QFile::exists(home.autostartEntry()));
    QVERIFY(!box->isChecked());
    store::Settings afterOff(home.file(QStringLiteral("vendrel_Config.ini")).toStdString());
    QCOMPARE(afterOff.text(store::Setting::AutoRun), std::string("0"));

    // Ticking and saving writes a new entry for this program.
    box->setChecked(true);
    guitest::click(*w, "saveButton");
    QVERIFY(box->isChecked());
    QFile entry(home.autostartEntry());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The path has a blank, so Exec holds it in double quotes.
    QVERIFY2(entry.readAll().contains("Exec=\"" + options.programFile.toUtf8() + "\""), "quoted new path");
    store::Settings afterOn(home.file(QStringLiteral("vendrel_Config.ini")).toStdString());
    QCOMPARE(afterOn.text(store::Setting::AutoRun), std::string("0")); // turning on never writes "1"
    // Each save showed one success box.
    QCOMPARE(guitest::shownTexts(), QStringList({QStringLiteral("保存成功!"), QStringLiteral("保存成功!")}));
}

void MainWindowTest::autoRunEntryNamesTheHome_data() {
    QTest::addColumn<QString>("homeName");    // below the test's folder
    QTest::addColumn<bool>("homeIsDefault");  // the home the program finds without --home
    QTest::addColumn<QString>("entryBefore"); // Exec of an entry already there; empty: none
    QTest::addColumn<QString>("execAfter");   // @P@ the program, @H@ the home
    QTest::addColumn<bool>("ticked");

    // The default home needs no --home in Exec.
    QTest::newRow("default home: the program alone") << "home" << true << ""
                                                     << "@P@" << true;
    QTest::newRow("other home: named") << "home" << false << ""
                                       << "@P@ --home @H@" << true;
    // A home path with a blank is quoted after --home.
    QTest::newRow("home with a blank: quoted") << "my home" << false << ""
                                               << "@P@ --home \"@H@\"" << true;
    // This program's entry without --home is corrected for a home that is not the default.
    QTest::newRow("this program without the home: corrected") << "home" << false << "@P@"
                                                              << "@P@ --home @H@" << true;
    // An entry naming another home is corrected to this one.
    QTest::newRow("this program on another home: corrected") << "home" << false << "@P@ --home /elsewhere"
                                                             << "@P@ --home @H@" << true;
    // Another program's entry is left as it is, and the box stays off.
    QTest::newRow("another program: left alone") << "home" << false << "/opt/other/vendrel"
                                                 << "/opt/other/vendrel" << false;
}

void MainWindowTest::autoRunEntryNamesTheHome() {
    QFETCH(QString, homeName);
    QFETCH(bool, homeIsDefault);
    QFETCH(QString, entryBefore);
    QFETCH(QString, execAfter);
    QFETCH(bool, ticked);
    TestHome test;
    auto options = test.options();
    // The home is a sibling of the test's home, named by the row.
    const QString home = QFileInfo(test.home()).path() + QLatin1Char('/') + homeName;
    // Each home gets its own data file and the account "shop".
    makeHomeWithAccount(home);
    options.home = home.toStdString();
    // defaultHome is either this home or a sibling "usual", so the home counts as the default only
    // in the first row.
    options.defaultHome =
        homeIsDefault ? options.home
                      : std::filesystem::path((test.home() + QStringLiteral("/../usual")).toStdString());
    // Fills in the placeholders; exec is taken by value, so the row's text is not changed.
    const auto spelled = [&](QString exec) {
        return exec.replace(QStringLiteral("@P@"), test.programFile()).replace(QStringLiteral("@H@"), home);
    };
    if (!entryBefore.isEmpty()) {
        // The entry file that belongs to this home.
        QDir().mkpath(QFileInfo(test.autostartEntryOf(home)).path());
        QFile f(test.autostartEntryOf(home));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(desktopEntry(spelled(entryBefore)).toUtf8());
    }

    auto w = guitest::startWindow(options);
    // Stops any run the start began.
    if (w->runControl()->state() == app::RunControl::State::Running)
        w->runControl()->toggleRun(); // no pass: its hosts are the marketplace's
    QCOMPARE(w->session().autoRun().isEnabled(), ticked);
    QCOMPARE(w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"))->isChecked(), ticked);
    QFile entry(test.autostartEntryOf(home));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The whole Exec line must match, quoting included.
    QVERIFY2(text.contains("\nExec=" + spelled(execAfter).toUtf8() + "\n"), text.constData());
}

// Two homes of one user, "a" found by the program itself and "b" given with --home, each with an
// account and AutoRun absent (on).
void MainWindowTest::autoRunEntriesOfTwoHomes_data() {
    QTest::addColumn<QString>("oldEntryHome"); // the home an old TBVendrel.desktop starts; empty: none
    QTest::addColumn<QString>("order");        // the homes in the order they start
    QTest::addColumn<QString>("turnedOff");    // the home whose box is then unticked and saved
    // The old entry appears only after its home's first start (an older program ran in between), so
    // that the home already has its own when it starts again.
    QTest::addColumn<bool>("oldEntryLate");

    QTest::newRow("a then b, b off") << ""
                                     << "ab"
                                     << "b" << false;
    QTest::newRow("b then a, a off") << ""
                                     << "ba"
                                     << "a" << false;
    QTest::newRow("old entry of a, b starts first") << "a"
                                                    << "ba"
                                                    << "b" << false;
    QTest::newRow("old entry of b, a starts first") << "b"
                                                    << "ab"
                                                    << "a" << false;
    QTest::newRow("old entry of b, b starts first") << "b"
                                                    << "ba"
                                                    << "b" << false;
    QTest::newRow("old entry of a beside its own") << "a"
                                                   << "aba"
                                                   << "b" << true;
}

void MainWindowTest::autoRunEntriesOfTwoHomes() {
    QFETCH(QString, oldEntryHome);
    QFETCH(QString, order);
    QFETCH(QString, turnedOff);
    QFETCH(bool, oldEntryLate);
    TestHome test;
    const QString base = QFileInfo(test.home()).path();
    // Both homes are siblings of the test's home.
    const QMap<QString, QString> homes = {{"a", base + "/a"}, {"b", base + "/b"}};
    // What each home's entry must run.
    const QMap<QString, QString> exec = {{"a", test.programFile()},
                                         {"b", test.programFile() + " --home " + homes["b"]}};
    // Each home gets a data file with one account, so each starts running by itself.
    for (const QString& home : homes)
        makeHomeWithAccount(home);
    // Options for a start on one home; "a" is the default home for every start.
    const auto options = [&](const QString& name) {
        auto o = test.options();
        o.home = homes[name].toStdString();
        o.defaultHome = homes["a"].toStdString();
        return o;
    };
    // An entry's text, or empty when the file is not there.
    const auto entryText = [&](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Each home has its own entry file, named vendrel- with eight hex digits and .desktop.
    QVERIFY(test.autostartEntryOf(homes["a"]) != test.autostartEntryOf(homes["b"]));
    QVERIFY(QFileInfo(test.autostartEntryOf(homes["a"]))
                .fileName()
                .contains(QRegularExpression(QStringLiteral("^vendrel-[0-9a-f]{8}\\.desktop$"))));
    // Writes the old shared entry file, running the Exec of the row's old-entry home.
    const auto writeOldEntry = [&] {
        QDir().mkpath(QFileInfo(test.oldAutostartEntry()).path());
        QFile f(test.oldAutostartEntry());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(desktopEntry(exec[oldEntryHome]).toUtf8());
    };
    // Early case: the old entry is there before any start.
    if (!oldEntryHome.isEmpty() && !oldEntryLate)
        writeOldEntry();

    QStringList started;
    for (const QChar c : order) {
        const QString name(c);
        const QString other = name == "a" ? "b" : "a";
        // Late case: written just before that home's second start, when it already has its own
        // entry.
        if (oldEntryLate && name == oldEntryHome && started.count(name) == 1)
            writeOldEntry();
        // What there is before this start, to compare with after it.
        const QString otherBefore = entryText(test.autostartEntryOf(homes[other]));
        const bool oldEntryThere = QFile::exists(test.oldAutostartEntry());
        const bool ownEntryThere = QFile::exists(test.autostartEntryOf(homes[name]));
        auto w = guitest::startWindow(options(name));
        // Stops the run that started by itself.
        w->runControl()->toggleRun(); // running started by itself; no pass goes to the marketplace
        QVERIFY2(w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"))->isChecked(), qPrintable(name));
        // Each home's entry runs its own Exec.
        QVERIFY2(entryText(test.autostartEntryOf(homes[name])).contains("\nExec=" + exec[name] + "\n"),
                 qPrintable(entryText(test.autostartEntryOf(homes[name]))));
        QCOMPARE(entryText(test.autostartEntryOf(homes[other])), otherBefore); // the other home's alone
        // The old entry is its home's, taken over at that home's start: renamed when the home has no
        // entry of its own yet, removed when it has.
        const bool takesOver = oldEntryThere && name == oldEntryHome;
        // The old entry survives only a start of the other home.
        QCOMPARE(QFile::exists(test.oldAutostartEntry()), oldEntryThere && !takesOver);
        const QString log = w->runLog()->lines().join('\n');
        // Renamed when the home had no entry of its own, removed when it had one.
        QCOMPARE(log.contains(QStringLiteral("改名为本数据文件夹的")), takesOver && !ownEntryThere);
        QCOMPARE(log.contains(QStringLiteral("已删除旧的开机启动项")), takesOver && ownEntryThere);
        started << name;
        // Each window ends before the next home starts.
        w->quitProgram();
    }

    // The about page says it for the last home started.
    {
        // The home to be turned off, started once more.
        auto w = guitest::startWindow(options(turnedOff));
        w->runControl()->toggleRun();
        w->pages()->setCurrentWidget(guitest::child<QWidget>(*w, "aboutPage"));
        // startsWith, since the line may go on after the answer.
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("autoRunText"))
                    ->text()
                    .startsWith(QStringLiteral("开机自动运行：是")));
        w->pages()->setCurrentIndex(0);
        // Unticked on the settings page, then saved.
        w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"))->setChecked(false);
        guitest::click(*w, "saveButton");
        w->pages()->setCurrentWidget(
            guitest::child<QWidget>(*w, "aboutPage")); // from the settings page, where the box was saved
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("autoRunText"))->text(),
                 QStringLiteral("开机自动运行：否"));
        w->quitProgram();
    }
    // The home that was not turned off.
    const QString kept = turnedOff == "a" ? "b" : "a";
    // Turning off removes only that home's entry.
    QVERIFY(!QFile::exists(test.autostartEntryOf(homes[turnedOff])));
    QVERIFY(entryText(test.autostartEntryOf(homes[kept])).contains("\nExec=" + exec[kept] + "\n"));
    // The kept home still starts with its box ticked.
    auto w = guitest::startWindow(options(kept));
    w->runControl()->toggleRun();
    QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"))->isChecked());
}

// The first home's entry does not keep a second home from starting with the session: that home
// writes its own, ticks the box and its passes start.
void MainWindowTest::secondHomeStartsWhileFirstHasItsEntry() {
    TestHome test;
    // Two sibling homes, each with one account.
    const QString first = QFileInfo(test.home()).path() + "/first";
    const QString second = QFileInfo(test.home()).path() + "/second";
    makeHomeWithAccount(first);
    makeHomeWithAccount(second);
    // The first home's entry names its home with --home.
    const QByteArray firstEntry = desktopEntry(test.programFile() + " --home " + first).toUtf8();
    QDir().mkpath(QFileInfo(test.autostartEntryOf(first)).path());
    {
        QFile f(test.autostartEntryOf(first));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(firstEntry);
    }
    // Nothing listens on port 9 of the loopback: the pass's sign-in fails at once.
    QFile ini(second + "/vendrel_Config.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // AutoRun=1 turns running on for the second home; each host role below points at the
    // loopback's port 9.
    ini.write("[Config]\nAutoRun=1\n[Market]\nPaceScale=0\nTimeoutMs=2000\n");
    for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST",
                             "TRADE_HOST", "RATE_HOST"})
        ini.write(QByteArray(role) + "=127.0.0.1:9\n");
    ini.close();

    auto options = test.options();
    options.home = second.toStdString();
    options.defaultHome = (QFileInfo(test.home()).path() + "/usual").toStdString();
    // Made directly, not through startWindow, so the spies are connected before the window is
    // shown.
    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>(options);
    QSignalSpy started(w->runControl(), &app::RunControl::passStarted);
    QSignalSpy ended(w->runControl(), &app::RunControl::passEnded);
    w->show();
    // The first pass must start within 10 seconds of the show and end within 20 more.
    QVERIFY(started.wait(10000));
    QCOMPARE(w->runControl()->state(), app::RunControl::State::Running);
    QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"))->isChecked());
    QVERIFY(ended.wait(20000));
    QFile own(test.autostartEntryOf(second));
    QVERIFY(own.open(QIODevice::ReadOnly));
    // The second home wrote its own entry naming its home with --home.
    QVERIFY(own.readAll().contains(("\nExec=" + test.programFile() + " --home " + second + "\n").toUtf8()));
    QFile kept(test.autostartEntryOf(first));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The first home's entry is left byte for byte.
    QCOMPARE(kept.readAll(), firstEntry);
}

// A home without an account gets no autostart entry at start; its first account brings it.
void MainWindowTest::firstAccountWritesTheHeldBackEntry() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    auto* box = w->findChild<QCheckBox*>(QStringLiteral("autoRunBox"));
    // No account: the box is off and no entry is written at start.
    QVERIFY(!box->isChecked());
    QVERIFY(!QFile::exists(home.autostartEntry()));
    guitest::child<QLineEdit>(*w, "accountNameEdit")->setText(QStringLiteral("shop"));
    guitest::child<QLineEdit>(*w, "passwordEdit")->setText(QStringLiteral("pw"));
    // The name and password are filled in before the add button.
    guitest::click(*w, "addAccountButton");
    QCOMPARE(home.accountNames(), QStringList{QStringLiteral("shop")});
    // The first account writes the entry and ticks the box.
    QVERIFY(QFile::exists(home.autostartEntry()));
    QVERIFY(box->isChecked());
    // Adding an account is no start: running stays as it was.
    QCOMPARE(w->runControl()->state(), app::RunControl::State::Idle);
}

void MainWindowTest::localPagesLoadWhenSelected() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    // A page's text browser, its tab index and texts it must hold once loaded.
    struct Page {
        const char* browser;
        int index;
        QStringList mustContain;
    };
    // The help explains the actions and every relisting category by its caption; the about page
    // names the project; it and the upgrade page name this build's version and number, which come
    // from the project's version.
    QStringList help = {QStringLiteral("添加账号"), QStringLiteral("预览"), QStringLiteral("测试登录"),
                        QStringLiteral("修改密码")};
    // Each relisting category's caption, read from its check box, must be in the help.
    for (const char* box : {"allItemsBox", "unsoldBox", "partlySoldBox", "scheduledBox", "neverListedBox",
                            "soldOutBox", "withdrawnBox", "expiredBox"})
        help << guitest::child<QCheckBox>(*w, box)->text();
    // About at 4, help at 5, upgrade at 6, matching the tab order.
    for (const Page& page :
         {Page{"aboutBrowser",
               4,
               {QStringLiteral("Vendrel v") + QString::fromLatin1(VersionText),
                QStringLiteral("内部编号 ") + QString::number(app::UpdateCheck::BuildNumber),
                QStringLiteral("数据文件夹")}},
          Page{"helpBrowser", 5, help},
          Page{"upgradeBrowser",
               6,
               {QStringLiteral("Vendrel v") + QString::fromLatin1(VersionText),
                QStringLiteral("内部编号 ") + QString::number(app::UpdateCheck::BuildNumber)}}}) {
        auto* browser = w->findChild<QTextBrowser*>(QString::fromLatin1(page.browser));
        // Empty before the page is chosen: the text loads on selection.
        QVERIFY(browser->toPlainText().isEmpty());
        w->pages()->setCurrentIndex(page.index);
        for (const QString& text : page.mustContain)
            QVERIFY2(browser->toPlainText().contains(text),
                     qPrintable(page.browser + QLatin1Char(' ') + text));
    }
}

// The window calls an account 账号 wherever it speaks of one: captions, tooltips, examples, menus
// and its pages.
void MainWindowTest::oneWordForAccount() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    // Turns to every page so that every browser has loaded its text.
    for (int i = 0; i < w->pages()->count(); ++i)
        w->pages()->setCurrentIndex(i); // the local pages load when selected
    QStringList texts;
    for (int i = 0; i < w->pages()->count(); ++i)
        texts << w->pages()->tabText(i);
    // Gathers each widget's tooltip and, by type, its visible text; buttons are checked first and
    // take their text from text().
    for (QWidget* widget : w->findChildren<QWidget*>()) {
        texts << widget->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            texts << group->title();
        else if (auto* line = qobject_cast<QLineEdit*>(widget))
            texts << line->placeholderText();
        else if (auto* browser = qobject_cast<QTextBrowser*>(widget))
            texts << browser->toPlainText();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget))
            texts << memo->placeholderText();
    }
    // Actions in menus carry their own texts and tooltips.
    for (const QAction* action : w->findChildren<QAction*>())
        texts << action->text() << action->toolTip();
    // More than five texts hold 账号, and none holds 账户.
    QVERIFY(texts.filter(QStringLiteral("账号")).size() > 5);
    QCOMPARE(texts.filter(QStringLiteral("账户")), QStringList());
}

void MainWindowTest::updateCheck_data() {
    // The server's reply body; an empty one also means no update URL is written.
    QTest::addColumn<QByteArray>("answer"); // empty: no address configured
    QTest::addColumn<bool>("newer");
    QTest::newRow("no address, no request") << QByteArray() << false;
    // One more than this build's number, with a trailing newline.
    QTest::newRow("newer") << QByteArray::number(BuildNumber + 1) + '\n' << true;
    // The same number, without a newline.
    QTest::newRow("same") << QByteArray::number(BuildNumber) << false;
    // A body that is not a number.
    QTest::newRow("not a number") << QByteArray("<html>") << false;
}

void MainWindowTest::updateCheck() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, newer);
    TestHome home;
    home.initDataFile();
    // Listens on the loopback at a port the system picks.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    // Each connection counts as one request.
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        ++requests;
        // Whatever the request, answers 200 with the row's body and a Content-Length that fits it,
        // then closes.
        connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer.size()) +
                          "\r\nConnection: close\r\n\r\n" + answer);
            socket->disconnectFromHost();
        });
    });
    // Only rows with a body get an [Update] URL, pointing at this server.
    if (!answer.isEmpty())
        home.writeFile(QStringLiteral("vendrel_Config.ini"),
                       "[Update]\nURL=http://127.0.0.1:" + QByteArray::number(server.serverPort()) +
                           "/version\n");
    auto w = guitest::startWindow(home.options());
    auto* upgradeStatus = w->findChild<QLabel*>(QStringLiteral("upgradeStatus"));
    if (newer) {
        // A newer number sets the status text and turns to the upgrade page, index 6.
        QTRY_COMPARE_WITH_TIMEOUT(upgradeStatus->text(), QStringLiteral("软件已有新版,请升级."), 5000);
        QCOMPARE(w->pages()->currentIndex(), 6);
        // The upgrade page names this build's number.
        QVERIFY(w->findChild<QTextBrowser*>(QStringLiteral("upgradeBrowser"))
                    ->toPlainText()
                    .contains(QString::number(BuildNumber)));
    } else {
        // Waits for the one request, then 200 ms more, so that a late change would show.
        if (!answer.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(requests, 1, 5000);
        QTest::qWait(200);
        QCOMPARE(upgradeStatus->text(), QString());
        QCOMPARE(w->pages()->currentIndex(), 0);
    }
    // One request when a URL is set, none without.
    QCOMPARE(requests, answer.isEmpty() ? 0 : 1);
}

void MainWindowTest::programSavesRunLogOnStopSignal() {
    TestHome home;
    home.initDataFile();
    // The built program runs as its own process with the offscreen platform, so no display is
    // needed.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    // VENDREL_PROGRAM is the program's path, given at build time.
    program.start(QStringLiteral(VENDREL_PROGRAM), {QStringLiteral("--home"), home.home()});
    QVERIFY(program.waitForStarted());
    // The Log folder is made while the window is created; the start-up after the first show follows.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(home.file(QStringLiteral("Log"))).exists(), 10000);
    // Time for the start line after the first show.
    QTest::qWait(500);
    // On Unix terminate() sends SIGTERM; the program must end normally with code 0.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QStringList saved = QString::fromUtf8(home.readFile(QStringLiteral("RunLog.txt")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The saved log holds the start and close lines only.
    QCOMPARE(saved.size(), 2);
    QCOMPARE(unstamped(saved[0]), QStringLiteral("程序启动..."));
    QCOMPARE(unstamped(saved[1]), QStringLiteral("程序关闭..."));
}

void MainWindowTest::trayRunItems() {
    TestHome home;
    home.initDataFile();
    // AutoRun=0, so nothing starts by itself.
    home.writeFile(QStringLiteral("vendrel_Config.ini"), "[Config]\nAutoRun=0\n");
    {
        auto w = guitest::startWindow(home.options());
        // Without an account both items show the same box and nothing starts.
        menuAction(*w, "startAction")->trigger();
        menuAction(*w, "runOnceAction")->trigger();
        const QString none = QStringLiteral("未添加账号，请先添加账号再使用！");
        QCOMPARE(guitest::shownTexts(), QStringList({none, none}));
        QCOMPARE(w->runControl()->state(), app::RunControl::State::Idle);
        QVERIFY(!w->runControl()->passInProgress());
        w->quitProgram();
    }
    // With an account the second window can run.
    home.addAccount(QStringLiteral("shop"));
    MessageBox::clearShown();
    auto w = guitest::startWindow(home.options());
    QAction* start = menuAction(*w, "startAction");
    // The start item toggles: Running, and its text changes.
    start->trigger();
    QCOMPARE(w->runControl()->state(), app::RunControl::State::Running);
    // The button shows its key letter; the tray menu, whose items have none, the bare text.
    QCOMPARE(start->text(), QStringLiteral("停止运行"));
    QCOMPARE(guitest::child<QPushButton>(*w, "startButton")->text(), QStringLiteral("停止运行(&R)"));
    // A second trigger stops: Stopped, not Idle, and the button offers to go on.
    start->trigger();
    QCOMPARE(w->runControl()->state(), app::RunControl::State::Stopped);
    QCOMPARE(start->text(), QStringLiteral("开始运行"));
    QCOMPARE(guitest::child<QPushButton>(*w, "startButton")->text(), QStringLiteral("继续运行(&R)"));
    QVERIFY(guitest::shownTexts().isEmpty());
}

void MainWindowTest::noticeCoversNoControl() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    // No tray: the notice shows as a panel in the window.
    auto w = guitest::startWindow(home.options(false));
    w->notifier()->showNotice(QStringLiteral("shop"), QStringLiteral("上架 9 件,推荐 3 件,评价 2 件\n第二行"),
                              4000);
    auto* panel = guitest::child<QWidget>(*w, "tipPanel");
    QVERIFY(panel->isVisible());
    // The panel's rectangle in the window's coordinates.
    const QRect notice(panel->mapTo(w.get(), QPoint(0, 0)), panel->size());
    int controls = 0;
    // Checks each visible button, spin box and line edit that is not the panel, inside it or
    // around it.
    for (QWidget* control : w->findChildren<QWidget*>()) {
        if (!control->isVisible() || control == panel || panel->isAncestorOf(control) ||
            control->isAncestorOf(panel) ||
            !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
              qobject_cast<QLineEdit*>(control)))
            continue;
        // What shows of it: a page that scrolls may hold it partly out of sight.
        const QRegion seen = control->visibleRegion().translated(control->mapTo(w.get(), QPoint(0, 0)));
        if (seen.isEmpty())
            continue;
        ++controls;
        QVERIFY2(!seen.intersects(notice), qPrintable(control->objectName()));
    }
    // More than 20 controls checked, so the loop did not pass by checking nothing.
    QVERIFY(controls > 20);
    // The tooltip holds the title, a newline and the text as given.
    QCOMPARE(panel->toolTip(), QStringLiteral("shop\n上架 9 件,推荐 3 件,评价 2 件\n第二行"));
}

// Without a tray the notice shows over the status bar for at least 8 seconds: a pass's notice whole
// on one line, a longer one elided, the whole of either in the tooltip; the bar and the settings
// page above it keep their height.
void MainWindowTest::noticeWithoutTrayKeepsThePageHeight_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line"); // the text as the panel would show it whole
    QTest::addColumn<bool>("whole");
    // The CR LFs become two blanks each, so the three counts fit on one line.
    QTest::newRow("a pass's notice") << QStringLiteral("亲爱的 demo_shop")
                                     << QStringLiteral("上架 17 件\r\n推荐 6 件\r\n评价 4 件")
                                     << QStringLiteral("上架 17 件  推荐 6 件  评价 4 件") << true;
    // 150 characters more make the line longer than the bar.
    const QString reason = QStringLiteral("登录失败！") + QString(150, QChar(0x6587));
    QTest::newRow("longer than the bar")
        << QStringLiteral("2 个账号失败")
        << QStringLiteral("a 登录失败: ") + reason + QStringLiteral("\r\nb 登录失败: ") + reason
        << QStringLiteral("a 登录失败: ") + reason + QStringLiteral("  b 登录失败: ") + reason << false;
}

void MainWindowTest::noticeWithoutTrayKeepsThePageHeight() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(bool, whole);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("demo_shop"));
    auto w = guitest::startWindow(home.options(false));
    // Lets the layout settle before the sizes are read.
    QTest::qWait(50);
    auto* page = guitest::child<QWidget>(*w, "settingsScroll");
    const int pageHeight = page->height();
    const int barHeight = w->statusBar()->height();

    w->notifier()->showNotice(title, text, 4000);
    QTest::qWait(50);
    auto* panel = guitest::child<QWidget>(*w, "tipPanel");
    auto* label = guitest::child<QLabel>(*w, "tipText");
    QVERIFY(panel->isVisible());
    // The page and the bar keep their heights; the panel fits in the bar.
    QCOMPARE(page->height(), pageHeight);
    QCOMPARE(w->statusBar()->height(), barHeight);
    QVERIFY(panel->height() <= barHeight);
    QCOMPARE(guitest::child<QLabel>(*w, "tipTitle")->text(), title);
    if (whole) {
        QCOMPARE(label->text(), line);
    } else {
        // A cut line ends in U+2026, and what comes before it is the start of the whole line.
        QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
        QVERIFY(line.startsWith(label->text().chopped(1)));
        QVERIFY(label->text().size() > 10);
    }
    // The shown text fits the label's width.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(panel->toolTip(), title + QLatin1Char('\n') + text);
    auto* timer = w->findChild<QTimer*>(QStringLiteral("tipTimer"));
    QVERIFY(timer->isActive());
    // 8000 although the call asked for 4000: without a tray the notice stays at least 8 seconds.
    QCOMPARE(timer->interval(), 8000);
    w->notifier()->showNotice(QStringLiteral("shop"), QStringLiteral("x"), 20000);
    // A hide time above 8 seconds is used as given.
    QCOMPARE(timer->interval(), 20000); // a longer hide time stands

    // The window grows and shrinks: the panel keeps to the bar.
    w->resize(900, w->height());
    QTest::qWait(50);
    // The panel sits at the bar's top, as wide and as tall as the bar.
    QCOMPARE(panel->y(), 0);
    QVERIFY(panel->width() > 800);
    QCOMPARE(panel->height(), w->statusBar()->height());
}

// One click on the tray icon hides a shown window and shows a hidden one; a double click shows it.
void MainWindowTest::trayClickShowsAndHides() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options(true));
    QSystemTrayIcon* icon = w->notifier()->icon();
    // Emits the tray icon's signal directly, as a click would.
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!w->isVisible());
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    // A double click comes as a click and then the double click: the window ends up shown.
    emit icon->activated(QSystemTrayIcon::Trigger);
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(w->isVisible());
    // A minimised window is shown normal by a click, not hidden.
    w->showMinimized();
    QTest::qWait(20);
    emit icon->activated(QSystemTrayIcon::Trigger);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
}

void MainWindowTest::aboutPageOpensTheHome() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    UrlCatcher catcher;
    // Routes file URLs opened through QDesktopServices to the catcher's open slot.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    w->pages()->setCurrentWidget(guitest::child<QWidget>(*w, "aboutPage"));
    auto* button = guitest::child<QPushButton>(*w, "openHomeButton");
    QVERIFY(button->isVisible());
    guitest::click(*w, "openHomeButton");
    // Removed before the comparison, so the handler does not stay for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // One URL: the home folder as a file URL.
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(home.home())});
}

// A second start on the home of a window in the tray shows that window and ends, without a box.
// (A program holding the home that does not answer still gets the box: StopSignalsTest.)
void MainWindowTest::secondStartBringsTheWindowForward() {
    TestHome home;
    home.initDataFile();
    // This process holds the home's lock, as the window's main() would.
    const store::HomeLock lock(home.home().toStdString()); // as the window's main() holds it
    QCOMPARE(lock.state(), store::HomeLock::State::Held);
    auto w = guitest::startWindow(home.options(true));
    // The window waits in the tray.
    w->minimiseToTray();
    QVERIFY(!w->isVisible());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    // A second program on the same home.
    second.start(QStringLiteral(VENDREL_PROGRAM), {QStringLiteral("--home"), home.home()});
    QVERIFY(second.waitForStarted());
    // Polls for up to 10 seconds until it has ended.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The second program did not print the other-instance message.
    QCOMPARE(second.readAllStandardError().contains("另一个 Vendrel"), false);
    // The window in the tray came back, shown and not minimised.
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
}

void MainWindowTest::windowGrowsAndScrollsWhenLow() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    auto* runLog = guitest::child<QPlainTextEdit>(*w, "runLog");
    auto* accounts = guitest::child<QWidget>(*w, "accountList");
    auto* comment = guitest::child<QWidget>(*w, "commentEdit");
    w->pages()->setCurrentWidget(guitest::child<QWidget>(*w, "runLogPage"));
    // The log's size is read with its page shown, before the window grows.
    const QSize logBefore = runLog->size();
    w->pages()->setCurrentIndex(0);
    const QSize commentBefore = comment->size();
    const int accountsBefore = accounts->width();

    // Larger than the first size in both directions.
    w->resize(900, 800);
    QTest::qWait(50);
    // The comment box grows both ways, the account list in width.
    QVERIFY(comment->height() > commentBefore.height());
    QVERIFY(comment->width() > commentBefore.width());
    QVERIFY(accounts->width() > accountsBefore);
    w->pages()->setCurrentWidget(guitest::child<QWidget>(*w, "runLogPage"));
    QVERIFY(runLog->height() > logBefore.height() && runLog->width() > logBefore.width());

    // Lower than its content (a low screen): the settings form scrolls, its controls keep their room.
    w->pages()->setCurrentIndex(0);
    // The first width, but lower than the settings form needs.
    w->resize(526, 520);
    QTest::qWait(50);
    auto* form = guitest::child<QWidget>(*w, "settingsForm");
    // The form keeps its full height and the scroll area gets a range.
    QVERIFY(form->height() >= form->minimumSizeHint().height());
    auto* scroll = guitest::child<QScrollArea>(*w, "settingsScroll");
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
}

void MainWindowTest::runLogOpensAtItsNewestLine() {
    TestHome home;
    home.initDataFile();
    // 3000 lines, under the limit, enough to need a scroll bar.
    home.writeFile(QStringLiteral("RunLog.txt"), numberedLines(3000));
    auto w = guitest::startWindow(home.options());
    w->pages()->setCurrentWidget(guitest::child<QWidget>(*w, "runLogPage"));
    QTest::qWait(50);
    auto* runLog = guitest::child<QPlainTextEdit>(*w, "runLog");
    QScrollBar* bar = runLog->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // The log opens scrolled to its end, its cursor on the last line.
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(runLog->textCursor().block().text(), w->runLog()->lines().last());
}

// A line longer than the page is wide wraps; no horizontal scroll bar hides its end.
void MainWindowTest::runLogWrapsLongLines() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    w->pages()->setCurrentWidget(guitest::child<QWidget>(*w, "runLogPage"));
    // A long text, repeated four times to exceed the page width.
    const QString reason = QStringLiteral("登录失败！请检查您的用户名、密码或网络: ") +
                           QStringLiteral("connect to 127.0.0.1:18080: Connection refused ").repeated(4);
    w->runLog()->add(reason);
    QTest::qWait(50);
    auto* runLog = guitest::child<QPlainTextEdit>(*w, "runLog");
    // No horizontal scroll bar, not even a hidden range.
    QVERIFY(!runLog->horizontalScrollBar()->isVisible());
    QCOMPARE(runLog->horizontalScrollBar()->maximum(), 0);
    const QTextBlock last = runLog->document()->lastBlock();
    QVERIFY(last.text().endsWith(reason));
    // The last block holds the text and lays it out on more than one line.
    QVERIFY(last.layout()->lineCount() > 1);
}

// Six accounts (the most a home holds) are in sight at the first size, and a 20-character name is
// whole in its fields.
void MainWindowTest::windowFitsSixAccountsAndLongNames() {
    TestHome home;
    home.initDataFile();
    const QString longName = QStringLiteral("demo_shop_long_name1");
    // The name is exactly 20 characters.
    QCOMPARE(longName.size(), 20);
    const QStringList names = {QStringLiteral("shop_a"), QStringLiteral("shop_b"), QStringLiteral("shop_c"),
                               QStringLiteral("shop_d"), QStringLiteral("shop_e"), longName};
    // Six accounts before start.
    for (const QString& name : names)
        home.addAccount(name);
    auto w = guitest::startWindow(home.options());
    QTest::qWait(50);
    QCOMPARE(w->width(), 526);
    // The whole settings form is in sight, or the window is as tall as the screen allows.
    const QScrollBar* formBar = guitest::child<QScrollArea>(*w, "settingsScroll")->verticalScrollBar();
    QVERIFY2(formBar->maximum() == 0 ||
                 w->frameGeometry().height() >= w->screen()->availableGeometry().height(),
             qPrintable(QStringLiteral("%1, %2").arg(formBar->maximum()).arg(w->height())));

    // All six are in the list without scroll bars.
    auto* list = guitest::child<QListWidget>(*w, "accountList");
    QCOMPARE(list->count(), 6);
    QVERIFY(!list->verticalScrollBar()->isVisible());
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    // Each item's rectangle lies within the viewport.
    for (int i = 0; i < list->count(); ++i)
        QVERIFY2(list->viewport()->rect().contains(list->visualItemRect(list->item(i))),
                 qPrintable(list->item(i)->text()));

    auto* nameEdit = guitest::child<QLineEdit>(*w, "accountNameEdit");
    // The line edit's text area, worked out from its style's frame and contents rectangle, 4
    // pixels less.
    QStyleOptionFrame frame;
    frame.initFrom(nameEdit);
    frame.rect = nameEdit->rect();
    frame.lineWidth = nameEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, nameEdit);
    const int textWidth =
        nameEdit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, nameEdit).width() - 4;
    // The long name's width fits in that area.
    QVERIFY2(nameEdit->fontMetrics().horizontalAdvance(longName) <= textWidth,
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(nameEdit->fontMetrics().horizontalAdvance(longName))
                            .arg(textWidth)));
    // The save target box shows the long name as its current text.
    auto* target = guitest::child<QComboBox>(*w, "saveTargetBox");
    QCOMPARE(target->currentText(), longName);
    QStyleOptionComboBox combo;
    combo.initFrom(target);
    combo.rect = target->rect();
    // The combo box's edit field as the style lays it out.
    const QRect field =
        target->style()->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField, target);
    QVERIFY(target->fontMetrics().horizontalAdvance(longName) <= field.width());
}

// On a screen of 1024 x 768 at twice the scale (512 x 384 to the window, its title bar aside) the
// window fits, smaller than its first size: the settings form scrolls, the run buttons stay in view.
void MainWindowTest::runButtonsStayInViewOnASmallScreen() {
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    // Long texts in the status bar (the counts of six accounts) do not widen the window.
    const QString counts =
        QStringLiteral("demo_shop_long_name1：上架 20 件，推荐 10 件，评价 3 件 ").repeated(6);
    // Six accounts' counts in both status labels and the notice.
    guitest::child<QLabel>(*w, "statusText")->setText(counts);
    guitest::child<QLabel>(*w, "progressText")->setText(counts);
    w->notifier()->showNotice(QStringLiteral("6 个账号执行完毕"), counts, 60000);
    // Delivers posted layout events before the minimum size is read.
    QApplication::sendPostedEvents();
    // 384 less 30 for the title bar gives 512 x 354.
    const QSize small(512, 384 - 30);
    QVERIFY2(
        w->minimumSize().width() <= small.width() && w->minimumSize().height() <= small.height(),
        qPrintable(QStringLiteral("%1 x %2").arg(w->minimumSize().width()).arg(w->minimumSize().height())));
    w->resize(small);
    QTest::qWait(50);
    // The window takes exactly that size.
    QCOMPARE(w->size(), small);
    for (const char* name : {"saveButton", "runOnceButton", "previewButton", "startButton"}) {
        auto* button = guitest::child<QPushButton>(*w, name);
        const QRect inWindow(button->mapTo(w.get(), QPoint(0, 0)), button->size());
        // Each run button lies inside the window and is visible whole.
        QVERIFY2(w->rect().contains(inWindow) && button->visibleRegion() == QRegion(button->rect()), name);
    }
    // The settings form scrolls in the space that is left.
    QVERIFY(guitest::child<QScrollArea>(*w, "settingsScroll")->verticalScrollBar()->maximum() > 0);
}

void MainWindowTest::ctrlTabTurnsPagesFromAnyControl_data() {
    QTest::addColumn<QString>("control");
    // Qt delivers Shift+Tab as Key_Backtab; each row names the key its control receives.
    QTest::addColumn<int>("backKey"); // the key Ctrl+Shift+Tab comes as
    // Rows cover a table, the run log and a line edit.
    QTest::newRow("execution-log table") << QStringLiteral("execLogGrid") << int(Qt::Key_Backtab);
    QTest::newRow("run log") << QStringLiteral("runLog") << int(Qt::Key_Tab);
    QTest::newRow("name field") << QStringLiteral("accountNameEdit") << int(Qt::Key_Backtab);
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages wherever the focus is, in a table too.
void MainWindowTest::ctrlTabTurnsPagesFromAnyControl() {
    QFETCH(QString, control);
    QFETCH(int, backKey);
    TestHome home;
    home.initDataFile();
    home.addAccount(QStringLiteral("shop"));
    auto w = guitest::startWindow(home.options());
    // The window has to be active for a widget to take focus.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto* widget = guitest::child<QWidget>(*w, control.toLatin1().constData());
    QTabWidget* pages = w->pages();
    int page = 0;
    // The page that holds the control.
    while (!pages->widget(page)->isAncestorOf(widget))
        ++page;
    // Turns to that page and puts focus back on the control before each key.
    const auto focusOn = [&] {
        pages->setCurrentIndex(page);
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
    };

    focusOn();
    QTest::keyClick(widget, Qt::Key_Tab, Qt::ControlModifier);
    // Ctrl+Tab goes to the next page and wraps: with 7 pages, page 6 goes to 0.
    QCOMPARE(pages->currentIndex(), (page + 1) % pages->count());
    focusOn();
    QTest::keyClick(widget, Qt::Key(backKey), Qt::ControlModifier | Qt::ShiftModifier);
    // Back goes to the page before and wraps: (0 + 7 - 1) % 7 = 6.
    QCOMPARE(pages->currentIndex(), (page + pages->count() - 1) % pages->count());
}

void MainWindowTest::everyButtonHasItsKey() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    // Per page: a key reaches every push button, and no two buttons of a page share one.
    for (int i = 0; i < w->pages()->count(); ++i) {
        // Keys are collected per page, so two pages may share one.
        QSet<QKeySequence> keys;
        for (QPushButton* button : w->pages()->widget(i)->findChildren<QPushButton*>()) {
            const QKeySequence key = button->shortcut();
            // Each button has a key, and none repeats on its page.
            QVERIFY2(!key.isEmpty(), qPrintable(button->objectName()));
            QVERIFY2(!keys.contains(key), qPrintable(button->objectName()));
            keys.insert(key);
        }
    }
}

void MainWindowTest::shortBoxKeepsItsTitleWhole() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    // Shows a real box; the timer below closes it.
    MessageBox::setUnattended(false); // a real box, closed by the timer below
    int boxWidth = 0;
    // Runs inside the box's modal loop: records its width, then accepts it.
    QTimer::singleShot(200, [&boxWidth] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxWidth = box->width();
            box->accept();
        }
    });
    MessageBox::information(w.get(), QStringLiteral("保存成功!"));
    // Back to recorded boxes for the tests that follow.
    MessageBox::setUnattended(true);
    // The title bar shows the title with the program's name, and its own buttons beside them.
    const QString title = QStringLiteral("提示 — ") + QGuiApplication::applicationDisplayName();
    // The title's width plus 100 pixels for the title bar's buttons.
    const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(title) + 100;
    QVERIFY2(boxWidth >= needed, qPrintable(QStringLiteral("%1 < %2").arg(boxWidth).arg(needed)));
}

void MainWindowTest::standardButtonsSpeakChinese() {
    // The Qt zh_CN translations have to be found for the check to mean anything.
    QVERIFY2(app::installQtTranslations(*qApp), "qtbase_zh_CN not found (Debian qt6-translations-l10n)");
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The & of the key letter is removed before comparing.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("是(Y)"));
    QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("否(N)"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

// The export's file dialog (Qt's own, not the desktop's) names a folder's type in Chinese.
void MainWindowTest::fileDialogSpeaksChinese() {
    QVERIFY(app::installQtTranslations(*qApp));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Log")));
    QFileDialog dialog(nullptr, QString(), dir.path());
    // Qt's own dialog, where the translation applies.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog's file system model, which fills the type column.
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    // The Log folder's row; column 2 is the type.
    const QModelIndex folder = model->index(dir.path() + QStringLiteral("/Log"));
    QVERIFY(folder.isValid());
    // Polls, since the model fills in the background.
    QTRY_COMPARE(model->data(folder.siblingAtColumn(2)).toString(), QStringLiteral("文件夹"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("类型"));
}

// The window never works a home with defaults in place of a file it could not read: it names the
// line and ends before anything is made or signed in.
void MainWindowTest::programStopsOnSettingsFileThatDoesNotRead() {
    TestHome home;
    home.initDataFile();
    home.writeFile(QStringLiteral("vendrel_Config.ini"),
                   QByteArrayLiteral("[Market]\nLOGIN_HOST=127.0.0.1:9\nRATE_HOST 127.0.0.1:10\n"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VENDREL_PROGRAM), {QStringLiteral("--home"), home.home()});
    QVERIFY(program.waitForStarted());
    QString err;
    const QString expected = QStringLiteral("vendrel: 配置文件 ") +
                             home.file(QStringLiteral("vendrel_Config.ini")) +
                             QStringLiteral(" 第 3 行有误：既不是 [节名]，也不是 键=值。");
    // Adds each read to err, since reading drains the stream; polls up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(program.readAllStandardError())).contains(expected),
                             10000);
    // The message box holds the program; nothing of the window's start-up has happened.
    QTest::qWait(300);
    // Still running, held by the box.
    QCOMPARE(program.state(), QProcess::Running);
    // No Log folder and no run log: start-up had not begun.
    QVERIFY(!QDir(home.file(QStringLiteral("Log"))).exists());
    QVERIFY(!QFile::exists(home.file(QStringLiteral("RunLog.txt"))));
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // Ended while the box was open: still no run log.
    QVERIFY(!QFile::exists(home.file(QStringLiteral("RunLog.txt"))));
}

void MainWindowTest::startupNamesSettingsGivenUpForTheirDefault() {
    TestHome home;
    home.initDataFile();
    // PaceScale=fast is not a number.
    home.writeFile(QStringLiteral("vendrel_Config.ini"), QByteArrayLiteral("[Market]\nPaceScale=fast\n"));
    auto w = guitest::startWindow(home.options());
    const QStringList lines = w->runLog()->lines();
    // The start line and one line naming the setting given up.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(unstamped(lines[0]), QStringLiteral("程序启动..."));
    QCOMPARE(
        unstamped(lines[1]),
        QStringLiteral(
            "vendrel_Config.ini 中 [Market] PaceScale=fast 不是 0 到 100 之间的数，已按默认值 1 执行。"));
}

// Creates the application object, runs every test slot in turn and returns the failure count; the
// .moc include is needed for the Q_OBJECT classes in this file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
