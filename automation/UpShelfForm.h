#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vendrel::automation {

// The quantity an item goes out with, and the value it stands in for when that did not read as a
// quantity: the user sees which items were sent with "999".
struct UpShelfQuantity {
    std::string sent;
    std::optional<std::string> replaced; // the value chosen before "999" took its place
};

// The quantity an item is relisted with. Sold-out items (category 5) have no quantity of their own
// worth keeping, so they take the set quantity even when keeping is chosen. A value that does not
// read as a whole number other than 0 becomes "999".
std::string upShelfQuantity(int category, bool keepExisting, long long setQuantity,
                            std::string_view pageQuantity);
// Whether that quantity is the "999" sent in place of a value that was no usable number.
bool upShelfQuantityIsFallback(int category, bool keepExisting, long long setQuantity,
                               std::string_view pageQuantity);
UpShelfQuantity chooseUpShelfQuantity(int category, bool keepExisting, long long setQuantity,
                                      std::string_view pageQuantity);
// How the run log and the preview mark an item sent with "999" in place of its own value
// ("（原件数 0）"); empty for any other item. replaced is shown as UTF-8.
std::string replacedQuantityMark(const std::optional<std::string>& replaced);

// The body of the warehouse form that relists the selected items. Values go in raw, exactly as the
// page gave them (ids, token and x_id are the page's bytes).
class UpShelfForm {
public:
    UpShelfForm(std::string_view token, int category, std::string_view xId);

    void addItem(std::string_view id, std::string_view quantity);
    int itemCount() const { return m_items; }
    // The whole body, closed with the three submit fields.
    std::string body() const;

private:
    std::string m_body;
    int m_items = 0;
};

} // namespace vendrel::automation
