/*
 * Checks RegexPattern, which compiles a pattern with RegexOption flags, and RegexWalker, which
 * steps through a subject and returns each match in order as a view into it. allMatches drives a
 * walker to its end and guards against a walk that never stops. The parameterised cases fix the
 * rules for line breaks, anchors, case and empty matches. Further tests compare the literal-lazy
 * substring path with PCRE2 on random subjects and check GBK bytes and multi-megabyte pages. They
 * also require a PCRE2 give-up to throw rather than end the walk, and share one compiled pattern
 * across threads.
 */
#include "market/Regex.h"
#include "market/Gbk.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vendrel::market;

namespace {

// Collects every match of a walk. Matches are non-empty and do not overlap, so a subject of n
// bytes holds at most n of them. Going past n + 1 means the walker is repeating itself, and the
// loop stops with a failure.
std::vector<std::string> allMatches(const RegexPattern& pattern, std::string_view subject) {
    std::vector<std::string> found;
    RegexWalker walker(pattern, subject);
    std::string_view match;
    while (walker.next(match)) {
        found.emplace_back(match);
        if (found.size() > subject.size() + 1) {
            ADD_FAILURE() << "walk does not end";
            break;
        }
    }
    // Once next has returned false, further calls must keep returning false rather than restart
    // the walk.
    EXPECT_FALSE(walker.next(match)) << "a finished walk stays finished";
    return found;
}

using Matches = std::vector<std::string>;

struct WalkCase {
    const char* name;
    std::string pattern;
    RegexOption option;
    std::string subject;
    Matches expected;
};

// Makes gtest print the case name instead of the struct's raw bytes when a case fails.
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class RegexWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(RegexWalkTest, WalksTheMatches) {
    const WalkCase& c = GetParam();
    const RegexPattern pattern(c.pattern, c.option);
    EXPECT_EQ(allMatches(pattern, c.subject), c.expected);
}

// Walks skip empty matches: x* on abxxcx yields only xx and x, and a pattern that can only match
// empty yields nothing. Without DotAll the dot refuses \r as well as \n. Under MultiLine, $
// matches before a \r\n pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexWalkTest,
    ::testing::Values(
        WalkCase{"DotStopsAtLineBreaks", "<a>.*?</a>", RegexOption::None, "<a>1\r\n2</a><a>3</a>",
                 Matches{"<a>3</a>"}},
        WalkCase{"DotStopsAtLoneCr", "<a>.*?</a>", RegexOption::None, "<a>1\r2</a>", Matches{}},
        WalkCase{"DotAllCrossesLineBreaks", "<a>.*?</a>", RegexOption::DotAll, "<a>1\r\n2</a><a>3</a>",
                 Matches{"<a>1\r\n2</a>", "<a>3</a>"}},
        WalkCase{"CaretOnlyAtStartWithoutMultiLine", "^a.", RegexOption::None, "x\nab\r\nac", Matches{}},
        WalkCase{"CaretAtEachLineWithMultiLine", "^a.", RegexOption::MultiLine, "ab\nxa\r\nac",
                 Matches{"ab", "ac"}},
        WalkCase{"DollarBeforeCrLfWithMultiLine", "\\d$", RegexOption::MultiLine, "a1\r\nb2x\r\n3",
                 Matches{"1", "3"}},
        WalkCase{"MultiLineAndDotAllTogether", "^<r>.*?</r>", RegexOption::MultiLine | RegexOption::DotAll,
                 "x<r>no</r>\n<r>1\n2</r>", Matches{"<r>1\n2</r>"}},
        WalkCase{"CaseSensitive", "abc", RegexOption::None, "ABC aBc abc", Matches{"abc"}},
        WalkCase{"NonOverlappingInPageOrder", "aa", RegexOption::None, "aaaaa", Matches{"aa", "aa"}},
        WalkCase{"LazyRowsInOrder", "<i>.*?</i>", RegexOption::DotAll, "<i>1</i>-<i>2</i><i>3</i>",
                 Matches{"<i>1</i>", "<i>2</i>", "<i>3</i>"}},
        WalkCase{"WholeMatchNotGroup", "v=\"(\\d+)\"", RegexOption::None, "v=\"12\"", Matches{"v=\"12\""}},
        WalkCase{"EmptyCapableGivesOnlyNonEmpty", "x*", RegexOption::None, "abxxcx", Matches{"xx", "x"}},
        WalkCase{"EmptyPatternGivesNothing", "", RegexOption::None, "abc", Matches{}},
        WalkCase{"LookaheadOnlyGivesNothing", "(?=a)", RegexOption::MultiLine, "aaa\na", Matches{}},
        WalkCase{"EmptySubject", "a", RegexOption::None, "", Matches{}},
        WalkCase{"EscapedPunctuationOfLinkPattern",
                 "http\\:\\/\\/127\\.0\\.0\\.1:18080\\/remark\\_buyer\\.jhtml.*?\\\"", RegexOption::None,
                 "<a href=\"http://127.0.0.1:18080/remark_buyer.jhtml?id=1\">\n"
                 "<a href=\"http://127.0.0.1:18080/remark_buyer.jhtml?id=2\n\">",
                 Matches{"http://127.0.0.1:18080/remark_buyer.jhtml?id=1\""}}),
    [](const ::testing::TestParamInfo<WalkCase>& caseInfo) { return caseInfo.param.name; });

