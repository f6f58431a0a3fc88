#pragma once

#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace vendrel::market {

// Options of a page pattern; they combine with |. Matching is always case-sensitive, and a line
// break is CR, LF or CR LF (for "." without DotAll and for ^ and $ with MultiLine).
enum class RegexOption : unsigned {
    None = 0,
    DotAll = 1,    // "." matches line breaks too
    MultiLine = 2, // ^ and $ match at line breaks
};

constexpr RegexOption operator|(RegexOption a, RegexOption b) {
    return static_cast<RegexOption>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// A fixed page pattern (8-bit bytes, no UTF mode: pages are GBK), compiled and JIT-compiled once.
// The compiled pattern is read-only, so one instance may serve walks on several threads at once.
// Page patterns are mostly a literal, ".*?" and a literal; those are walked with two plain
// substring searches, which PCRE2's byte-by-byte lazy loop cannot match for speed on large pages.
class RegexPattern {
public:
    // Throws std::invalid_argument with PCRE2's message and the offset in the pattern when the
    // pattern does not compile.
    RegexPattern(std::string_view pattern, RegexOption option);
    ~RegexPattern();
    RegexPattern(const RegexPattern&) = delete;
    RegexPattern& operator=(const RegexPattern&) = delete;

    const pcre2_real_code_8* code() const { return m_code; }

private:
    friend class RegexWalker;

    pcre2_real_code_8* m_code = nullptr;
    // Set when the pattern is exactly m_head + ".*?" + m_tail, both plain non-empty literals.
    bool m_literalLazy = false;
    bool m_dotAll = false;
    std::string m_head;
    std::string m_tail;
};

// Walks the matches of a pattern over one subject in page order, without overlap: each search
// starts where the previous match ended. An empty match is never returned. The walker holds its
// own match data; the pattern and the subject must outlive it. One thread at a time per walker.
class RegexWalker {
public:
    RegexWalker(const RegexPattern& pattern, std::string_view subject);
    ~RegexWalker();
    RegexWalker(const RegexWalker&) = delete;
    RegexWalker& operator=(const RegexWalker&) = delete;

    // Sets match to the whole next match (a view into the subject) and returns true, or returns
    // false when no match is left. Throws std::runtime_error when PCRE2 gives up on the subject
    // (a match or JIT stack limit), rather than passing that off as the end of the matches.
    bool next(std::string_view& match);

private:
    bool nextLiteralLazy(std::string_view& match);

    const RegexPattern& m_pattern;
    std::string_view m_subject;
    std::size_t m_offset = 0;
    bool m_done = false;
    pcre2_real_match_data_8* m_matchData = nullptr;
    pcre2_real_match_context_8* m_context = nullptr;
};

} // namespace vendrel::market
