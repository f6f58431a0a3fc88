// The window's start in a home: in a folder that does not exist yet, the folder is made and the
// home's lock taken before anything else, so a pass never works a home that another program could
// work at the same time; "RunLog.txt", which grows line by line while the window runs, is capped
// as the run log is.
#include "GuiTestSupport.h"

#include "store/HomeLock.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace vendrel;
using guitest::TestHome;

class HomeStartTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartInAMissingFolderTakesTheLock();
    void runLogFileIsCappedAtStart_data();
    void runLogFileIsCappedAtStart();
};

void HomeStartTest::firstStartInAMissingFolderTakesTheLock() {
    TestHome base;
    const QString home = base.home() + QStringLiteral("/not/made/yet");
    QVERIFY(!QDir(home).exists());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base.xdg());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VENDREL_PROGRAM), {QStringLiteral("--home"), home});
    QVERIFY(program.waitForStarted());
    // The Log folder is made at the window's start-up, after the lock.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(home + QStringLiteral("/Log")).exists(), 10000);
    QCOMPARE(program.state(), QProcess::Running);
    {
        const store::HomeLock other(home.toStdString());
        QCOMPARE(int(other.state()), int(store::HomeLock::State::Busy));
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    // Ended, the program holds the home no more.
    const store::HomeLock after(home.toStdString());
    QCOMPARE(int(after.state()), int(store::HomeLock::State::Held));
}

void HomeStartTest::runLogFileIsCappedAtStart_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("kept"); // lines of the file once the window has started
    QTest::newRow("at the limit") << 5000 << 5001;
    QTest::newRow("over the limit") << 5001 << 1;
}

void HomeStartTest::runLogFileIsCappedAtStart() {
    QFETCH(int, lines);
    QFETCH(int, kept);
    TestHome home;
    home.initDataFile();
    QByteArray text;
    for (int i = 1; i <= lines; ++i)
        text += "11-15 08:05:09  old line " + QByteArray::number(i) + "\r\n";
    home.writeFile(QStringLiteral("RunLog.txt"), text);
    auto w = guitest::startWindow(home.options());
    // The window is still open: the file holds what the run log shows, its start line last.
    const QStringList file = QString::fromUtf8(home.readFile(QStringLiteral("RunLog.txt")))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(file.size(), kept);
    QCOMPARE(file, w->runLog()->lines());
    QVERIFY(file.last().endsWith(QStringLiteral("  程序启动...")));
}

QTEST_MAIN(HomeStartTest)
#include "HomeStartTest.moc"
