#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrel::sim {

// The fields of an application/x-www-form-urlencoded body or a query string, in the order sent.
// Names and values are decoded ('+' is a blank, %XX a byte) and kept as bytes: GBK stays GBK.
class Form {
public:
    using Field = std::pair<std::string, std::string>;

    static Form parse(std::string_view encoded);
    static std::string decode(std::string_view encoded);

    // The first value of the field, or empty when it is absent.
    std::string value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    bool has(std::string_view name) const;
    const std::vector<Field>& fields() const { return m_fields; }

private:
    std::vector<Field> m_fields;
};

} // namespace vendrel::sim
