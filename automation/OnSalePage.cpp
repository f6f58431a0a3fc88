#include "automation/OnSalePage.h"

#include "base/Trim.h"
#include "market/Gbk.h"
#include "market/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vendrel::automation {

namespace {

// One row runs from its selection box to the first edit link after it, across lines: the walk of
// the pattern "class=\"selector\" name=\"selectedIds\" value=\".*?title=\"\">编辑宝贝<\/a>" (dot-all),
// done as two plain substring searches, since the lazy gap between two literals matches up to the
// first end literal after the start literal.
constexpr std::string_view kRowStart = "class=\"selector\" name=\"selectedIds\" value=\"";
constexpr std::string_view kRowEnd = "title=\"\">编辑宝贝</a>";

constexpr std::string_view kIdStart = "<input type=\"hidden\" name=\"recommend:";
constexpr std::string_view kTitleStart = "title=\"";
// The list has shown the listing time in two layouts: between two comment markers, the date
// before <br /> and the time after it; or in the first cell after the right-aligned one.
constexpr std::string_view kMarkedStart = "取消上下架之后修改为发布时间";
constexpr std::string_view kMarkedEnd = "发布时间end";
constexpr std::string_view kPlainStart = "<td width=\"10%\" align=\"right\">";
constexpr std::string_view kPlainEnd = "<td class=\"col-right\">";
constexpr std::string_view kBreak = "<br />";
constexpr std::string_view kTokenStart = "<input name='_tb_token_' type='hidden' value='";
constexpr std::string_view kTokenEnd = "'";
constexpr std::string_view kMaxPageStart = kOnSaleMarker;
constexpr std::string_view kMaxPageEnd = ";";

// How often a byte turns up in the seller pages, roughly, from 0 (everywhere) to 9 (seldom):
// searches filter on the needle's two rarest bytes, so few places need a full comparison.
// Letters are rated by their lower-case form, as searches that ignore case fold them.
int rarity(unsigned char c) {
    if (c >= 0x80)
        return 8; // GBK bytes spread over 128 values
    if (c >= 'A' && c <= 'Z')
        c = static_cast<unsigned char>(c | 0x20);
    if (c >= 'a' && c <= 'z') {
        constexpr std::string_view seldom = "jqxz", rare = "kvwybg", middling = "fpmu";
        if (seldom.find(static_cast<char>(c)) != std::string_view::npos)
            return 7;
        if (rare.find(static_cast<char>(c)) != std::string_view::npos)
            return 6;
        return middling.find(static_cast<char>(c)) != std::string_view::npos ? 4 : 2;
    }
    if (c >= '0' && c <= '9')
        return 3;
    constexpr std::string_view common = " \"'=<>/\r\n\t.-";
    return common.find(static_cast<char>(c)) != std::string_view::npos ? 0 : 5;
}

// A fixed marker, searched for byte for byte or with ASCII letters in either case (as
// market::findNoCase compares them).
class Finder {
public:
    Finder(std::string needle, bool ignoreCase)
        : m_needle(std::move(needle)), m_masks(m_needle.size(), '\0') {
        // OR-ing 0x20 maps both cases of a letter onto its lower case and nothing else onto it.
        for (std::size_t i = 0; i < m_needle.size(); ++i) {
            const auto c = static_cast<unsigned char>(m_needle[i]);
            if (ignoreCase && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                m_masks[i] = 0x20;
                m_needle[i] = static_cast<char>(c | 0x20);
            }
        }
        // The two rarest bytes, different values where there are such, as far apart as may be.
        auto score = [this](std::size_t i, std::size_t j) {
            const auto a = static_cast<unsigned char>(m_needle[i]),
                       b = static_cast<unsigned char>(m_needle[j]);
            return (rarity(a) + rarity(b)) * 10000 + (a != b ? 1000 : 0) + static_cast<int>(j - i);
        };
        for (std::size_t i = 0; i < m_needle.size(); ++i)
            for (std::size_t j = i + 1; j < m_needle.size(); ++j)
                if (score(i, j) > score(m_probe1, m_probe2) || m_probe1 == m_probe2) {
                    m_probe1 = i;
                    m_probe2 = j;
                }
        // A marker shorter than sixteen bytes is compared as two words that cover it, overlapping
        // where its length is not a word's.
        const std::size_t n = m_needle.size();
        m_word = n >= 8 ? 8 : n >= 4 ? 4 : n >= 2 ? 2 : n;
        if (n < 16 && n > 0) {
            m_head = {word(m_needle.data()), word(m_masks.data())};
            m_tail = {word(m_needle.data() + n - m_word), word(m_masks.data() + n - m_word)};
        }
    }

