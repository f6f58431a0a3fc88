/*
 * Checks decodeContent, which undoes a Content-Encoding list on an answer body and reports
 * failures as HttpError messages naming the server. Coding names ignore case, and blanks and empty
 * entries are skipped. The decoded size is held to a limit. The compressed inputs come from the
 * compressed helper in Compress.h.
 */
#include "Compress.h"

#include "market/ContentCoding.h"
#include "market/HttpError.h"

#include <gtest/gtest.h>

using namespace vendrel::market;
using namespace vendrel::market::test;
using namespace std::string_literals;

namespace {

// Turns a failure into its message so each case compares one string; the default limit is 1 << 20,
// that is 1048576 bytes.
std::string decodedOrFailure(std::string_view coding, const std::string& body, std::size_t limit = 1 << 20) {
    try {
        return decodeContent(coding, body, limit, "server:80");
    } catch (const HttpError& e) {
        return "failed: "s + e.what();
    }
}

// GBK bytes, as the marketplace's pages are made of.
const std::string kPage =
    "<html>\xB5\xC7 \xC2\xBC <input name='_tb_token_' type='hidden' value='t0k'></html>\r\n";

TEST(ContentCoding, EveryCodingAServerSendsIsUndone) {
    // One gzip body serves several cases, among them the one cut 9 bytes short and the one with
    // bytes after its end.
    const std::string gzip = compressed(kPage, kGzip);
    struct Case {
        const char* name;
        std::string coding;
        std::string body;
        std::string decoded;
    } const cases[] = {
        {"gzip", "gzip", gzip, kPage},
        {"old name and letter case", "X-GZip", gzip, kPage},
        {"deflate in its zlib wrapper", "deflate", compressed(kPage, kZlib), kPage},
        {"deflate without a wrapper", "Deflate", compressed(kPage, kRawDeflate), kPage},
        {"identity and blanks", " identity ,, ", kPage, kPage},
        {"two members make one body", "gzip", compressed("first ", kGzip) + compressed("second", kGzip),
         "first second"},
        // Applied in the order listed, undone from the last.
        {"a list", "deflate, gzip", compressed(compressed(kPage, kZlib), kGzip), kPage},
        {"empty body", "gzip", "", ""},
        {"bytes after the end are left", "gzip", gzip + "junk", kPage},
        {"cut short", "gzip", gzip.substr(0, gzip.size() - 9),
         "failed: answer from server:80 cannot be decoded (gzip): the data ends too soon"},
        {"not compressed at all", "gzip", kPage, "failed: answer from server:80 cannot be decoded (gzip): "},
        {"unknown coding", "br", kPage,
         "failed: answer from server:80 has a Content-Encoding this client cannot decode: br"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = decodedOrFailure(c.coding, c.body);
        // Expected failures ending in a blank are prefix checks; every other expected result must
        // match exactly.
        if (c.decoded.rfind("failed: ", 0) == 0 && c.decoded.back() == ' ') {
            EXPECT_EQ(result.rfind(c.decoded, 0), 0u) << result; // zlib words the rest
        } else {
            EXPECT_EQ(result, c.decoded);
        }
    }
}

TEST(ContentCoding, DecodedSizeIsBoundedByTheLimit) {
    // A few hundred bytes that inflate to far more than the limit: refused once the limit is
    // passed, without inflating the rest.
    const std::size_t limit = 100000;
    // deflate covers both the zlib-wrapped and the raw stream, so both wrappers go under that one
    // name.
    for (const int wrapper : {kGzip, kZlib, kRawDeflate}) {
        SCOPED_TRACE(wrapper);
        const std::string coding = wrapper == kGzip ? "gzip" : "deflate";
        // Exactly limit bytes decode in full; one byte more is refused.
        EXPECT_EQ(decodedOrFailure(coding, compressed(std::string(limit, 'a'), wrapper), limit),
                  std::string(limit, 'a'));
        EXPECT_EQ(decodedOrFailure(coding, compressed(std::string(limit + 1, 'a'), wrapper), limit),
                  "failed: answer from server:80 has a body larger than 100000 bytes once decoded");
    }
}

} // namespace