// Patterns of the form literal + ".*?" + literal take a substring-search path; wrapping the head in
// a group sends the same pattern through PCRE2. Both must walk every subject alike.
TEST(RegexWalker, LiteralLazyPathAgreesWithPcre2) {
    // fast has the literal + .*? + literal form. viaPcre2 is the same regex with its head wrapped
    // in a non-capturing group.
    struct Shape {
        std::string fast;
        std::string viaPcre2;
    };
    const std::vector<Shape> shapes = {
        {"ab.*?ba", "(?:ab).*?ba"},
        {"a.*?a", "(?:a).*?a"},
        {"<\\/a\\=.*?\\\"", "(?:<\\/a\\=).*?\\\""},
        {"aa.*?b", "(?:aa).*?b"},
    };
    // A fixed seed makes all 400 rounds repeatable, so a subject printed by a failing assertion
    // can be reproduced.
    std::mt19937 random(11);
    // The alphabet lists a twice to weight it and includes the marker bytes, \r and \n, so
    // overlapping heads and line breaks come up often.
    const std::string alphabet = "aab<>/=\"\r\n";
    for (int round = 0; round < 400; ++round) {
        // Subject lengths run from 0 to 39 bytes, so the empty subject is covered too.
        std::string subject(random() % 40, ' ');
        for (char& c : subject) {
            c = alphabet[random() % alphabet.size()];
        }
        for (const Shape& shape : shapes) {
            for (const RegexOption option :
                 {RegexOption::None, RegexOption::DotAll, RegexOption::MultiLine}) {
                const RegexPattern fast(shape.fast, option);
                const RegexPattern slow(shape.viaPcre2, option);
                // ASSERT stops at the first disagreement, so one bad shape does not flood the
                // output.
                ASSERT_EQ(allMatches(fast, subject), allMatches(slow, subject))
                    << shape.fast << " on " << ::testing::PrintToString(subject);
            }
        }
    }
}

TEST(RegexWalker, MatchesAreViewsIntoTheSubject) {
    const std::string subject = "xx<b>1</b>yy";
    const RegexPattern pattern("<b>.*?</b>", RegexOption::None);
    RegexWalker walker(pattern, subject);
    std::string_view match;
    ASSERT_TRUE(walker.next(match));
    // Pointer equality proves the match points into subject itself, 2 bytes in at <b>, rather than
    // into a copy.
    EXPECT_EQ(match.data(), subject.data() + 2);
    EXPECT_EQ(match.size(), 8u);
}