    std::size_t size() const { return m_needle.size(); }
    // Each byte and case mask of the marker as compared.
    char byte(std::size_t i) const { return m_needle[i]; }
    char mask(std::size_t i) const { return m_masks[i]; }

    // Whether the marker starts at at; the caller makes sure that it would fit there.
    bool matches(const char* at) const {
        const std::size_t n = m_needle.size();
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time, the last group overlapping the one before it.
        if (n >= 16) {
            for (;; i += 16) {
                if (i + 16 > n)
                    i = n - 16;
                const __m128i bytes =
                    _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_masks.data() + i)));
                const __m128i same = _mm_cmpeq_epi8(
                    bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_needle.data() + i)));
                if (_mm_movemask_epi8(same) != 0xFFFF)
                    return false;
                if (i + 16 == n)
                    return true;
            }
        }
#endif
        if (n < 16)
            return (word(at) | m_head.mask) == m_head.bytes &&
                   (word(at + n - m_word) | m_tail.mask) == m_tail.bytes;
        for (; i < n; ++i)
            if ((at[i] | m_masks[i]) != m_needle[i])
                return false;
        return true;
    }

#if defined(__x86_64__) && defined(__GNUC__)
    static bool hasAvx2() {
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }
#endif

    // The first position at or after from where the marker starts; npos when there is none.
    std::size_t find(std::string_view haystack, std::size_t from = 0) const {
        const std::size_t n = m_needle.size();
        if (from > haystack.size() || n > haystack.size() - from)
            return std::string_view::npos;
        if (n == 1 && m_masks[0] == 0) {
            const void* hit = std::memchr(haystack.data() + from, m_needle[0], haystack.size() - from);
            return hit == nullptr ? std::string_view::npos
                                  : static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
        }
        const char* const base = haystack.data();
        const std::size_t lastStart = haystack.size() - n;
        std::size_t pos = from;
        std::size_t found = std::string_view::npos;
#if defined(__x86_64__) && defined(__GNUC__)
        if (n > 1 &&
            ((hasAvx2() && scanAvx2(base, lastStart, pos, found)) || scanSse2(base, lastStart, pos, found)))
            return found;
#endif
        const char probe = m_needle[m_probe1], mask = m_masks[m_probe1];
        for (; pos <= lastStart; ++pos)
            if ((base[pos + m_probe1] | mask) == probe && matches(base + pos))
                return pos;
        return std::string_view::npos;
    }

private:
#if defined(__x86_64__) && defined(__GNUC__)
    // Filters the start positions from pos on, a vector at a time, on the two probe bytes and
    // compares the candidates in full. True with found set at a match; false with pos at the first
    // start position left for the byte-by-byte loop.
    __attribute__((target("avx2"))) bool scanAvx2(const char* base, std::size_t lastStart, std::size_t& pos,
                                                  std::size_t& found) const {
        const char* const probe1 = base + m_probe1;
        const char* const probe2 = base + m_probe2;
        const __m256i mask1 = _mm256_set1_epi8(m_masks[m_probe1]);
        const __m256i mask2 = _mm256_set1_epi8(m_masks[m_probe2]);
        const __m256i value1 = _mm256_set1_epi8(m_needle[m_probe1]);
        const __m256i value2 = _mm256_set1_epi8(m_needle[m_probe2]);
        for (; pos + 31 <= lastStart; pos += 32) {
            const __m256i at1 =
                _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe1 + pos)), mask1);
            const __m256i at2 =
                _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe2 + pos)), mask2);
            auto hits = static_cast<unsigned>(_mm256_movemask_epi8(
                _mm256_and_si256(_mm256_cmpeq_epi8(at1, value1), _mm256_cmpeq_epi8(at2, value2))));
            while (hits != 0) {
                const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(hits));
                if (matches(base + at)) {
                    found = at;
                    return true;
                }
                hits &= hits - 1;
            }
        }
        return false;
    }

    bool scanSse2(const char* base, std::size_t lastStart, std::size_t& pos, std::size_t& found) const {
        const char* const probe1 = base + m_probe1;
        const char* const probe2 = base + m_probe2;
        const __m128i mask1 = _mm_set1_epi8(m_masks[m_probe1]);
        const __m128i mask2 = _mm_set1_epi8(m_masks[m_probe2]);
        const __m128i value1 = _mm_set1_epi8(m_needle[m_probe1]);
        const __m128i value2 = _mm_set1_epi8(m_needle[m_probe2]);
        for (; pos + 15 <= lastStart; pos += 16) {
            const __m128i at1 =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(probe1 + pos)), mask1);
            const __m128i at2 =
                _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(probe2 + pos)), mask2);
            auto hits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at1, value1), _mm_cmpeq_epi8(at2, value2))));
            while (hits != 0) {
                const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(hits));
                if (matches(base + at)) {
                    found = at;
                    return true;
                }
                hits &= hits - 1;
            }
        }
        // The last start positions in one vector that overlaps the ones already looked at.
        if (pos > lastStart || lastStart < 15)
            return false;
        const std::size_t first = lastStart - 15;
        const __m128i at1 =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(probe1 + first)), mask1);
        const __m128i at2 =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(probe2 + first)), mask2);
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at1, value1), _mm_cmpeq_epi8(at2, value2))));
        hits &= ~0u << (pos - first);
        pos = lastStart + 1;
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t at = first + static_cast<std::size_t>(__builtin_ctz(hits));
            if (matches(base + at)) {
                found = at;
                return true;
            }
        }
        return false;
    }
