/*
 * Formats one CSV line. Each field gets a leading apostrophe when it could open as a formula, then
 * RFC 4180 quoting where needed.
 */
#include "Csv.h"

namespace vendrel::store {

namespace {

std::string csvField(std::string_view text) {
    std::string field;
    // The apostrophe goes in before the quoting check, so "-a,b" ends up as "'-a,b" inside quotes.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        field += '\'';
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvField(fields[i]);
    }
    return line + "\r\n";
}

} // namespace vendrel::store
