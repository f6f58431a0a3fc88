/*
 * Builds the form body that relists warehouse items and picks the quantity each item is sent with.
 * The quantity is the page's own when keeping is chosen, except in category 5, and the set
 * quantity otherwise. Anything that is not a nonzero 32-bit whole number becomes "999", and
 * chooseUpShelfQuantity also returns the value it replaced. UpShelfForm writes the fixed fields
 * when it is built, adds one selectedIds and goods_num pair per addItem, and adds the submit
 * fields only in body().
 */
#include "automation/UpShelfForm.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace vendrel::automation {

namespace {

// A whole decimal number with an optional sign that fits 32 bits and is not 0.
bool isNonZeroWholeNumber(std::string_view text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes a leading minus but not a plus, so a plus is skipped here: "+12"
    // passes, "3.5" stops at the dot, and "" and "5000000000" fail.
    if (first != last && *first == '+')
        ++first;
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && ptr == last && value != 0;
}

std::string chosenQuantity(int category, bool keepExisting, long long setQuantity,
                           std::string_view pageQuantity) {
    return keepExisting && category != 5 ? std::string(pageQuantity) : std::to_string(setQuantity);
}

} // namespace

UpShelfQuantity chooseUpShelfQuantity(int category, bool keepExisting, long long setQuantity,
                                      std::string_view pageQuantity) {
    // For example, keeping in category 2 with page text "abc" sends "999" and records "abc";
    // category 5 with a set quantity of 0 sends "999" and records "0".
    std::string chosen =
        keepExisting && category != 5 ? std::string(pageQuantity) : std::to_string(setQuantity);
    if (isNonZeroWholeNumber(chosen))
        return {chosen, std::nullopt};
    return {"999", std::move(chosen)};
}

std::string upShelfQuantity(int category, bool keepExisting, long long setQuantity,
                            std::string_view pageQuantity) {
    return chooseUpShelfQuantity(category, keepExisting, setQuantity, pageQuantity).sent;
}

std::string replacedQuantityMark(const std::optional<std::string>& replaced) {
    if (!replaced)
        return {};
    return "（原件数 " + (replaced->empty() ? std::string("空") : *replaced) + "）";
}

bool upShelfQuantityIsFallback(int category, bool keepExisting, long long setQuantity,
                               std::string_view pageQuantity) {
    return !isNonZeroWholeNumber(chosenQuantity(category, keepExisting, setQuantity, pageQuantity));
}

UpShelfForm::UpShelfForm(std::string_view token, int category, std::string_view xId) {
    m_body.append("_tb_token_=").append(token);
    m_body.append("&banner=").append(std::to_string(category));
    m_body.append("&page=1&orderField=0&orderBy=1&singleId=&singleIdNum=&singleIdMinNum=");
    m_body.append("&x_id=").append(xId);
    m_body.append("&isarchive=false&recently=true&action=ViewPersonalSaleItemAction"
                  "&distributionIds=&state=6&outerId=&title=");
}

void UpShelfForm::addItem(std::string_view id, std::string_view quantity) {
    m_body.append("&selectedIds=").append(id);
    // %3A is an encoded colon, so the field name is goods_num:<id>.
    m_body.append("&goods_num%3A").append(id).append("=").append(quantity);
    ++m_items;
}

std::string UpShelfForm::body() const {
    // The submit fields go on a copy, so body() can be called again and items can still be added
    // after it.
    return m_body + "&event_submit_do_delete=&event_submit_do_up_shelf=1&pageNO=";
}

} // namespace vendrel::automation