#endif

    // The m_word bytes at at as one number.
    std::uint64_t word(const char* at) const {
        switch (m_word) {
        case 8: {
            std::uint64_t w = 0;
            std::memcpy(&w, at, 8);
            return w;
        }
        case 4: {
            std::uint32_t w = 0;
            std::memcpy(&w, at, 4);
            return w;
        }
        case 2: {
            std::uint16_t w = 0;
            std::memcpy(&w, at, 2);
            return w;
        }
        default:
            return m_word == 0 ? 0 : static_cast<unsigned char>(*at);
        }
    }

    struct Word {
        std::uint64_t bytes = 0, mask = 0;
    };

    std::string m_needle; // letters in lower case where case is ignored
    std::string m_masks;  // 0x20 at those letters, else 0
    std::size_t m_probe1 = 0, m_probe2 = 0;
    std::size_t m_word = 0; // 8, 4, 2 or 1 (0 for an empty marker): the width of m_head and m_tail
    Word m_head, m_tail;    // a marker shorter than 16 bytes: its first and last m_word bytes
};

// The walk's one pass over a row: from the row's first byte to its end marker, it notes where each
// value's start marker first turns up on the way (the item number's, the title's and the marked
// listing-time layout's), so none of them is searched for again in the row. The plain layout's
// marker is looked for only in a row whose time is not in the marked layout.
class RowScanner {
public:
    enum Marker : std::size_t { End, Id, Title, Marked, MarkerCount };
    using Places = std::array<std::size_t, MarkerCount>;

    explicit RowScanner(const std::array<const Finder*, MarkerCount>& markers) : m_markers(markers) {
        for (std::size_t k = 0; k < MarkerCount; ++k) {
            const Finder& m = *markers[k];
            m_longest = std::max(m_longest, m.size());
            for (std::size_t p = 0; p < 2; ++p) {
                if (kProbeAt[k][p] >= m.size())
                    throw std::logic_error("on-sale row marker shorter than its probe");
                if (!kFolds[k] && m.mask(kProbeAt[k][p]) != 0)
                    throw std::logic_error("on-sale row marker probed as is at a letter of either case");
                m_probeBytes[k][p].fill(static_cast<char>(m.byte(kProbeAt[k][p]) | (kFolds[k] ? 0x20 : 0)));
            }
        }
    }

