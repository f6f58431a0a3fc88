#include "RunLogFile.h"

#include "base/AsciiCase.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#ifndef Q_OS_WIN
#include <iconv.h>
#include <langinfo.h>
#endif

#include <cerrno>
#include <string>

namespace vendrel::app {

namespace {

#ifndef Q_OS_WIN
// The iconv name of the locale's encoding, or empty when Qt's UTF-8 handling applies.
std::string localeCodeset() {
    std::string codeset = nl_langinfo(CODESET);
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

} // namespace

QString RunLogFile::decode(const QByteArray& bytes) {
#ifndef Q_OS_WIN
    const std::string codeset = localeCodeset();
    if (!codeset.empty()) {
        const QByteArray utf8 = iconvConvert("UTF-8", codeset.c_str(), bytes, QByteArray("\xEF\xBF\xBD"), 1);
        return QString::fromUtf8(utf8);
    }
    return QString::fromUtf8(bytes);
#else
    QStringDecoder decoder(QStringDecoder::System);
    return decoder.decode(bytes);
#endif
}

QByteArray RunLogFile::encode(const QString& text) {
#ifndef Q_OS_WIN
    const std::string codeset = localeCodeset();
    if (!codeset.empty()) {
        // A character the locale's encoding lacks is written as "?": the line stays, the character
        // cannot.
        const QByteArray utf32 = [&] {
            QStringEncoder enc(QStringEncoder::Utf32LE);
            return QByteArray(enc.encode(text));
        }();
        return iconvConvert(codeset.c_str(), "UTF-32LE", utf32, QByteArray("?"), 4);
    }
    return text.toUtf8();
#else
    QStringEncoder encoder(QStringEncoder::System);
    return encoder.encode(text);
#endif
}

bool RunLogFile::load(const QString& file, QStringList& lines) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QString text = decode(in.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    in.close();
    if (lines.size() > LineLimit) {
        QFile emptied(file);
        emptied.open(QIODevice::WriteOnly | QIODevice::Truncate); // a failure leaves a longer file
    }
    return true;
}

bool RunLogFile::append(const QString& file, const QString& line) {
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = encode(text);
    // Closing hands the bytes to the system; a kill of the program cannot lose them after that.
    const bool written = out.write(bytes) == bytes.size();
    out.close();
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
