#include "market/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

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

// A lazy ".*?" that runs across a whole page needs more than the JIT's default 32 KiB stack on
// some patterns; one stack per thread serves every walk made on that thread.
pcre2_jit_stack* threadJitStack() {
    struct Holder {
        pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
        ~Holder() { pcre2_jit_stack_free(stack); }
    };
    thread_local Holder holder;
    return holder.stack;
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

} // namespace vendrel::market
