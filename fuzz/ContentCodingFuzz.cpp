// The decoder of compressed answers, given made-up bodies: it returns at most the limit or throws
// HttpError, and nothing else. The first input byte chooses the Content-Encoding; when its top bit
// is set, the rest is compressed first and must come back unchanged.
#include "market/ContentCoding.h"
#include "market/HttpError.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kLimit = 1 << 20;

struct Coding {
    const char* header;
    int windowBits; // how the round trip compresses
};

const Coding kCodings[] = {
    {"gzip", 16 + MAX_WBITS},
    {"deflate", MAX_WBITS},
    {"deflate", -MAX_WBITS},
    {"x-gzip, identity", 16 + MAX_WBITS},
};

std::string compressed(std::string_view data, int windowBits) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Coding& coding = kCodings[data[0] % (sizeof kCodings / sizeof kCodings[0])];
    const bool roundTrip = (data[0] & 0x80) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string body = roundTrip ? compressed(rest, coding.windowBits) : std::string(rest);
    try {
        const std::string decoded = vendrel::market::decodeContent(coding.header, body, kLimit, "fuzz:80");
        if (decoded.size() > kLimit)
            std::abort();
        if (roundTrip && decoded != rest)
            std::abort();
    } catch (const vendrel::market::HttpError&) {
        if (roundTrip)
            std::abort(); // what zlib made must decode
    }
    return 0;
}
