#include "market/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vendrel::market {

namespace {

std::string errorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) {
        return "PCRE2 error " + std::to_string(code);
    }
    return reinterpret_cast<const char*>(buffer);
}

bool has(RegexOption set, RegexOption option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

// A repeated group keeps a frame per repetition, and the JIT's default 32 KiB stack runs out within
// one item row of a few kilobytes; one larger stack per thread serves every walk on that thread.
pcre2_jit_stack* threadJitStack() {
    struct Holder {
        pcre2_jit_stack* stack =
            pcre2_jit_stack_create(std::size_t{32} * 1024, std::size_t{8} * 1024 * 1024, nullptr);
        ~Holder() { pcre2_jit_stack_free(stack); }
    };
    thread_local Holder holder;
    return holder.stack;
}

// Reads a run of plain literal bytes from the front of pattern: any byte that is not a PCRE2
// metacharacter, or a backslash before an ASCII punctuation mark. Stops at the first thing that is
// not a literal, or that a following quantifier would bind to.
std::string takeLiteral(std::string_view& pattern) {
    static constexpr std::string_view Meta = "\\^$.[]|()?*+{}";
    std::string literal;
    while (!pattern.empty()) {
        const auto c = static_cast<unsigned char>(pattern[0]);
        std::size_t width = 1;
        char value = pattern[0];
        if (c == '\\') {
            if (pattern.size() < 2) {
                break;
            }
            const auto escaped = static_cast<unsigned char>(pattern[1]);
            // \d, \x41, \Q and the like are not plain bytes.
            if (escaped >= 0x80 || std::isalnum(escaped) || std::isspace(escaped)) {
                break;
            }
            width = 2;
            value = pattern[1];
        } else if (Meta.find(pattern[0]) != std::string_view::npos) {
            break;
        }
        const std::string_view rest = pattern.substr(width);
        if (!rest.empty() && std::string_view("?*+{").find(rest[0]) != std::string_view::npos) {
            break;
        }
        literal += value;
        pattern.remove_prefix(width);
    }
    return literal;
}

std::size_t findBytes(std::string_view haystack, std::string_view needle, std::size_t from) {
#if defined(__GLIBC__)
    if (from > haystack.size()) {
        return std::string_view::npos;
    }
    const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
#else
    return haystack.find(needle, from);
#endif
}

} // namespace

RegexPattern::RegexPattern(std::string_view pattern, RegexOption option) {
    uint32_t flags = 0;
    if (has(option, RegexOption::DotAll)) {
        flags |= PCRE2_DOTALL;
    }
    if (has(option, RegexOption::MultiLine)) {
        flags |= PCRE2_MULTILINE;
    }
    // Pages break lines with CR LF as often as with LF; both, and a lone CR, count as one break.
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error,
                           &errorOffset, context);
    pcre2_compile_context_free(context);
    if (m_code == nullptr) {
        throw std::invalid_argument("bad pattern at offset " + std::to_string(errorOffset) + ": " +
                                    errorText(error));
    }
    // Without JIT (an unsupported platform) pcre2_match falls back to the interpreter by itself.
    pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);

    std::string_view rest = pattern;
    std::string head = takeLiteral(rest);
    if (!head.empty() && rest.substr(0, 3) == ".*?") {
        rest.remove_prefix(3);
        std::string tail = takeLiteral(rest);
        if (rest.empty() && !tail.empty()) {
            m_literalLazy = true;
            m_dotAll = has(option, RegexOption::DotAll);
            m_head = std::move(head);
            m_tail = std::move(tail);
        }
    }
}

RegexPattern::~RegexPattern() {
    pcre2_code_free(m_code);
}

RegexWalker::RegexWalker(const RegexPattern& pattern, std::string_view subject)
    : m_pattern(pattern), m_subject(subject),
      m_matchData(pcre2_match_data_create_from_pattern(pattern.code(), nullptr)),
      m_context(pcre2_match_context_create(nullptr)) {
    if (m_matchData == nullptr || m_context == nullptr) {
        pcre2_match_data_free(m_matchData);
        pcre2_match_context_free(m_context);
        throw std::bad_alloc();
    }
}

RegexWalker::~RegexWalker() {
    pcre2_match_data_free(m_matchData);
    pcre2_match_context_free(m_context);
}

bool RegexWalker::next(std::string_view& match) {
    if (m_pattern.m_literalLazy) {
        return nextLiteralLazy(match);
    }
    // The stack of the calling thread, so that a walker handed to another thread stays safe.
    pcre2_jit_stack_assign(m_context, nullptr, threadJitStack());
    while (!m_done && m_offset <= m_subject.size()) {
        // NOTEMPTY makes PCRE2 look on for a non-empty match instead of stopping at an empty one,
        // so a pattern that can match nothing neither yields "" nor stalls the walk.
        const int rc = pcre2_match(m_pattern.code(), reinterpret_cast<PCRE2_SPTR>(m_subject.data()),
                                   m_subject.size(), m_offset, PCRE2_NOTEMPTY, m_matchData, m_context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc < 0) {
            m_done = true;
            throw std::runtime_error("pattern match failed: " + errorText(rc));
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_matchData);
        const std::size_t begin = ovector[0];
        const std::size_t end = ovector[1];
        if (end <= begin) {
            // Only \K can report such a match; step past it rather than return or repeat it.
            m_offset = end > m_offset ? end : m_offset + 1;
            continue;
        }
        m_offset = end;
        match = m_subject.substr(begin, end - begin);
        return true;
    }
    m_done = true;
    return false;
}

// The leftmost match starts at the first head; the lazy dot ends it at the first tail after that
// head. Without DotAll a line break before that tail rules out every head that ends before the
// break, so the search goes on with the heads that overlap it.
bool RegexWalker::nextLiteralLazy(std::string_view& match) {
    const std::string& head = m_pattern.m_head;
    const std::string& tail = m_pattern.m_tail;
    std::size_t from = m_offset;
    while (!m_done) {
        const std::size_t begin = findBytes(m_subject, head, from);
        const std::size_t bodyBegin = begin == std::string_view::npos ? begin : begin + head.size();
        const std::size_t tailBegin = findBytes(m_subject, tail, bodyBegin);
        if (tailBegin == std::string_view::npos) {
            break;
        }
        if (!m_pattern.m_dotAll) {
            const std::string_view body = m_subject.substr(bodyBegin, tailBegin - bodyBegin);
            const std::size_t lineBreak = body.find_first_of("\r\n");
            if (lineBreak != std::string_view::npos) {
                from = bodyBegin + lineBreak + 1 - head.size();
                continue;
            }
        }
        const std::size_t end = tailBegin + tail.size();
        match = m_subject.substr(begin, end - begin);
        m_offset = end;
        return true;
    }
    m_done = true;
    return false;
}

} // namespace vendrel::market
