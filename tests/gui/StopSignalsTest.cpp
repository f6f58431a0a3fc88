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
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vendrel;
using app::MainWindow;
using app::MessageBox;
using guitest::TestHome;

namespace {

enum class Moment { AtStart, InQtStart, Idle, DataFileBox, BusyHomeBox };

// As the program does first in main(): the stop signals of this process wait for the StopSignals
// of the test, in every thread.
[[maybe_unused]] const bool g_blocked = [] {
    app::StopSignals::blockStopSignals();
    return true;
}();

// A TCP port of an X display (6000 + n) that accepts connections and never answers them.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int n = 50; n < 100 && m_socket < 0; ++n) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, 4) == 0) {
                m_socket = fd;
                m_number = n;
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~SilentDisplay() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;

    int number() const { return m_number; }
    // Whether a client has connected (taken and kept open, unanswered).
    bool connected() const {
        pollfd pending{m_socket, POLLIN, 0};
        return m_socket >= 0 && ::poll(&pending, 1, 0) == 1;
    }

private:
    int m_socket = -1;
    int m_number = -1;
};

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
        QTest::addRow("in Qt's start %s", s.name) << int(Moment::InQtStart) << s.sig;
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
    // An X server that takes the connection and never answers: Qt's start waits for it for ever.
    const SilentDisplay display;
    if (moment == int(Moment::InQtStart)) {
        QVERIFY2(display.number() >= 0, "no free port for the silent display");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral("127.0.0.1:%1").arg(display.number()));
    }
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
    if (moment == int(Moment::InQtStart)) {
        QTRY_VERIFY_WITH_TIMEOUT(display.connected(), 10000);
        QTest::qWait(300);
        QCOMPARE(program.state(), QProcess::Running); // still waiting for the display's answer
        ::kill(static_cast<pid_t>(program.processId()), signal);
    }
    if (moment == int(Moment::AtStart) || moment == int(Moment::InQtStart)) {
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
    QStringList expected = {QStringLiteral("程序启动..."), QStringLiteral("程序关闭...")};
    if (moment == int(Moment::DataFileBox)) // why the data file did not open, with the engine's reason
        expected.insert(1, QStringLiteral("找不到数据文件： \"%1\" file is encrypted or is not a database")
                               .arg(home.file(QStringLiteral("vdData.mdb"))));
    QCOMPARE(savedRunLog(home), expected);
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