TEST(RegexWalker, GbkBytesInPatternAndPage) {
    const std::string edit = utf8ToGbk("编辑宝贝");
    // The pattern mixes GBK bytes with escaped punctuation. DotAll lets the first item's .*? cross
    // the \r\n.
    const RegexPattern pattern("value=\".*?title=\"\">" + edit + "<\\/a>", RegexOption::DotAll);
    const std::string page =
        "value=\"1\"\r\n<a title=\"\">" + edit + "</a>" + "\xFF\xFE value=\"2\" title=\"\">" + edit + "</a>";
    const Matches found = allMatches(pattern, page);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1], "value=\"2\" title=\"\">" + edit + "</a>");
}

TEST(RegexWalker, LazyDotSpansAWholePage) {
    // 4 MiB of filler plus a \r\n makes the lazy dot span the whole page. The grouped spelling
    // repeats the same check through PCRE2.
    const std::string page = "<s>" + std::string(std::size_t{4} * 1024 * 1024, 'x') + "\r\n</s>";
    for (const char* text : {"<s>.*?</s>", "(?:<s>).*?</s>"}) {
        const RegexPattern pattern(text, RegexOption::DotAll);
        const Matches found = allMatches(pattern, page);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found[0].size(), page.size()) << text;
    }
    // With the end marker missing the lazy dot runs to the end of the page and the walk just ends.
    EXPECT_EQ(allMatches(RegexPattern("<s>.*?</t>", RegexOption::DotAll), page), Matches{});
}

TEST(RegexWalker, GivingUpIsAnErrorNotTheEndOfTheMatches) {
    // A repeated group keeps one backtracking frame per byte; over megabytes PCRE2 gives up, and
    // that must not read as "no more items".
    const std::string page = "<s>" + std::string(std::size_t{4} * 1024 * 1024, 'x') + "</s>";
    const RegexPattern pattern("<s>(?:x|y)*?</s>", RegexOption::DotAll);
    RegexWalker walker(pattern, page);
    std::string_view match;
    EXPECT_THROW(walker.next(match), std::runtime_error);
    // After the throw the walker counts as finished, so the next call reports no more matches
    // instead of throwing again.
    EXPECT_FALSE(walker.next(match));
}

TEST(RegexPattern, BadPatternThrowsWithOffset) {
    // Each text fails for a different reason: an open group, a reversed range, reversed repeat
    // bounds and a trailing backslash.
    for (const char* bad : {"a(b", "[z-a]", "x{2,1}", "\\"}) {
        try {
            RegexPattern pattern(bad, RegexOption::None);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const std::invalid_argument& e) {
            // The error message must report the offset at which compiling failed.
            EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos) << e.what();
        }
    }
}

TEST(RegexPattern, OnePatternServesWalksOnSeveralThreads) {
    std::string page;
    for (int i = 0; i < 2000; ++i) {
        page += "<input name=\"selectedIds\" value=\"" + std::to_string(i) + "\">\r\n<td>x</td>" +
                "event_submit_do_up_shelf_single\r\n";
    }
    const RegexPattern pattern("<input name=\"selectedIds\".*?event_submit_do_up_shelf_single",
                               RegexOption::DotAll);
    // Each thread writes only its own counter; the threads share just the compiled pattern and the
    // page.
    std::vector<std::size_t> counts(4, 0);
    std::vector<std::thread> threads;
    threads.reserve(counts.size());
    for (std::size_t& count : counts) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                RegexWalker walker(pattern, page);
                std::string_view match;
                while (walker.next(match)) {
                    ++count;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 2000 items times 20 rounds gives 40,000 matches per thread, showing that no walk disturbed
    // another.
    EXPECT_EQ(counts, std::vector<std::size_t>(4, std::size_t{2000} * 20));
}

} // namespace
