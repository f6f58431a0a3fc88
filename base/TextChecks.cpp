#include "base/TextChecks.h"

#include <cerrno>
#include <iconv.h>

namespace vendrel::base {

bool hasControlCharacter(std::string_view utf8) {
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return true;
    }
    return false;
}

bool encodesInGbk(std::string_view utf8) {
    // The same conversion as the one that encodes pages and form bodies (glibc's "GBK"), so that
    // what passes here is exactly what is sent unchanged.
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool ok = true;
    char* src = const_cast<char*>(utf8.data());
    std::size_t srcLeft = utf8.size();
    while (srcLeft > 0) {
        char buffer[256];
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false; // EILSEQ: no GBK code or not UTF-8; EINVAL: cut short
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

} // namespace vendrel::base
