/*
 * Builds the form bodies and the query target that the showcase chore posts to the seller host,
 * and decodes the account's search keyword before any of them is built. The keyword decoding
 * stands apart: its result is handed to the on-sale list builders, while the withdraw and
 * recommend forms take the item ids that were read from the lists. Each builder is a pure string
 * function with no shared state, so they can be called in any order.
 */
#include "automation/ShowcaseForms.h"

#include "base/HexDigit.h"
#include "base/Trim.h"
#include "market/Text.h"

namespace vendrel::automation {

namespace {

// Adds one productID field per id, in the given order; a repeated id is sent twice, and an empty
// list leaves the body as it was.
std::string withIds(std::string body, const std::vector<std::string>& ids) {
    for (const std::string& id : ids)
        body.append("&productID=").append(id);
    return body;
}

} // namespace

std::optional<std::string> decodeKeyword(std::string_view keyword) {
    const std::string_view text = base::trimmed(keyword);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (i + 2 < text.size() && base::hexDigitValue(text[i + 1]) >= 0 &&
                   base::hexDigitValue(text[i + 2]) >= 0) {
            out +=
                static_cast<char>(base::hexDigitValue(text[i + 1]) * 16 + base::hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            // A lone "%" or a "%" followed by a non-hex character makes the whole keyword unusable
            // instead of being kept literally.
            return std::nullopt;
        }
    }
    return out;
}

std::string onSaleListBody(std::string_view token, long long page, std::string_view keyword, bool checkMode) {
    std::string body = "_tb_token_=";
    body.append(token).append("&pageName=goodsOnSale&banner=&page=").append(std::to_string(page));
    body.append(
        "&orderField=2&orderBy=1&singleId=&singleIdNum=&singleIdMinNum=&action=ViewPersonalSaleItemAction");
    if (!checkMode)
        body.append("&recommend=0");
    // The title field comes last, so the keyword's raw bytes end the body.
    return body.append("&distributionIds=&title=").append(keyword);
}

std::string onSaleListTarget(long long page, std::string_view keyword) {
    return "/auction/goods/goods_on_sale.htm?page=" + std::to_string(page) +
           "&title=" + market::formEncode(keyword);
}

std::string showcaseListBody(long long page) {
    // %CB%D1%CB%F7 is the search button's caption 搜索 in GBK.
    return "page=" + std::to_string(page) +
           "&pageSize=80&searchType=2&productTitle=&Submit3222=%CB%D1%CB%F7&pageNO=";
}

std::string withdrawBody(const std::vector<std::string>& ids) {
    // This form fills the unrecommend event and leaves the recommend event empty; recommendBody
    // does the reverse, which picks the marketplace's action.
    return withIds("action=recommend%2Fsearch_item_action&page=1&pageSize=40&searchType=2&productTitle="
                   "&event_submit_do_recommend=&event_submit_do_unrecommend=anything",
                   ids) +
           "&pageNO=";
}

std::string recommendBody(const std::vector<std::string>& ids) {
    return withIds(
        "page=1&pageSize=80&searchType=0&productTitle=&pageNO=&action=recommend%2Fsearch_item_action"
        "&event_submit_do_recommend=anything&event_submit_do_unrecommend=",
        ids);
}

} // namespace vendrel::automation
