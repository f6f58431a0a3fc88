// The window's first start in a home folder that does not exist yet: the folder is made and the
// home's lock taken before anything else, so a pass never works a home that another program could
// work at the same time.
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

QTEST_MAIN(HomeStartTest)
#include "HomeStartTest.moc"
