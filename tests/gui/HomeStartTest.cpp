// The window's start in a home: in a folder that does not exist yet, the folder is made and the
// home's lock taken before anything else, so a pass never works a home that another program could
// work at the same time; "RunLog.txt", which grows line by line while the window runs, is capped
// as the run log is. The command line is answered before any of that: --help, --version and a
// wrong command line need no display and touch no home.
#include "GuiTestSupport.h"

#include "base/Version.h"

#include "RunLogView.h"
#include "store/HomeLock.h"
#include "store/SystemClock.h"

#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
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
    void commandLineAnsweredWithoutWindowOrHome_data();
    void commandLineAnsweredWithoutWindowOrHome();
    void runLogFileIsUtf8UnderAGbkLocale();
    void runLogFileThatCannotBeWrittenIsToldOnce();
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

void HomeStartTest::commandLineAnsweredWithoutWindowOrHome_data() {
    QTest::addColumn<QStringList>("args"); // after "--home HOME"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString version = QStringLiteral("vendrel ") + QString::fromLatin1(VersionText) + QLatin1Char('\n');
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("--run-once")
                            << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("--home <DIR>")
                        << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version << QString();
    // Qt's own options of a window program are taken as they always were.
    QTest::newRow("Qt's options") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                                 QStringLiteral("-reverse"), QStringLiteral("--version")}
                                  << 0 << version << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2 << QString()
                                    << QStringLiteral("vendrel: Unknown option 'frobnicate'.");
    QTest::newRow("stray argument") << QStringList{QStringLiteral("shop")} << 2 << QString()
                                    << QStringLiteral("vendrel: unexpected argument: shop");
    QTest::newRow("--home without its folder")
        << QStringList{QStringLiteral("--run-once"), QStringLiteral("--home")} << 2 << QString()
        << QStringLiteral("vendrel: Missing value after '--home'.");
}

void HomeStartTest::commandLineAnsweredWithoutWindowOrHome() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // HOME, the per-user home and the configuration all in an empty folder, which stays empty.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString home = base.path() + QStringLiteral("/home");
    // No display at all: a window program that made its QApplication would stop for want of one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), base.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), base.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base.path() + QStringLiteral("/config"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VENDREL_PROGRAM), QStringList{QStringLiteral("--home"), home} + args);
    QVERIFY(program.waitForFinished(20000));
    const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status, qPrintable(stdOut + stdErr));
    if (status == 0) {
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    } else {
        // The reason, then the usage with every option.
        QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
        QVERIFY2(stdErr.contains(QStringLiteral("--run-once")), qPrintable(stdErr));
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    }
    QVERIFY2(QDir(base.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             qPrintable(QDir(base.path())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                            .join(QLatin1Char(' '))));
}

// Under a GBK locale (generated by scripts/setup.sh) the window writes its run log in UTF-8 like
// vendrel-cli, and a run log an earlier version wrote in GBK still loads.
void HomeStartTest::runLogFileIsUtf8UnderAGbkLocale() {
    QProcess locales;
    locales.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    QVERIFY(locales.waitForFinished(10000));
    QVERIFY2(QString::fromLatin1(locales.readAllStandardOutput()).contains(QStringLiteral("zh_CN.gbk")),
             "the zh_CN.GBK locale is missing: scripts/setup.sh generates it");
    TestHome home;
    home.initDataFile();
    // "11-15 08:05:09  旧的一行" in GBK, as the window wrote it before.
    home.writeFile(QStringLiteral("RunLog.txt"), "11-15 08:05:09  \xBE\xC9\xB5\xC4\xD2\xBB\xD0\xD0\r\n");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.xdg());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.GBK"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VENDREL_PROGRAM), {QStringLiteral("--home"), home.home()});
    QVERIFY(program.waitForStarted());
    // The start line is appended as soon as it is shown, in UTF-8.
    const QByteArray started = QStringLiteral("  程序启动...\r\n").toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT(home.readFile(QStringLiteral("RunLog.txt")).endsWith(started), 10000);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    // Closing rewrote the whole file from the run log: every line of it in UTF-8.
    const QByteArray bytes = home.readFile(QStringLiteral("RunLog.txt"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    QVERIFY2(!utf8.hasError(), bytes.toHex(' ').constData());
    QVERIFY2(text.startsWith(QStringLiteral("11-15 08:05:09  旧的一行\r\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("  程序启动...\r\n")), qPrintable(text));
}

// A full disk under "RunLog.txt" (/dev/full fails every write, whoever runs the test): the run log
// says so on screen in Chinese, with what to do and the system's reason, once and not at every line.
void HomeStartTest::runLogFileThatCannotBeWrittenIsToldOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("RunLog.txt"));
    app::RunLogView view(store::SystemClock::instance());
    view.load(file);
    // Linked only now: read, /dev/full would never end.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), file));
    view.add(QStringLiteral("程序启动..."));
    view.add(QStringLiteral("正在检查 shop 的设置."));
    const QStringList lines = view.lines();
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith(QStringLiteral("  程序启动...")), qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(
                 QStringLiteral("  运行日志无法写入 ") + file +
                 QStringLiteral("：磁盘已满，写不进去：请在数据文件夹所在的磁盘上腾出空间，然后再试（")),
             qPrintable(lines[1]));
    QVERIFY2(lines[1].endsWith(QStringLiteral("No space left on device）")), qPrintable(lines[1]));
    QVERIFY2(lines[2].endsWith(QStringLiteral("  正在检查 shop 的设置.")), qPrintable(lines[2]));
}

QTEST_MAIN(HomeStartTest)
#include "HomeStartTest.moc"
