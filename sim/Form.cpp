/*
 * Splits URL-encoded form bodies and query strings at '&' into raw fields. It then decodes the
 * names and values into a Form. The Form answers lookups by a linear scan in the order the fields
 * were sent.
 */
#include "Form.h"

#include "base/HexDigit.h"

namespace vendrel::sim {

std::string Form::decode(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < encoded.size() && base::hexDigitValue(encoded[i + 1]) >= 0 &&
                   base::hexDigitValue(encoded[i + 2]) >= 0) {
            // A '%' needs two hex digits after it: "%41" becomes "A", while "%4" or "%zz" falls to
            // the branch below.
            out += static_cast<char>(base::hexDigitValue(encoded[i + 1]) * 16 +
                                     base::hexDigitValue(encoded[i + 2]));
            i += 2;
        } else {
            out += c; // a stray '%' is kept as it is, the way lenient servers do
        }
    }
    return out;
}

std::vector<RawField> rawFields(std::string_view encoded) {
    std::vector<RawField> fields;
    std::size_t start = 0;
    // Using <= also visits the piece after a final '&'; start then ends one past the size and the
    // loop stops, so "a&" gives one field.
    while (start <= encoded.size()) {
        std::size_t end = encoded.find('&', start);
        if (end == std::string_view::npos)
            end = encoded.size();
        const std::string_view text = encoded.substr(start, end - start);
        if (!text.empty()) {
            const std::size_t eq = text.find('=');
            if (eq == std::string_view::npos)
                fields.push_back({text, text, {}, false});
            else
                fields.push_back({text, text.substr(0, eq), text.substr(eq + 1), true});
        }
        start = end + 1;
    }
    return fields;
}

Form Form::parse(std::string_view encoded) {
    Form form;
    // A field without '=' gets an empty value, so has() finds it and value() returns empty.
    for (const RawField& field : rawFields(encoded))
        form.m_fields.emplace_back(decode(field.name), decode(field.value));
    return form;
}

// Returns the first match in order; later duplicates are reachable only through values().
std::string Form::value(std::string_view name) const {
    for (const auto& [n, v] : m_fields)
        if (n == name)
            return v;
    return {};
}

std::vector<std::string> Form::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : m_fields)
        if (n == name)
            out.push_back(v);
    return out;
}

bool Form::has(std::string_view name) const {
    for (const auto& field : m_fields)
        if (field.first == name)
            return true;
    return false;
}

} // namespace vendrel::sim