    // The first place of the row end at or after endFrom, and of every other marker at or after
    // from where it lies wholly before the end marker's last byte; npos for a marker without such
    // a place, and npos everywhere when the row has no end.
    Places scan(std::string_view page, std::size_t from, std::size_t endFrom) const {
        Places found;
        found.fill(std::string_view::npos);
        const char* const base = page.data();
        const std::size_t size = page.size();
        std::size_t pos = from;
#if defined(__x86_64__) && defined(__GNUC__)
        pos = scanVectors(base, size, pos, endFrom, found);
#endif
        for (; found[End] == std::string_view::npos && pos < size; ++pos)
            for (std::size_t k = 0; k < MarkerCount; ++k)
                take(k, base, size, pos, endFrom, found);
        const std::size_t end = found[End];
        if (end == std::string_view::npos) {
            found.fill(std::string_view::npos);
            return found;
        }
        const std::size_t rowEnd = end + m_markers[End]->size();
        for (std::size_t k = End + 1; k < MarkerCount; ++k) {
            // A marker shorter than the end marker may still start after it, inside it.
            const std::size_t markerSize = m_markers[k]->size();
            for (std::size_t at = pos; found[k] == std::string_view::npos && at + markerSize <= rowEnd; ++at)
                take(k, base, rowEnd, at, endFrom, found);
            if (found[k] != std::string_view::npos && found[k] + m_markers[k]->size() > rowEnd)
                found[k] = std::string_view::npos;
        }
        return found;
    }

private:
    // Notes marker k at pos when it is not noted yet, fits before limit and matches there.
    void take(std::size_t k, const char* base, std::size_t limit, std::size_t pos, std::size_t endFrom,
              Places& found) const {
        const Finder& marker = *m_markers[k];
        if (found[k] == std::string_view::npos && pos + marker.size() <= limit &&
            (k != End || pos >= endFrom) && marker.matches(base + pos))
            found[k] = pos;
    }

    // Notes marker k at the first of the start positions in bits (bit i: pos + i) where it matches.
    bool takeHits(std::size_t k, const char* base, std::size_t pos, std::uint64_t bits, std::size_t endFrom,
                  Places& found) const {
        for (; bits != 0; bits &= bits - 1) {
            const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctzll(bits));
            if ((k != End || at >= endFrom) && m_markers[k]->matches(base + at)) {
                found[k] = at;
                return true;
            }
        }
        return false;
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // A vector loop that looks for the markers of one set (bit k: marker k, the row end always
    // among them); made for every such set, so each loop reads no more than the markers left need.
    using Loop = std::size_t (RowScanner::*)(const char*, std::size_t, std::size_t, std::size_t, Places&,
                                             unsigned&) const;
    static constexpr std::size_t LoopCount = std::size_t{1} << (MarkerCount - 1);

    template <std::size_t... Others>
    static std::array<Loop, LoopCount> avx2Loops(std::index_sequence<Others...>) {
        return {&RowScanner::scanAvx2<1u | (Others << 1)>...};
    }

    // The markers a loop filters on while those of pending are not found yet. The item number's
    // filter reads nothing the others' do not: it stays in the loop after it is found (its hits are
    // passed over) rather than the walk changing loops for it.
    static constexpr unsigned loopSet(unsigned pending) {
        if ((pending & 1u << Title) != 0)
            pending |= 1u << Id;
        return pending;
    }

    // Runs the loop for the markers not found yet until the row end turns up or the markers no
    // longer fit in a vector; returns the first start position left for the byte-by-byte loop.
    std::size_t scanVectors(const char* base, std::size_t size, std::size_t pos, std::size_t endFrom,
                            Places& found) const {
        if (!Finder::hasAvx2())
            return pos;
        static const std::array<Loop, LoopCount> loops = avx2Loops(std::make_index_sequence<LoopCount>());
        for (unsigned pending = (1u << MarkerCount) - 1;;) {
            const unsigned before = pending;
            pos = (this->*loops[loopSet(pending) >> 1])(base, size, pos, endFrom, found, pending);
            if (pending == before || (pending & 1u << End) == 0)
                return pos;
        }
    }

