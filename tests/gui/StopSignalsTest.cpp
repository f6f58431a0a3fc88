// A stop signal ends the window whatever it shows: a message box of the start-up, the close question,
// or nothing at all; the run log is saved on the way out.
#include "StopSignals.h"
#include "GuiTestSupport.h"
#include "MessageBox.h"

#include "store/HomeLock.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <unistd.h>

using namespace vendrel;
using app::MainWindow;
using app::MessageBox;
using guitest::TestHome;

namespace {

enum class Moment { AtStart, Idle, DataFileBox, BusyHomeBox };

// As the program does first in main(): the stop signals of this process wait for the StopSignals
// of the test, in every thread.
[[maybe_unused]] const bool g_blocked = [] {
    app::StopSignals::blockStopSignals();
    return true;
}();

QStringList savedRunLog(const TestHome& home) {
    QStringList lines;
    for (const QString& line :
         QString::fromUtf8(home.readFile(QStringLiteral("RunLog.txt"))).split(QStringLiteral("\r\n")))
        if (!line.isEmpty())
            lines << line.mid(QStringLiteral("MM-dd hh:mm:ss  ").size());
    return lines;
}

} // namespace

class StopSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void programEndsOnSignal_data();
    void programEndsOnSignal();
    // Last: the signal handled in this process leaves its event loops told to end.
    void closeQuestionEndsOnSignal();
};

void StopSignalsTest::programEndsOnSignal_data() {
    QTest::addColumn<int>("moment");
    QTest::addColumn<int>("signal");
    const struct {
        const char* name;
        int sig;
    } signals_[] = {{"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
    for (const auto& s : signals_) {
        QTest::addRow("at start %s", s.name) << int(Moment::AtStart) << s.sig;
        QTest::addRow("idle %s", s.name) << int(Moment::Idle) << s.sig;
        QTest::addRow("data file box %s", s.name) << int(Moment::DataFileBox) << s.sig;
        QTest::addRow("busy home box %s", s.name) << int(Moment::BusyHomeBox) << s.sig;
    }
}

void StopSignalsTest::programEndsOnSignal() {
    QFETCH(int, moment);
    QFETCH(int, signal);
    TestHome home;
    home.initDataFile();
    home.writeFile(QStringLiteral("vendrel_Config.ini"), "[Config]\r\nAutoRun=0\r\n");
    std::unique_ptr<store::HomeLock> otherProgram;
    if (moment == int(Moment::DataFileBox)) // the data file is there but does not open with this key
        home.writeFile(QStringLiteral("vendrel_Config.ini"),
                       "[Config]\r\nAutoRun=0\r\nDatabasePassword=not-the-key\r\n");
    if (moment == int(Moment::BusyHomeBox))
        otherProgram = std::make_unique<store::HomeLock>(home.home().toStdString());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.xdg());
    program.setProcessEnvironment(env);
    program.setChildProcessModifier([moment, signal] {
        // The program starts as from a shell, with no stop signal blocked (this process blocks them).
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        if (moment == int(Moment::AtStart)) {
            // The signal is there before the program's first instruction, blocked and pending, as
            // one that comes before the program could do anything about it.
            sigemptyset(&set);
            sigaddset(&set, signal);
            ::sigprocmask(SIG_BLOCK, &set, nullptr);
            ::kill(::getpid(), signal);
        }
    });
    program.start(QStringLiteral(VENDREL_PROGRAM), {QStringLiteral("--home"), home.home()});
    QVERIFY(program.waitForStarted());
    if (moment == int(Moment::AtStart)) {
        // Taken as a stop, never by the default action: the program ends before its window opens.
        QVERIFY2(program.waitForFinished(10000), "the program did not end on the signal");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(savedRunLog(home).isEmpty());
        return;
    }
    // The Log folder is made just before the data file is opened and its box shown; the busy home's
    // box comes before anything is made.
    if (moment != int(Moment::BusyHomeBox))
        QTRY_VERIFY_WITH_TIMEOUT(QDir(home.file(QStringLiteral("Log"))).exists(), 10000);
    QTest::qWait(1000);
    QCOMPARE(program.state(), QProcess::Running); // waiting in its box, or idle
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY2(program.waitForFinished(10000), "the program did not end on the signal");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);

    if (moment == int(Moment::BusyHomeBox)) {
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(savedRunLog(home).isEmpty()); // the home belongs to the other program
        return;
    }
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(savedRunLog(home), QStringList({QStringLiteral("程序启动..."), QStringLiteral("程序关闭...")}));
}

void StopSignalsTest::closeQuestionEndsOnSignal() {
    TestHome home;
    home.initDataFile();
    auto w = guitest::startWindow(home.options());
    app::StopSignals stopSignals;
    connect(&stopSignals, &app::StopSignals::stopRequested, w.get(), &MainWindow::finishClose);
    QSignalSpy closed(w.get(), &MainWindow::closed);
    // A real box this time, with its own event loop, as a person would see it.
    MessageBox::setUnattended(false);
    bool boxShown = false;
    QTimer::singleShot(300, [&boxShown] {
        boxShown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        ::kill(::getpid(), SIGTERM);
    });
    w->close(); // asks "您确定您要退出本软件吗？" and returns when the box has ended
    MessageBox::setUnattended(true);
    QVERIFY(boxShown);
    QVERIFY(app::StopSignals::requested());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(savedRunLog(home).last(), QStringLiteral("程序关闭..."));
}

QTEST_MAIN(StopSignalsTest)
#include "StopSignalsTest.moc"
