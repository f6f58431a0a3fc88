// Page-helper throughput on a warehouse-sized page: textBetween for a marker near the end, the
// relisting row walk, and a plain memmem scan of the same bytes as the yardstick. After the runs
// it prints each helper's throughput as a share of memmem's.

#include "market/Gbk.h"
#include "market/Regex.h"
#include "market/Text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace vendrel::market;

namespace {

// With DotAll the lazy .*? crosses the \r\n breaks inside a row and stops at the first relisting
// button after each selection box, so every match covers exactly one row and a full walk yields
// Rows matches.
const char* const RowPattern = "<input name=\"selectedIds\".*?event_submit_do_up_shelf_single";
// The same rows through PCRE2's own matcher: the group keeps the walker off its literal path.
const char* const RowPatternPcre2 = "(?:<input name=\"selectedIds\").*?event_submit_do_up_shelf_single";
// Only the tail form, placed after all rows and filler, holds this marker, so textBetween must
// read nearly the whole page before it finds it.
const char* const TokenMarker = "<input name='_tb_token_' type='hidden' value='";
// Neither the rows nor the filler nor the tail hold this text, so memmem reads every byte of the
// page on each iteration.
const char* const AbsentNeedle = "event_submit_do_down_shelf_all";
constexpr int Rows = 1000;
// 2 * 1024 * 1024 = 2,097,152 bytes, the exact length page() builds when the rows leave room for
// filler.
constexpr std::size_t PageBytes = std::size_t{2} * 1024 * 1024;

// Rows shaped like the warehouse list: a selection box, a GBK title, price and stock cells, and the
// single-item relisting button, with enough nested markup to make each row about 2 KB.
std::string makeRow(int i, const std::string& title, const std::string& padding) {
    // The long long arithmetic keeps i * 7919 out of int range, and each i gives a distinct id;
    // for example, i = 2 gives 3000015838.
    const std::string id = std::to_string(3000000000LL + i * 7919LL);
    std::string row;
    row += "<tr class=\"item-row\" id=\"row-" + id + "\">\r\n";
    row += "  <td class=\"check\"><input name=\"selectedIds\" type=\"checkbox\" class=\"selector\" value=\"" +
           id + "\" /></td>\r\n";
    row += "  <td class=\"pic\"><a href=\"http://item.example.com/item.htm?id=" + id +
           "\" target=\"_blank\"><img src=\"http://img.example.com/bao/uploaded/i" + std::to_string(i % 4) +
           "/T1" + id + "_sum.jpg\" alt=\"\" /></a></td>\r\n";
    row += "  <td class=\"title\"><a href=\"http://item.example.com/item.htm?id=" + id + "\">" + title + " " +
           std::to_string(i) + "</a>\r\n";
    // The same block of attribute markup, about 1200 bytes, goes into every row and makes up most
    // of its length.
    row += padding;
    row += "  <td class=\"price\"><span class=\"yen\">&yen;</span>" + std::to_string(10 + i % 90) +
           ".00</td>\r\n";
    row += "  <td class=\"qty\">" + std::to_string(i % 50) + "</td>\r\n";
    row += "  <td class=\"op\"><a href=\"#\" class=\"edit\">edit</a>\r\n";
    // This is the only place the relisting button's name appears, and each occurrence ends one
    // RowPattern match.
    row += "    <input type=\"submit\" class=\"btn\" name=\"event_submit_do_up_shelf_single\" value=\"up\" "
           "/>\r\n";
    row += "  </td>\r\n</tr>\r\n";
    return row;
}

// The function-local static builds the page once, on first use, outside every timed loop; every
// benchmark and main's summary then share the same bytes.
const std::string& page() {
    static const std::string text = [] {
        // The title is stored as GBK bytes, matching the charset in the meta tag, so the scanners
        // meet high-bit bytes and not only ASCII.
        const std::string title = utf8ToGbk("新款 秋冬 加厚 羊毛 针织衫 宝贝");
        std::string padding;
        // Appends whole divs until the block reaches 1200 bytes, so the block can exceed 1200 by
        // less than one div.
        while (padding.size() < 1200) {
            padding += "    <div class=\"attr\"><span class=\"k\">" + utf8ToGbk("颜色") +
                       "</span><span class=\"v\" style=\"color:#666\">red; blue</span></div>\r\n";
        }
        std::string body =
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />"
            "</head>\r\n<body>\r\n<table class=\"goods\">\r\n";
        for (int i = 0; i < Rows; ++i) {
            body += makeRow(i, title, padding);
        }
        body += "</table>\r\n";
        const std::string tail = "<form><input name='_tb_token_' type='hidden' value='e3b0c44298fc'>"
                                 "</form>\r\n</body></html>\r\n";
        // Fill up to 2 MB with page furniture so that the token sits right at the end.
        const std::string filler =
            "<div class=\"footer-link\"><a href=\"http://www.example.com/help\">help</a></div>\r\n";
        // Adds whole filler blocks only while the tail still fits within PageBytes afterwards.
        while (body.size() + filler.size() + tail.size() <= PageBytes) {
            body += filler;
        }
        // Spaces close the gap smaller than one filler block, so body plus tail comes to exactly
        // PageBytes; if the body ends 30 bytes short of PageBytes minus the tail, 30 spaces are
        // added.
        if (body.size() + tail.size() < PageBytes) {
            body += std::string(PageBytes - body.size() - tail.size(), ' ');
        }
        return body + tail;
    }();
    return text;
}

void BM_TextBetweenNearEnd(benchmark::State& state) {
    const std::string& text = page();
    for (auto _ : state) {
        // Returns the text between the marker and the next quote; comparing it with the known
        // value proves that the marker was really found at the end.
        std::string token = textBetween(text, TokenMarker, "'");
        // A wrong result ends the benchmark with an error, so no speed is reported for a failed
        // search.
        if (token != "e3b0c44298fc") {
            state.SkipWithError("token not found");
            break;
        }
        benchmark::DoNotOptimize(token);
    }
    // Counts the whole page per iteration, because the marker sits at the very end; this lets the
    // rate compare directly with memmem's full scan.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void walkRows(benchmark::State& state, const char* rowPattern) {
    const std::string& text = page();
    // The pattern is compiled once, before the loop, so only the walk is timed.
    const RegexPattern pattern(rowPattern, RegexOption::DotAll);
    for (auto _ : state) {
        // A new walker on each iteration starts again from the first byte of the page.
        RegexWalker walker(pattern, text);
        std::string_view match;
        int count = 0;
        while (walker.next(match)) {
            ++count;
        }
        // A match that spans two rows, or a row that is skipped, changes the count, so this check
        // also guards the pattern.
        if (count != Rows) {
            state.SkipWithError("wrong row count");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RegexWalkRows(benchmark::State& state) {
    walkRows(state, RowPattern);
}

void BM_RegexWalkRowsPcre2(benchmark::State& state) {
    walkRows(state, RowPatternPcre2);
}

void BM_MemmemAbsent(benchmark::State& state) {
    const std::string& text = page();
    for (auto _ : state) {
        // memmem returns null when the needle is absent; here that means a full pass over all
        // bytes.
        const void* hit = memmem(text.data(), text.size(), AbsentNeedle, std::strlen(AbsentNeedle));
        if (hit != nullptr) {
            state.SkipWithError("needle present");
            break;
        }
        // Keeps the compiler from dropping the call as unused.
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The function names registered here are the keys that main later passes to RateReporter::rate.
BENCHMARK(BM_TextBetweenNearEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegexWalkRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegexWalkRowsPcre2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemmemAbsent)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's bytes per second next to the usual console output.
class RateReporter : public benchmark::ConsoleReporter {
public:
    // Keeps bytes_per_second only from plain iteration runs without errors, so aggregate rows such
    // as mean or median are skipped; a later run with the same name replaces an earlier one. The
    // console output itself is unchanged.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && rate != run.counters.end()) {
                m_rates[run.run_name.function_name] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Returns 0 for a benchmark with no recorded rate (filtered out, skipped or failed), and main
    // treats 0 as "no ratio".
    double rate(const std::string& name) const {
        const auto it = m_rates.find(name);
        return it == m_rates.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv) {
    // Initialize consumes the library's own flags; any flag still left is reported, and the
    // program exits with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Rates are in bytes per second; dividing by 1,048,576 gives MB/s, so 2,097,152,000 B/s prints
    // as 2000.0.
    const double mb = 1024.0 * 1024.0;
    const double between = reporter.rate("BM_TextBetweenNearEnd");
    const double walk = reporter.rate("BM_RegexWalkRows");
    const double walkPcre2 = reporter.rate("BM_RegexWalkRowsPcre2");
    const double scan = reporter.rate("BM_MemmemAbsent");
    std::printf("\npage: %zu bytes, %d rows\n", page().size(), Rows);
    std::printf("textBetween near end : %9.1f MB/s\n", between / mb);
    std::printf("regex walk, all rows : %9.1f MB/s\n", walk / mb);
    std::printf("same walk, PCRE2 only: %9.1f MB/s\n", walkPcre2 / mb);
    std::printf("memmem, absent needle: %9.1f MB/s\n", scan / mb);
    // The ratios are printed only when memmem has a rate, which avoids dividing by zero.
    if (scan > 0) {
        // For example, a walk at 600 MB/s against memmem at 2000 MB/s prints 30.0 %.
        std::printf("walk / memmem        : %9.1f %%  (goal: at least 30 %%)\n", 100.0 * walk / scan);
        std::printf("PCRE2-only / memmem  : %9.1f %%\n", 100.0 * walkPcre2 / scan);
        std::printf("textBetween / memmem : %9.1f %%\n", 100.0 * between / scan);
    }
    return 0;
}
