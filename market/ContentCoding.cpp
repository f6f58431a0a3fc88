/*
 * Undoes a Content-Encoding list with zlib's inflate, undoing the codings from the last one
 * applied. decodeContent splits and filters the header value, then hands each gzip or deflate
 * entry to inflateBody. inflateBody chooses the wrapper, holds the z_stream through Inflater and
 * pulls output in 64 KiB steps. It checks each step against the limit before appending it. Every
 * failure becomes an HttpError that names the server.
 */
#include "market/ContentCoding.h"

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "market/HttpError.h"

#include <zlib.h>

#include <vector>

namespace vendrel::market {

namespace {

enum class Wrapper { Gzip, Zlib, Raw };

constexpr std::size_t kOutputStep = std::size_t{64} * 1024;

// A zlib stream header: compression method 8 in the low nibble of the first byte, and the two
// bytes as a big-endian number divisible by 31.
bool hasZlibHeader(std::string_view data) {
    if (data.size() < 2)
        return false;
    const auto first = static_cast<unsigned char>(data[0]);
    const auto second = static_cast<unsigned char>(data[1]);
    // For example, 0x78 0x9C passes: the low nibble is 8, and 0x789C is 30876, which is 31 times
    // 996. Raw deflate data seldom passes both tests, which is how the two deflate forms are told
    // apart.
    return (first & 0x0f) == 8 && ((first << 8) | second) % 31 == 0;
}

// "64 MiB", or the number of bytes when the limit is no whole number of MiB.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // 64 << 20 gives "64 MiB", while 1000 and 0 give "1000 bytes" and "0 bytes".
    return bytes % kMiB == 0 && bytes != 0 ? std::to_string(bytes / kMiB) + " MiB"
                                           : std::to_string(bytes) + " bytes";
}

bool hasGzipMagic(const unsigned char* data, std::size_t size) {
    return size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

class Inflater {
public:
    explicit Inflater(Wrapper wrapper) {
        // Adding 16 to the window bits makes zlib expect the gzip header and trailer, and negative
        // bits mean raw deflate with neither wrapper nor check value.
        const int bits = wrapper == Wrapper::Gzip   ? 16 + MAX_WBITS
                         : wrapper == Wrapper::Zlib ? MAX_WBITS
                                                    : -MAX_WBITS;
        // m_ok records whether inflateInit2 succeeded, and the destructor calls inflateEnd only in
        // that case.
        m_ok = inflateInit2(&m_stream, bits) == Z_OK;
    }
    ~Inflater() {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return m_ok; }
    z_stream& stream() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

std::string inflateBody(std::string_view in, Wrapper wrapper, const char* name, std::size_t limit,
                        const std::string& where) {
    const std::string failure = "answer from " + where + " cannot be decoded (" + name + "): ";
    Inflater inflater(wrapper);
    if (!inflater.ok())
        throw HttpError(failure + "no memory for the decoder");
    z_stream& zs = inflater.stream();
    // Bodies are bounded well below 4 GiB before they get here, so the count fits zlib's uInt.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    std::string out;
    std::vector<unsigned char> step(kOutputStep);
    for (;;) {
        zs.next_out = step.data();
        zs.avail_out = static_cast<uInt>(step.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t got = step.size() - zs.avail_out;
        // The step is compared with the room left instead of adding it to out.size(). With the
        // limit 64 MiB and out 10 KiB short of it, a full 64 KiB step throws before anything is
        // appended.
        if (got > limit - out.size())
            throw HttpError("answer from " + where + " has a body larger than " + sizeText(limit) +
                            " once decoded");
        out.append(reinterpret_cast<const char*>(step.data()), got);
        if (rc == Z_STREAM_END) {
            // Several gzip members one after the other make one body, as gzip itself reads them;
            // whatever else follows the end of the data is left unread, as browsers do.
            if (wrapper == Wrapper::Gzip && hasGzipMagic(zs.next_in, zs.avail_in) &&
                inflateReset(&zs) == Z_OK)
                continue;
            return out;
        }
        // All input was used and inflate still needs more, so the stream was cut short.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            throw HttpError(failure + "the data ends too soon");
        if (rc != Z_OK)
            throw HttpError(failure + (zs.msg ? zs.msg : "corrupt data"));
    }
}

} // namespace

std::string decodeContent(std::string_view coding, std::string body, std::size_t limit,
                          const std::string& where) {
    std::vector<std::string_view> codings;
    // Using <= lets the last entry, after the final comma, be visited. "gzip, identity,deflate"
    // yields gzip and deflate, and deflate is undone first. An empty value yields no entries.
    for (std::size_t start = 0; start <= coding.size();) {
        std::size_t end = coding.find(',', start);
        if (end == std::string_view::npos)
            end = coding.size();
        const std::string_view one =
            base::trimmed(coding.substr(start, end - start), base::TrimSet::SpacesAndTabs);
        if (!one.empty() && !base::equalsIgnoreAsciiCase(one, "identity"))
            codings.push_back(one);
        start = end + 1;
    }
    for (auto it = codings.rbegin(); it != codings.rend(); ++it) {
        // Inflating zero bytes would throw "ends too soon", so an empty body returns at once,
        // before any remaining coding is checked, even an unknown one.
        if (body.empty())
            return body;
        if (base::equalsIgnoreAsciiCase(*it, "gzip") || base::equalsIgnoreAsciiCase(*it, "x-gzip"))
            body = inflateBody(body, Wrapper::Gzip, "gzip", limit, where);
        else if (base::equalsIgnoreAsciiCase(*it, "deflate"))
            body = inflateBody(body, hasZlibHeader(body) ? Wrapper::Zlib : Wrapper::Raw, "deflate", limit,
                               where);
        else
            throw HttpError("answer from " + where + " has a Content-Encoding this client cannot decode: " +
                            std::string(it->substr(0, 40)));
    }
    return body;
}

} // namespace vendrel::market
