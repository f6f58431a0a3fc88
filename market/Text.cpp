/*
 * Searches GBK page text for markers, treating ASCII letters alike in either case, and
 * form-encodes bytes. findNoCase compares through a 256-entry fold table. On SSE2 builds it first
 * filters sixteen start positions per step on the needle's first and last byte, then compares the
 * candidates in full. viewBetween chains two such searches, and textBetween copies its result.
 */
#include "market/Text.h"

#include "base/AsciiCase.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vendrel::market {

namespace {

// Only a-z fold; GBK trail bytes in that range fold too, which keeps every position unchanged.
constexpr std::array<unsigned char, 256> makeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<unsigned char>(base::toUpperAscii(static_cast<char>(i)));
    }
    return table;
}

// Built at compile time, so fold() is a single table lookup.
constexpr std::array<unsigned char, 256> FoldTable = makeFoldTable();

inline unsigned char fold(char c) {
    return FoldTable[static_cast<unsigned char>(c)];
}

inline bool isAsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool equalNoCase(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// For a letter, OR-ing 0x20 maps both cases onto the lower-case byte and nothing else onto it;
// any other byte is compared as it is.
struct ByteProbe {
    __m128i orMask;
    __m128i value;

    // For 'Q' both the mask and the value use 0x20 and 0x71, so 'Q' and 'q' hit; for '<' the mask
    // is 0 and only '<' hits.
    explicit ByteProbe(unsigned char c) {
        const bool letter = isAsciiLetter(c);
        orMask = _mm_set1_epi8(static_cast<char>(letter ? 0x20 : 0));
        value = _mm_set1_epi8(static_cast<char>(letter ? (c | 0x20) : c));
    }
    __m128i match(const char* p) const {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_cmpeq_epi8(_mm_or_si128(block, orMask), value);
    }
};
#endif

} // namespace

std::size_t findNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (from > haystack.size()) {
        return std::string_view::npos;
    }
    if (needle.empty()) {
        return from;
    }
    // The earlier from check keeps this subtraction from wrapping, and this test keeps size - n
    // below from wrapping too.
    if (needle.size() > haystack.size() - from) {
        return std::string_view::npos;
    }
    const char* base = haystack.data();
    const std::size_t n = needle.size();
    const std::size_t lastStart = haystack.size() - n;
    std::size_t pos = from;

#if defined(__SSE2__)
    // Filter 16 start positions at a time on the needle's first and last byte, then compare the
    // candidates in full. Nothing is copied, whatever the size of the page.
    const ByteProbe first(static_cast<unsigned char>(needle.front()));
    const ByteProbe last(static_cast<unsigned char>(needle.back()));
    // Every 16-byte load stays inside the haystack: the last load ends at pos + n + 14, which is
    // at most size - 1. With size 40 and n 5, blocks run at pos 0 and 16, and the byte loop covers
    // 32 to 35.
    for (; pos + 15 <= lastStart; pos += 16) {
        const __m128i hits = _mm_and_si128(first.match(base + pos), last.match(base + pos + n - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        // Candidates are taken lowest bit first, so the earliest position is returned.
        while (mask != 0) {
            const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(mask));
            // The probes already matched both ends, so only the n - 2 middle bytes are compared; a
            // one- or two-byte needle is already fully matched.
            if (n <= 2 || equalNoCase(base + at + 1, needle.data() + 1, n - 2)) {
                return at;
            }
            mask &= mask - 1;
        }
    }
#endif

    const unsigned char head = fold(needle.front());
    // Covers builds without SSE2, short haystacks and the tail the blocks left.
    for (; pos <= lastStart; ++pos) {
        if (fold(base[pos]) == head && equalNoCase(base + pos + 1, needle.data() + 1, n - 1)) {
            return pos;
        }
    }
    return std::string_view::npos;
}

std::string textBetween(std::string_view source, std::string_view startMarker, std::string_view endMarker) {
    return std::string(viewBetween(source, startMarker, endMarker));
}

std::string_view viewBetween(std::string_view source, std::string_view startMarker,
                             std::string_view endMarker) {
    if (startMarker.empty()) {
        return {};
    }
    const std::size_t start = findNoCase(source, startMarker);
    if (start == std::string_view::npos) {
        return {};
    }
    // The end marker is searched from the end of the start marker, so the two never overlap; an
    // empty end marker gives an empty result.
    const std::size_t from = start + startMarker.size();
    const std::size_t end = findNoCase(source, endMarker, from);
    if (end == std::string_view::npos) {
        return {};
    }
    return source.substr(from, end - from);
}

std::string formEncode(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    // Each byte grows to at most three, so a GBK character becomes six bytes, %XX%XX.
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out += '+';
        } else if (isAsciiLetter(byte) || (byte >= '0' && byte <= '9')) {
            out += c;
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace vendrel::market