    // Bit i: the probe bytes of marker k stand at their places for the start position at + i. A
    // marker that folds compares them with 0x20 set on either side, which maps each letter onto
    // both of its cases and any other byte onto at most one more, so the filter never misses a
    // place where the marker starts; the others compare them as they are, which saves the loop
    // that looks for those alone an instruction a place.
    template <std::size_t K>
    __attribute__((target("avx2"), always_inline)) static __m256i probeHits(const char* at, __m256i fold,
                                                                            __m256i value1, __m256i value2) {
        __m256i bytes1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + kProbeAt[K][0]));
        __m256i bytes2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + kProbeAt[K][1]));
        if constexpr (kFolds[K]) {
            bytes1 = _mm256_or_si256(bytes1, fold);
            bytes2 = _mm256_or_si256(bytes2, fold);
        }
        return _mm256_and_si256(_mm256_cmpeq_epi8(bytes1, value1), _mm256_cmpeq_epi8(bytes2, value2));
    }

    template <std::size_t K>
    __attribute__((target("avx2"), always_inline)) std::uint32_t probeMask(const char* at,
                                                                           __m256i fold) const {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(probeHits<K>(
            at, fold, _mm256_load_si256(reinterpret_cast<const __m256i*>(m_probeBytes[K][0].data())),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(m_probeBytes[K][1].data())))));
    }

    // The loop takes a vector of start positions at a time while every marker fits wholly in the
    // page and filters them on the two probe bytes of every marker of Set at once; the markers share
    // the vectors read at the same place. Only a vector where some marker's probes match is looked
    // at marker by marker, its candidates compared in full. It returns just past the vector in which
    // it found the row end, or found a marker that leaves another loop to run, or at the first start
    // position left when the markers no longer fit.
    template <unsigned Set>
    __attribute__((target("avx2"))) std::size_t scanAvx2(const char* base, std::size_t size, std::size_t pos,
                                                         std::size_t endFrom, Places& found,
                                                         unsigned& pending) const {
        const __m256i fold = _mm256_set1_epi8(0x20);
        __m256i value1[MarkerCount], value2[MarkerCount];
#pragma GCC unroll 8
        for (std::size_t k = 0; k < MarkerCount; ++k) {
            value1[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m_probeBytes[k][0].data()));
            value2[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(m_probeBytes[k][1].data()));
        }
        for (; pos + 31 + m_longest < size + 1; pos += 32) {
            const char* const at = base + pos;
            __m256i any = _mm256_setzero_si256();
            if constexpr ((Set & 1u << End) != 0)
                any = _mm256_or_si256(any, probeHits<End>(at, fold, value1[End], value2[End]));
            if constexpr ((Set & 1u << Id) != 0)
                any = _mm256_or_si256(any, probeHits<Id>(at, fold, value1[Id], value2[Id]));
            if constexpr ((Set & 1u << Title) != 0)
                any = _mm256_or_si256(any, probeHits<Title>(at, fold, value1[Title], value2[Title]));
            if constexpr ((Set & 1u << Marked) != 0)
                any = _mm256_or_si256(any, probeHits<Marked>(at, fold, value1[Marked], value2[Marked]));
            if (_mm256_testz_si256(any, any) != 0)
                continue;
            if (const unsigned took = takeVector<Set>(base, pos, endFrom, found, pending); took != 0) {
                pending &= ~took;
                if ((pending & 1u << End) == 0 || loopSet(pending) != Set)
                    return pos + 32;
            }
        }
        return pos;
    }

    // Notes each marker of pending at its first candidate in the vector at pos where it matches in
    // full; the set of the markers it noted.
    template <unsigned Set>
    __attribute__((target("avx2"), always_inline)) unsigned takeVector(const char* base, std::size_t pos,
                                                                       std::size_t endFrom, Places& found,
                                                                       unsigned pending) const {
        const __m256i fold = _mm256_set1_epi8(0x20);
        const char* const at = base + pos;
        unsigned took = 0;
        if constexpr ((Set & 1u << End) != 0)
            if ((pending & 1u << End) != 0 &&
                takeHits(End, base, pos, probeMask<End>(at, fold), endFrom, found))
                took |= 1u << End;
        if constexpr ((Set & 1u << Id) != 0)
            if ((pending & 1u << Id) != 0 && takeHits(Id, base, pos, probeMask<Id>(at, fold), endFrom, found))
                took |= 1u << Id;
        if constexpr ((Set & 1u << Title) != 0)
            if ((pending & 1u << Title) != 0 &&
                takeHits(Title, base, pos, probeMask<Title>(at, fold), endFrom, found))
                took |= 1u << Title;
        if constexpr ((Set & 1u << Marked) != 0)
            if ((pending & 1u << Marked) != 0 &&
                takeHits(Marked, base, pos, probeMask<Marked>(at, fold), endFrom, found))
                took |= 1u << Marked;
        return took;
    }
