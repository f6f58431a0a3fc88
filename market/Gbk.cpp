#include "market/Gbk.h"

#include <cerrno>
#include <iconv.h>

namespace vendrel::market {

namespace {

const std::string_view ReplacementUtf8 = "\xEF\xBF\xBD";
const std::string_view EuroUtf8 = "\xE2\x82\xAC";

// One conversion descriptor per thread and direction: an iconv_t carries state and must not be
// shared between threads, and opening one per call would cost more than most conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of in as it can, appending to out. Returns 0 when all of in was used, else
    // the errno of the stop (EILSEQ or EINVAL) with in advanced to the offending byte.
    int convert(std::string_view& in, std::string& out) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        while (!in.empty()) {
            char buffer[4096];
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            if (error != 0 && error != E2BIG) {
                return error;
            }
        }
        return 0;
    }

private:
    iconv_t m_cd;
};

// Length of the well-formed UTF-8 sequence at the start of s, or 0 when it is not one (stray
// continuation byte, overlong form, surrogate, above U+10FFFF, cut short).
std::size_t utf8SequenceLength(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

} // namespace

std::string gbkToUtf8(std::string_view gbk) {
    thread_local Converter decoder("UTF-8", "GB18030");
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    while (!gbk.empty()) {
        if (!decoder.valid() || decoder.convert(gbk, out) == 0) {
            break;
        }
        // GB18030 leaves out the single byte 0x80 that the Windows GBK code page uses for the euro
        // sign, which utf8ToGbk writes; read it back the same way.
        out += static_cast<unsigned char>(gbk.front()) == 0x80 ? EuroUtf8 : ReplacementUtf8;
        gbk.remove_prefix(1);
    }
    if (!decoder.valid()) {
        for (const char c : gbk) {
            out += static_cast<unsigned char>(c) < 0x80 ? std::string_view(&c, 1) : ReplacementUtf8;
        }
    }
    return out;
}

std::string utf8ToGbk(std::string_view utf8) {
    thread_local Converter encoder("GBK", "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        if (!encoder.valid() || encoder.convert(utf8, out) == 0) {
            break;
        }
        // Either a character GBK lacks (skip it whole) or a byte that is not UTF-8 (skip that byte).
        const std::size_t length = utf8SequenceLength(utf8);
        out += '?';
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
    if (!encoder.valid()) {
        for (const char c : utf8) {
            out += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        }
    }
    return out;
}

} // namespace vendrel::market
