/*
 * Converts what the user typed from the locale's character set to UTF-8 with iconv. localeCodeset
 * asks a private locale object for its codeset and returns empty where no conversion is needed.
 * localeToUtf8 converts one string in buffer-sized pieces, and argumentsAsUtf8 looks the codeset
 * up once before passing each argument through it.
 */
#include "LocaleText.h"

#include "base/AsciiCase.h"

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>

namespace vendrel::cli {

std::string localeCodeset() {
    // A locale object of its own: the program's global locale stays "C", so numbers and messages
    // keep their one form.
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return {};
    std::string codeset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    std::string plain;
    for (const char c : codeset)
        if (c != '-' && c != '_')
            plain += base::toUpperAscii(c);
    // The spellings are compared after dropping '-' and '_' and upper-casing, so "utf-8", "UTF8"
    // and "us-ascii" all match and give the empty result.
    if (plain.empty() || plain == "UTF8" || plain == "ANSIX3.41968" || plain == "ASCII" || plain == "USASCII")
        return {};
    return codeset;
}

std::string localeToUtf8(std::string_view text, const std::string& codeset) {
    if (codeset.empty() || text.empty())
        return std::string(text);
    iconv_t cd = ::iconv_open("UTF-8", codeset.c_str());
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string out;
    // iconv takes char** for its input, though it only advances the pointer.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    bool valid = true;
    while (inLeft > 0) {
        char buffer[4096];
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        // E2BIG only means the 4096-byte buffer filled: its bytes are kept and the loop goes on;
        // any other failure, such as an invalid sequence, drops the output and returns text as
        // typed.
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            valid = false;
            break;
        }
    }
    ::iconv_close(cd);
    return valid ? out : std::string(text);
}

std::vector<std::string> argumentsAsUtf8(int argc, char** argv) {
    const std::string codeset = localeCodeset();
    std::vector<std::string> args;
    // Starts at 1 to skip the program's name.
    for (int i = 1; i < argc; ++i)
        args.push_back(localeToUtf8(argv[i], codeset));
    return args;
}

} // namespace vendrel::cli
