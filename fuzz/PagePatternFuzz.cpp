// The page patterns of the readers are a literal, ".*?" and a literal, which RegexWalker walks with
// two substring searches instead of PCRE2. Both must find the same matches: here the walker is
// compared with PCRE2's own interpreter on made-up literals, subjects and options.
#include "market/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fuzzer/FuzzedDataProvider.h>
#include <pcre2.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vendrel::market;
using Matches = std::vector<std::pair<std::size_t, std::size_t>>;

std::string escaped(const std::string& literal) {
    std::string pattern;
    for (const char c : literal) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::ispunct(byte))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Every non-empty match in page order, each search starting where the last match ended; false
// when PCRE2 gives up (a match limit), which leaves nothing to compare.
bool byPcre2(const std::string& pattern, bool dotAll, std::string_view subject, Matches& matches) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     dotAll ? PCRE2_DOTALL : 0, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (!code)
        std::abort(); // the escaped literals always compile
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    bool complete = true;
    for (std::size_t from = 0; from <= subject.size();) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                                   PCRE2_NOTEMPTY | PCRE2_NO_JIT, data, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        if (rc < 0) {
            complete = false;
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        matches.emplace_back(ovector[0], ovector[1]);
        from = ovector[1];
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return complete;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool dotAll = input.ConsumeBool();
    const bool multiLine = input.ConsumeBool();
    const std::string head = input.ConsumeRandomLengthString(24);
    const std::string tail = input.ConsumeRandomLengthString(24);
    const std::string subject = input.ConsumeRemainingBytesAsString();
    const std::string pattern = escaped(head) + ".*?" + escaped(tail);

    RegexOption options = RegexOption::None;
    if (dotAll)
        options = options | RegexOption::DotAll;
    if (multiLine)
        options = options | RegexOption::MultiLine;
    const RegexPattern compiled(pattern, options);
    Matches walked;
    RegexWalker walker(compiled, subject);
    std::string_view match;
    while (walker.next(match))
        walked.emplace_back(match.data() - subject.data(), match.data() - subject.data() + match.size());

    Matches expected;
    if (byPcre2(pattern, dotAll, subject, expected) && walked != expected)
        std::abort();
    return 0;
}