#endif

    // Where each marker's two filter bytes stand in it. The places are shared where the markers
    // allow, since the loop reads the page once for each place: the end marker's, the marked time
    // layout's and the item number's filters all look 9 and 16 bytes into a start position (the
    // bytes there are seldom seen together elsewhere in a row), and only the title's (too short
    // for those) reads two places of its own.
    static constexpr std::size_t kProbeAt[MarkerCount][2] = {{9, 16}, {9, 16}, {0, 4}, {9, 16}};
    // Whether a marker's filter folds letters: the item number's and the title's probe letters;
    // the end marker's and the marked layout's probe bytes of their Chinese text, which the
    // markers compare as they are (the constructor makes sure of it).
    static constexpr bool kFolds[MarkerCount] = {false, true, true, false};

    std::array<const Finder*, MarkerCount> m_markers;
    // Each marker's two filter bytes, with 0x20 set where it folds, a vector's worth of each.
    alignas(32) std::array<std::array<char, 32>, 2> m_probeBytes[MarkerCount] = {};
    std::size_t m_longest = 0;
};

// Every marker of a row, made once; those with Chinese text as the GBK bytes of the pages.
struct Markers {
    Finder rowStart{std::string(kRowStart), false};
    Finder rowEnd{market::utf8ToGbk(kRowEnd), false};
    Finder idStart{std::string(kIdStart), true};
    Finder titleStart{std::string(kTitleStart), true};
    Finder markedStart{market::utf8ToGbk(kMarkedStart), true};
    Finder markedEnd{market::utf8ToGbk(kMarkedEnd), true};
    Finder plainStart{std::string(kPlainStart), true};
    Finder plainEnd{std::string(kPlainEnd), true};
    RowScanner row{{&rowEnd, &idStart, &titleStart, &markedStart}};
};

const Markers& markers() {
    static const Markers m;
    return m;
}

// The text without blanks and control bytes at either end; most values have none.
std::string_view trimmedValue(std::string_view text) {
    if (!text.empty() && static_cast<unsigned char>(text.front()) > ' ' &&
        static_cast<unsigned char>(text.back()) > ' ')
        return text;
    return base::trimmed(text);
}

// The places from a first one up to a limit whose byte is one of four given ones, in order, read
// sixteen bytes at a time.
class ByteCursor {
public:
    ByteCursor(std::string_view text, std::size_t from, std::size_t to, const std::array<char, 4>& bytes)
        : m_base(text.data()), m_next(from), m_to(to), m_bytes(bytes) {
#if defined(__SSE2__)
        for (std::size_t k = 0; k < bytes.size(); ++k)
            m_vectors[k] = _mm_set1_epi8(bytes[k]);
#endif
    }

    // The next such place; npos when there are no more.
    std::size_t next() {
#if defined(__SSE2__)
        while (m_hits == 0 && m_next + 16 <= m_to) {
            const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_base + m_next));
            m_hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(at, m_vectors[0]), _mm_cmpeq_epi8(at, m_vectors[1])),
                _mm_or_si128(_mm_cmpeq_epi8(at, m_vectors[2]), _mm_cmpeq_epi8(at, m_vectors[3])))));
            m_block = m_next;
            m_next += 16;
        }
        if (m_hits != 0) {
            const std::size_t at = m_block + static_cast<std::size_t>(__builtin_ctz(m_hits));
            m_hits &= m_hits - 1;
            return at;
        }
#endif
        for (; m_next < m_to; ++m_next) {
            const char c = m_base[m_next];
            if (c == m_bytes[0] || c == m_bytes[1] || c == m_bytes[2] || c == m_bytes[3])
                return m_next++;
        }
        return std::string_view::npos;
    }

private:
    const char* m_base;
    std::size_t m_next, m_to;
    std::array<char, 4> m_bytes;
#if defined(__SSE2__)
    __m128i m_vectors[4] = {};
    std::size_t m_block = 0;
    unsigned m_hits = 0; // bit i: a place at m_block + i not given yet
#endif
};

// The text between a start marker found at at (npos when missing) and the first end marker after it,
// when the end marker is a single byte.
std::string_view afterToByte(std::string_view source, std::size_t at, std::size_t startSize, char end) {
    if (at == std::string_view::npos)
        return {};
    const std::size_t from = at + startSize;
    const std::size_t to = ByteCursor(source, from, source.size(), {end, end, end, end}).next();
    return to == std::string_view::npos ? std::string_view() : source.substr(from, to - from);
}

