// The texts the window adds, read from its sources: Chinese sentences take full-width punctuation,
// and each thing has one word. The texts shop owners know from earlier releases of Vendrel keep
// their own spelling (ASCII punctuation included); they are the table of exceptions below.
#include "Convert.h"

#include "store/DateTime.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Text {
    QString where; // file:line
    QString text;
};

// The texts kept byte for byte, ASCII punctuation and all.
const QStringList kKeptTexts = {
    QStringLiteral("程序启动..."),           QStringLiteral("程序关闭..."),
    QStringLiteral("  程序已停止运行."),     QStringLiteral(" 程序运行中..."),
    QStringLiteral("软件已有新版,请升级."),  QStringLiteral("保存成功!"),
    QStringLiteral("交易成功:对方评价后的"), QStringLiteral("交易成功:需要我评价的"),
    QStringLiteral("上架数量与间隔时间"),
};

// The text with the kept texts it quotes taken out.
QString ownWords(QString text) {
    for (const QString& kept : kKeptTexts)
        text.remove(kept);
    return text;
}

// A word and the other words that must not name the same thing beside it.
struct OneWord {
    QString word;
    QStringList others;
};
const OneWord kOneWords[] = {
    {QStringLiteral("账号"), {QStringLiteral("账户"), QStringLiteral("帐号"), QStringLiteral("帐户")}},
    // Counted items are 件, as the summary of a pass counts them.
    {QStringLiteral("件"), {QStringLiteral("笔")}},
    {QStringLiteral("数据文件夹"), {QStringLiteral("程序文件夹"), QStringLiteral("主目录")}},
    {QStringLiteral("件数"), {QStringLiteral("数量")}},
};

const QRegularExpression kChinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));

QString readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// Every text with Chinese in it: tr(), translate() and QStringLiteral() in the sources, the strings
// of the forms, the text of the local pages, and the export's headers.
QList<Text> windowTexts() {
    const QString root = QStringLiteral(VENDREL_SOURCE_DIR);
    QStringList files;
    for (const char* pattern : {"*.cpp", "*.ui", "*.html"}) {
        for (const QString& dir : {QStringLiteral("/app"), QStringLiteral("/app/pages")})
            for (const QString& name :
                 QDir(root + dir).entryList({QString::fromLatin1(pattern)}, QDir::Files))
                files << root + dir + QLatin1Char('/') + name;
    }
    files << root + QStringLiteral("/store/ActivityCsv.cpp");
    const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    const QRegularExpression uiString(QStringLiteral("<string>([^<]*)</string>"));
    const QRegularExpression htmlText(QStringLiteral(">([^<]+)<"));
    QList<Text> texts;
    for (const QString& path : files) {
        const QString source = readFile(path);
        const QRegularExpression& pattern = path.endsWith(QLatin1String(".ui"))     ? uiString
                                            : path.endsWith(QLatin1String(".html")) ? htmlText
                                                                                    : literal;
        for (auto it = pattern.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString text = match.captured(1);
            if (!text.contains(kChinese))
                continue;
            const int line =
                static_cast<int>(source.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
            texts.push_back(
                {QDir(root).relativeFilePath(path) + QLatin1Char(':') + QString::number(line), text});
        }
    }
    return texts;
}

} // namespace

class WordingTest : public QObject {
    Q_OBJECT
private slots:
    void findsTheTexts();
    void fullWidthPunctuationInChinese();
    void oneWordForEachThing();
    void datesInChineseWhateverTheLocale();
};

// The reading itself works: a known text of each kind is found.
void WordingTest::findsTheTexts() {
    QStringList all;
    for (const Text& t : windowTexts())
        all << t.text;
    for (const QString& known : {QStringLiteral("从未执行"), QStringLiteral("交易成功:对方评价后的"),
                                 QStringLiteral("件数为999"), QStringLiteral("打开数据文件夹(&O)")})
        QVERIFY2(all.contains(known), qPrintable(known));
    QVERIFY(all.size() > 200);
}

// ASCII . , ! : ; ? after a Chinese character or full-width sign (a blank between counts too), or a
// colon right after a placeholder in a Chinese sentence.
void WordingTest::fullWidthPunctuationInChinese() {
    const QRegularExpression afterChinese(
        QStringLiteral("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff01}-\\x{ff5e}] ?[.,!:;?]"));
    const QRegularExpression afterPlaceholder(QStringLiteral("%\\d[:;]"));
    QStringList found;
    for (const Text& t : windowTexts()) {
        const QString own = ownWords(t.text);
        if (own.contains(afterChinese) || own.contains(afterPlaceholder))
            found << t.where + QStringLiteral(": ") + t.text;
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

void WordingTest::oneWordForEachThing() {
    QStringList found;
    for (const Text& t : windowTexts()) {
        const QString own = ownWords(t.text);
        for (const OneWord& one : kOneWords)
            for (const QString& other : one.others)
                if (own.contains(other))
                    found << t.where + QStringLiteral(": ") + t.text + QStringLiteral(" (") + other +
                                 QStringLiteral(" → ") + one.word + QLatin1Char(')');
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// The status bars and the grids write dates in the Chinese style even where the desktop's locale
// says English or nothing.
void WordingTest::datesInChineseWhateverTheLocale() {
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        QLocale::setDefault(locale);
        QCOMPARE(vendrel::app::dateTimeText(vendrel::store::makeDateTime(2026, 12, 14, 11, 13, 33)),
                 QStringLiteral("2026/12/14 11:13:33"));
    }
    QLocale::setDefault(before);
}

QTEST_MAIN(WordingTest)
#include "WordingTest.moc"
