#include "RunLogFile.h"

#include "base/AsciiCase.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#ifndef Q_OS_WIN
#include <iconv.h>
#include <langinfo.h>
#endif

#include <cerrno>
#include <clocale>
#include <string>

namespace vendrel::app {

namespace {

#ifndef Q_OS_WIN
// The iconv name of the encoding of the user's locale (LC_ALL, LC_CTYPE, LANG), or empty when it is
// UTF-8 or ASCII. Read from a locale object of its own: Qt switches the program's own character
// type to UTF-8 when the user's is not.
std::string localeCodeset() {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return {};
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    std::string upper;
    for (const char c : codeset)
        if (c != '-' && c != '_')
            upper += base::toUpperAscii(c);
    if (upper.empty() || upper == "UTF8" || upper == "ANSIX3.41968" || upper == "ASCII" || upper == "USASCII")
        return {};
    return codeset;
}

// Converts through iconv; an input byte sequence the source encoding refuses becomes the
// replacement text and conversion goes on after it.
QByteArray iconvConvert(const char* to, const char* from, const QByteArray& input,
                        const QByteArray& replacement, int unitSize) {
    iconv_t cd = iconv_open(to, from);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    char* in = const_cast<char*>(input.constData());
    auto inLeft = static_cast<size_t>(input.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): skip one unit of the input.
        out.append(replacement);
        const size_t skip = std::min(inLeft, static_cast<size_t>(unitSize));
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return out;
}
#endif

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() only names the work; converting its result does it.
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

} // namespace

QString RunLogFile::decode(const QByteArray& bytes) {
    if (isUtf8(bytes))
        return QString::fromUtf8(bytes);
        // Not UTF-8: a run log an earlier version wrote in the locale's encoding.
#ifndef Q_OS_WIN
    const std::string codeset = localeCodeset();
    if (!codeset.empty())
        return QString::fromUtf8(
            iconvConvert("UTF-8", codeset.c_str(), bytes, QByteArray("\xEF\xBF\xBD"), 1));
    return QString::fromUtf8(bytes);
#else
    QStringDecoder system(QStringDecoder::System);
    return system.decode(bytes);
#endif
}

QByteArray RunLogFile::encode(const QString& text) {
    return text.toUtf8();
}

bool RunLogFile::load(const QString& file, QStringList& lines) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    QString text = decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    in.close();
    if (lines.size() > LineLimit) {
        QFile emptied(file);
        emptied.open(QIODevice::WriteOnly | QIODevice::Truncate); // a failure leaves a longer file
    } else if (!isUtf8(bytes)) {
        // An older file in the locale's encoding becomes UTF-8 before the first line is appended,
        // so the file never mixes the two.
        save(file, lines);
    }
    return true;
}

bool RunLogFile::append(const QString& file, const QString& line, QString* error) {
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    const QByteArray bytes = encode(text);
    // Closing hands the bytes to the system; a kill of the program cannot lose them after that.
    const bool written = out.write(bytes) == bytes.size();
    if (!written && error)
        *error = out.errorString();
    out.close();
    if (written && out.error() != QFileDevice::NoError && error)
        *error = out.errorString();
    return written && out.error() == QFileDevice::NoError;
}

bool RunLogFile::save(const QString& file, const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(encode(text));
    return out.commit();
}

} // namespace vendrel::app