// Whether the marker starts at at and fits in the text.
bool startsAt(std::string_view text, std::size_t at, const Finder& marker) {
    return marker.size() <= text.size() - at && marker.matches(text.data() + at);
}

// The markers inside a listing time's text, ASCII written in lower case: each is compared where
// it stands with its letters in either case, in a few instructions.
constexpr char kCellStart[] = "<td>";
constexpr char kDateEnd[] = "<br";
constexpr char kTimeStart[] = "/>";
constexpr char kCellEnd[] = "</td>";

template <std::size_t N> constexpr std::size_t sizeOf(const char (&)[N]) {
    return N - 1;
}

// Whether such a marker starts at at and fits in the text.
template <std::size_t N> bool startsAt(std::string_view text, std::size_t at, const char (&marker)[N]) {
    if (N - 1 > text.size() - at)
        return false;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const char fold = marker[i] >= 'a' && marker[i] <= 'z' ? 0x20 : 0;
        if ((text[at + i] | fold) != marker[i])
            return false;
    }
    return true;
}

// Both cases of a marker's first byte, as the marker compares it.
std::array<char, 2> firstBytes(const Finder& marker) {
    return {marker.byte(0), static_cast<char>(marker.byte(0) & ~marker.mask(0))};
}

// One row's values as views of the page.
struct RowValues {
    std::string_view id, title;
    // The marked layout's date and time, or (when marked is false) the plain layout's trimmed cell.
    bool marked = false;
    std::string_view date, time, cell;

    RowValues(std::string_view row, const RowScanner::Places& at, const Markers& m)
        : id(trimmedValue(afterToByte(row, at[RowScanner::Id], m.idStart.size(), '"'))),
          title(trimmedValue(afterToByte(row, at[RowScanner::Title], m.titleStart.size(), '"'))) {
        marked = readMarked(row, at[RowScanner::Marked], m);
        if (!marked)
            readPlain(row, m.plainStart.find(row), m);
    }

    // The marked layout's text runs from its start marker to the first end marker after it. The date
    // lies in it between the first "<td>" and the first "<br" after that, the time between the first
    // "/>" and the first "</td>" after that: all four, and the end marker, are read in one pass over
    // the places where a '<', a '/' or the end marker's first byte stands. None of the four holds
    // that byte, so none can run over into the end marker. False when the text is empty or has no
    // end.
    bool readMarked(std::string_view row, std::size_t at, const Markers& m) {
        if (at == std::string_view::npos)
            return false;
        constexpr std::size_t npos = std::string_view::npos;
        const std::size_t from = at + m.markedStart.size();
        std::size_t dateFrom = npos, dateTo = npos, timeFrom = npos, timeTo = npos, end = npos;
        const auto [end0, end1] = firstBytes(m.markedEnd);
        ByteCursor places(row, from, row.size(), {'<', '/', end0, end1});
        for (std::size_t i = places.next(); i != npos; i = places.next()) {
            const char c = row[i];
            if ((c == end0 || c == end1) && startsAt(row, i, m.markedEnd)) {
                end = i;
                break;
            }
            if (c == '/') {
                if (timeFrom == npos && startsAt(row, i, kTimeStart))
                    timeFrom = i + sizeOf(kTimeStart);
            } else if (c == '<') {
                if (dateFrom == npos) {
                    if (startsAt(row, i, kCellStart))
                        dateFrom = i + sizeOf(kCellStart);
                } else if (dateTo == npos && i >= dateFrom && startsAt(row, i, kDateEnd)) {
                    dateTo = i;
                }
                if (timeFrom != npos && timeTo == npos && i >= timeFrom && startsAt(row, i, kCellEnd))
                    timeTo = i;
            }
        }
        if (end == npos || end == from)
            return false;
        if (dateTo != npos)
            date = row.substr(dateFrom, dateTo - dateFrom);
        if (timeTo != npos)
            time = row.substr(timeFrom, timeTo - timeFrom);
        return true;
    }

