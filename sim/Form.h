#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrel::sim {

// One field of a form body or query string as sent, still encoded: the text between two "&", and
// the name before its first "=" and the value after it.
struct RawField {
    std::string_view text;
    std::string_view name;
    std::string_view value;
    bool hasValue = false; // the text holds "="
};

// The fields of a form body or query string in the order sent; empty pieces ("a=1&&b=2") are
// skipped. The views point into encoded.
std::vector<RawField> rawFields(std::string_view encoded);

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
