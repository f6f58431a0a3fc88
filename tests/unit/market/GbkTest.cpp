/*
 * Checks gbkToUtf8 and utf8ToGbk against tables of named cases, then on long text and from several
 * threads at once. Decoding puts U+FFFD for a byte it cannot read or a lead byte without a valid
 * trail, then carries on with the next byte. Encoding puts one '?' for each character GBK lacks
 * and one for each byte of malformed UTF-8.
 */
#include "market/Gbk.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace vendrel::market;

namespace {

// The UTF-8 bytes of U+FFFD, the mark the decoder leaves for unreadable input.
const std::string Replacement = "\xEF\xBF\xBD";

struct DecodeCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

// GoogleTest calls PrintTo to show a failing parameter; printing only the name keeps raw bytes out
// of the log.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class GbkDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(GbkDecodeTest, Decodes) {
    EXPECT_EQ(gbkToUtf8(GetParam().gbk), GetParam().utf8);
}

// The last argument names each generated test after its case, so case names must be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GbkDecodeTest,
    ::testing::Values(DecodeCase{"Empty", "", ""},
                      DecodeCase{"AsciiWithNul", std::string("a\0b", 3), std::string("a\0b", 3)},
                      DecodeCase{"LoginWithSpace", "\xB5\xC7\x20\xC2\xBC", "登 录"},
                      DecodeCase{"InvalidByteThenRestKept",
                                 "a\xFF"
                                 "b\xB5\xC7",
                                 "a" + Replacement + "b登"},
                      DecodeCase{"LeadByteWithoutTrail", "\xB5 x\xC2\xBC", Replacement + " x录"},
                      DecodeCase{"CutOffAtEnd", "ab\xB5", "ab" + Replacement},
                      DecodeCase{"Byte0x80IsTheEuroSign",
                                 "\x80"
                                 "a",
                                 "€a"},
                      DecodeCase{"FourByteGb18030", "\x81\x30\x81\x30", "\xC2\x80"}),
    [](const ::testing::TestParamInfo<DecodeCase>& caseInfo) { return caseInfo.param.name; });

struct EncodeCase {
    const char* name;
    std::string utf8;
    std::string gbk;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class GbkEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(GbkEncodeTest, Encodes) {
    EXPECT_EQ(utf8ToGbk(GetParam().utf8), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GbkEncodeTest,
    ::testing::Values(EncodeCase{"Empty", "", ""},
                      EncodeCase{"LoginWithSpace", "登 录", "\xB5\xC7\x20\xC2\xBC"},
                      EncodeCase{"EditItem", "编辑宝贝", "\xB1\xE0\xBC\xAD\xB1\xA6\xB1\xB4"},
                      EncodeCase{"EuroSignIs0x80", "€", "\x80"},
                      EncodeCase{"CharactersOutsideGbkOneMarkEach", "a한ก😀b", "a???b"},
                      EncodeCase{"StrayContinuationByte",
                                 "a\x80"
                                 "b",
                                 "a?b"},
                      EncodeCase{"CutOffSequence",
                                 "\xE7\x99"
                                 "登",
                                 "??\xB5\xC7"},
                      EncodeCase{"OverlongSlash", "\xC0\xAF/", "?\?/"},
                      EncodeCase{"EncodedSurrogate",
                                 "\xED\xA0\x80"
                                 "x",
                                 "???x"}),
    [](const ::testing::TestParamInfo<EncodeCase>& caseInfo) { return caseInfo.param.name; });

// A common Chinese character takes three bytes in UTF-8 and two in GBK, so the GBK form must be
// shorter. The round trip must return the text exactly.
TEST(Gbk, LongTextRoundTripsPastTheConversionBuffer) {
    std::string utf8;
    for (int i = 0; i < 20000; ++i) {
        utf8 += "宝贝编辑 item-" + std::to_string(i) + "\r\n";
    }
    const std::string gbk = utf8ToGbk(utf8);
    EXPECT_LT(gbk.size(), utf8.size());
    EXPECT_EQ(gbkToUtf8(gbk), utf8);
}

// Each thread counts its failures in its own slot, so no counter is shared. Every slot must still
// be zero after 500 round trips per thread.
TEST(Gbk, ThreadsConvertAtTheSameTime) {
    const std::string utf8 = "登录成功 " + std::string(3000, 'x') + " 评价";
    const std::string gbk = utf8ToGbk(utf8);
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (utf8ToGbk(utf8) != gbk || gbkToUtf8(gbk) != utf8) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
