#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::automation {

// The page count's script line, which every on-sale list page carries: it proves a page is the list.
inline constexpr std::string_view kOnSaleMarker = "var max_page     = ";

// One row of the on-sale list as the showcase chore reads it. The values are the page's own GBK
// bytes, trimmed where the list pads them; they view the text of the OnSaleItems that gave them,
// and are good while it lives and reads no more pages.
struct OnSaleItem {
    std::string_view id;
    std::string_view title;
    std::string_view listedText; // listing time as the list shows it, with ":00" for the seconds
};

// The item rows of on-sale list pages, in the order read, each page's last row first (the listing
// hands on the rows of each page in that order). Every row's values are kept one after another in
// one text, so a page of rows costs two blocks of memory rather than two a row.
class OnSaleItems {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = OnSaleItem;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = OnSaleItem;

        Iterator(const OnSaleItems& items, std::size_t index) : m_items(&items), m_index(index) {}
        OnSaleItem operator*() const { return (*m_items)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

    private:
        const OnSaleItems* m_items;
        std::size_t m_index;
    };

    // Adds the item rows of one on-sale list page. Linear in the page's size.
    void readPage(std::string_view page);

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    OnSaleItem operator[](std::size_t index) const {
        const Row& row = m_rows[index];
        const std::string_view text(m_text);
        return {text.substr(row.id, row.title - row.id), text.substr(row.title, row.listed - row.title),
                text.substr(row.listed, row.end - row.listed)};
    }
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, m_rows.size()}; }

private:
    // Where a row's values start in m_text, and where its last one ends.
    struct Row {
        std::size_t id, title, listed, end;
    };

    std::string m_text;
    std::vector<Row> m_rows;
};

// The item rows of one on-sale list page, the page's last row first.
OnSaleItems parseOnSaleItems(std::string_view page);

// The form token of the list's form; empty when the page has none.
std::string onSaleFormToken(std::string_view page);

// The number of list pages the page announces ("var max_page     = N;"); 1 when it announces
// none or not a number.
long long onSalePageCount(std::string_view page);

} // namespace vendrel::automation
