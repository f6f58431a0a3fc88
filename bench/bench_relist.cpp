// How reading a warehouse page scales with its size: pages of 20, 200 and 2000 item rows, each
// row with its quantity input, read by the relisting chore's page reader. Prints the time per page
// and t(2000)/t(200), which stays near 10 while the reader is linear in the page (goal: at most 12).

#include "automation/StockPage.h"
#include "market/Gbk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string makePage(int rows) {
    using vendrel::market::utf8ToGbk;
    std::string page = utf8ToGbk("<html><head><title>我的淘宝 - 仓库中的宝贝</title></head><body>\n"
                                 "<form name=\"goodsForm\" method=\"post\">\n"
                                 "<input type=hidden name=\"x_id\" value=\"xk3Jd81LmQ0pZ2sA\">\n"
                                 "<input name='_tb_token_' type='hidden' value='Tb7pQ2xZk9aL'>\n<table>\n");
    const std::string title = utf8ToGbk("2010新款韩版女士羊毛呢大衣 修身显瘦");
    const std::string button = utf8ToGbk("上架");
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(4000010000LL + i);
        page +=
            "<tr class=\"item-row\" id=\"J_Row" + id +
            "\">\n  <td class=\"col-check\"><input name=\"selectedIds\" type=\"checkbox\" class=\"checkbox\" "
            "value=\"" +
            id + "\" /></td>\n  <td class=\"col-pic\"><a href=\"http://sell.example/item.htm?id=" + id +
            "\" target=\"_blank\" title=\"" + title + "\"><img src=\"http://img.example/" + id +
            "_sum.jpg\" width=\"60\" height=\"60\" /></a></td>\n  <td class=\"col-name\">" + title +
            "</td>\n  <td class=\"col-price\">25.00</td>\n  <td class=\"col-num\"><input type=\"text\" "
            "id=\"goods_num:" +
            id + "\" name=\"goods_num:" + id +
            "\" class=\"text num\" size=\"5\" maxlength=\"6\" onfocus=\"whenChangeGoodsNum('" + id +
            "')\"  value=\"" + std::to_string(i % 30) +
            "\" /></td>\n  <td class=\"col-op\"><input type=\"submit\" class=\"btn-small\" "
            "name=\"event_submit_do_up_shelf_single\" value=\"" +
            button + "\" /></td>\n</tr>\n";
    }
    return page + "</table></form>\n<script>var max_page     = 1;</script></body></html>\n";
}

// The best of several rounds, each timing enough reads to last about 50 ms.
double secondsPerRead(const std::string& page, int expectedRows) {
    using Clock = std::chrono::steady_clock;
    double best = 1e9;
    for (int round = 0; round < 7; ++round) {
        int reads = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            const auto result = vendrel::automation::parseStockPage(page);
            if (result.items.size() != static_cast<std::size_t>(expectedRows)) {
                std::fprintf(stderr, "read %zu rows of %d\n", result.items.size(), expectedRows);
                std::exit(1); // NOLINT(concurrency-mt-unsafe): the program has one thread
            }
            ++reads;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.05);
        best = std::min(best, elapsed / reads);
    }
    return best;
}

} // namespace

int main() {
    std::vector<std::pair<int, double>> times;
    for (int rows : {20, 200, 2000}) {
        const std::string page = makePage(rows);
        const double t = secondsPerRead(page, rows);
        times.emplace_back(rows, t);
        std::printf("ReadStockItems %5d rows  %8zu bytes  %10.1f us per page\n", rows, page.size(), t * 1e6);
    }
    std::printf("t(2000)/t(200) = %.2f (goal <= 12)\n", times[2].second / times[1].second);
    return 0;
}
