// The showcase chore's on-sale page reader on the simulator's own on-sale page: 100 and 1000 item
// rows (both listing-time layouts), read into items. After the runs it prints the time of reading
// one page of 1000 rows as a share of the pause the chore takes before it asks for the next page
// (goal: at most 1 %), and t(1000 rows)/t(100 rows), which stays near 10 while the reader is linear
// in the page (goal: at most 12).

#include "automation/OnSalePage.h"
#include "automation/ShowcaseChore.h"
#include "sim/ShowcasePages.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const std::string& page(int rows) {
    static std::map<int, std::string> pages;
    auto it = pages.find(rows);
    if (it != pages.end())
        return it->second;
    vendrel::sim::OnSaleView view;
    view.nick = "demo_shop";
    view.maxPage = 1;
    view.total = rows;
    view.token = "Tb7pQ2xZk9aL";
    const char* const titles[] = {"2010新款韩版女士羊毛呢大衣 修身显瘦", "纯棉男士长袖衬衫 商务休闲 免烫",
                                  "景德镇青花瓷茶具套装 礼盒装", "户外登山双肩包 40L 防水"};
    for (int i = 0; i < rows; ++i) {
        vendrel::sim::SaleRow row;
        row.item.id = std::to_string(3900010000LL + i);
        row.item.title = titles[i % 4];
        row.item.quantity = i % 50;
        char listed[32];
        std::snprintf(listed, sizeof listed, "2010-%02d-%02d %02d:%02d:00", 1 + i % 12, 1 + i % 28, i % 24,
                      i % 60);
        row.item.listed = listed;
        row.item.price = std::to_string(10 + i % 90) + ".00";
        row.promoted = i % 10 == 0;
        row.plainTime = i % 3 == 0;
        view.rows.push_back(row);
    }
    return pages.emplace(rows, vendrel::sim::ShowcasePages("sell.example.com").onSale(view)).first->second;
}

void BM_ParseOnSaleItems(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const std::string& text = page(rows);
    for (auto _ : state) {
        const auto items = vendrel::automation::parseOnSaleItems(text);
        if (static_cast<int>(items.size()) != rows || items[0].listedText.size() != 19) {
            state.SkipWithError("wrong rows");
            break;
        }
        benchmark::DoNotOptimize(items[0].id.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["page_bytes"] = static_cast<double>(text.size());
}

BENCHMARK(BM_ParseOnSaleItems)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Keeps each run's bytes per second and CPU time per iteration next to the usual console output.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end())
                m_rates[name] = rate->second.value;
            // CPU time: the machine is shared, and wall time would count other programs' turns.
            m_seconds[name] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double rate(const std::string& name) const { return find(m_rates, name); }
    double seconds(const std::string& name) const { return find(m_seconds, name); }

private:
    static double find(const std::map<std::string, double>& map, const std::string& name) {
        const auto it = map.find(name);
        return it == map.end() ? 0 : it->second;
    }
    std::map<std::string, double> m_rates;
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double mb = 1024.0 * 1024.0;
    const double parseRate = reporter.rate("BM_ParseOnSaleItems/1000");
    const double t100 = reporter.seconds("BM_ParseOnSaleItems/100");
    const double t1000 = reporter.seconds("BM_ParseOnSaleItems/1000");
    const double pause = vendrel::automation::ShowcaseChore::OnSalePagePauseMs / 1000.0;
    std::printf("\npages: %zu bytes (100 rows), %zu bytes (1000 rows)\n", page(100).size(),
                page(1000).size());
    std::printf("on-sale reader, 1000 rows: %9.1f MB/s, %.3f ms a page\n", parseRate / mb, t1000 * 1000.0);
    std::printf("share of the %.1f s pause : %9.3f %%  (goal: at most 1 %%)\n", pause, 100.0 * t1000 / pause);
    if (t100 > 0)
        std::printf("t(1000)/t(100), CPU time : %9.2f  (goal: at most 12)\n", t1000 / t100);
    return 0;
}