    // The plain layout's text runs from its start marker to the first end marker after it; the cell
    // is the text between the first "<td>" in it and the first "</td>" after that, trimmed. All
    // three markers begin with '<', and "<td>" and "</td>" differ from the end marker within their
    // length, so one pass over the '<' finds them.
    void readPlain(std::string_view row, std::size_t at, const Markers& m) {
        if (at == std::string_view::npos)
            return;
        constexpr std::size_t npos = std::string_view::npos;
        std::size_t cellFrom = npos, cellTo = npos;
        bool ended = false;
        ByteCursor places(row, at + m.plainStart.size(), row.size(), {'<', '<', '<', '<'});
        for (std::size_t i = places.next(); i != npos && !ended; i = places.next()) {
            // At most one of the three starts at any place.
            if (cellFrom == npos && startsAt(row, i, kCellStart))
                cellFrom = i + sizeOf(kCellStart);
            else if (cellFrom != npos && cellTo == npos && i >= cellFrom && startsAt(row, i, kCellEnd))
                cellTo = i;
            else if (startsAt(row, i, m.plainEnd))
                ended = true;
        }
        if (ended && cellTo != npos)
            cell = trimmedValue(row.substr(cellFrom, cellTo - cellFrom));
    }

    // Every value of the row, added to text: the item number, the title, then the listing time text:
    // the marked layout's date, a blank and its time, untrimmed; or the plain layout's cell with
    // every "<br />" read as a blank; then ":00" for the seconds. Each "<br />" becomes one byte, so
    // the text may come out shorter than size() says, never longer.
    void appendTo(std::string& text) const {
        const std::size_t before = text.size();
        text.resize(before + size());
        char* const first = text.data() + before;
        char* out = std::copy(id.begin(), id.end(), first);
        out = std::copy(title.begin(), title.end(), out);
        if (marked) {
            out = std::copy(date.begin(), date.end(), out);
            *out++ = ' ';
            out = std::copy(time.begin(), time.end(), out);
        } else {
            for (std::size_t pos = 0;;) {
                const std::size_t found = cell.find(kBreak, pos);
                const std::string_view piece = cell.substr(pos, found - pos);
                out = std::copy(piece.begin(), piece.end(), out);
                if (found == std::string_view::npos)
                    break;
                *out++ = ' ';
                pos = found + kBreak.size();
            }
        }
        constexpr std::string_view seconds = ":00";
        out = std::copy(seconds.begin(), seconds.end(), out);
        text.resize(before + static_cast<std::size_t>(out - first));
    }

    // The bytes appendTo adds.
    std::size_t size() const {
        return id.size() + title.size() + (marked ? date.size() + 1 + time.size() : cell.size()) + 3;
    }
};

} // namespace

void OnSaleItems::readPage(std::string_view page) {
    const Markers& m = markers();
    const std::size_t first = m_rows.size();
    for (std::size_t pos = 0;;) {
        const std::size_t start = m.rowStart.find(page, pos);
        if (start == std::string_view::npos)
            break;
        RowScanner::Places places = m.row.scan(page, start, start + m.rowStart.size());
        if (places[RowScanner::End] == std::string_view::npos)
            break;
        pos = places[RowScanner::End] + m.rowEnd.size();
        for (std::size_t& at : places)
            if (at != std::string_view::npos)
                at -= start;
        const RowValues row(page.substr(start, pos - start), places, m);
        // The rows of a page are much alike: room for as many more as the rest of the page would
        // hold at the first one's length, and a quarter more text, so little is moved; at least
        // twice the room there was, so a list of many pages is not moved for each.
        if (m_rows.size() == first) {
            const std::size_t more = 1 + (page.size() - pos) / (pos - start);
            if (const std::size_t rows = first + more; rows > m_rows.capacity())
                m_rows.reserve(std::max(rows, 2 * m_rows.capacity()));
            if (const std::size_t text = m_text.size() + row.size() * more * 5 / 4; text > m_text.capacity())
                m_text.reserve(std::max(text, 2 * m_text.capacity()));
        }
        const std::size_t id = m_text.size();
        row.appendTo(m_text);
        const std::size_t title = id + row.id.size();
        m_rows.push_back({id, title, title + row.title.size(), m_text.size()});
    }
    std::reverse(m_rows.begin() + static_cast<std::ptrdiff_t>(first), m_rows.end());
}

OnSaleItems parseOnSaleItems(std::string_view page) {
    OnSaleItems items;
    items.readPage(page);
    return items;
}

std::string onSaleFormToken(std::string_view page) {
    return market::textBetween(page, kTokenStart, kTokenEnd);
}

long long onSalePageCount(std::string_view page) {
    const std::string text(base::trimmed(market::textBetween(page, kMaxPageStart, kMaxPageEnd)));
    long long count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? count : 1;
}

} // namespace vendrel::automation
