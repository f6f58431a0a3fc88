/*
 * Holds one result row as an ordered list of name and Value pairs, and converts the values on
 * read. Lookups scan the list in order with ASCII letter case ignored, so the first matching
 * column wins. value throws for a missing column, and each typed getter handles every alternative
 * it knows in turn, with a fallback for the rest.
 */
#include "Row.h"

#include "DbError.h"
#include "base/AsciiCase.h"

#include <cstdio>
#include <cstdlib>

namespace vendrel::store {

namespace {

std::string numberText(double d) {
    char buf[40];
    // %.15g gives up to 15 significant digits without trailing zeros: 2.5 gives "2.5" and 1e20
    // gives "1e+20".
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

} // namespace

void Row::put(std::string column, Value value) {
    // put appends without checking for the name, and find stops at the first match, so a later put
    // of an existing name is never read.
    m_columns.emplace_back(std::move(column), std::move(value));
}

void Row::set(std::string_view column, Value value) {
    for (auto& [name, current] : m_columns) {
        if (base::equalsIgnoreAsciiCase(name, column)) {
            current = std::move(value);
            return;
        }
    }
    put(std::string(column), std::move(value));
}

const Value* Row::find(std::string_view column) const {
    for (const auto& [name, value] : m_columns)
        if (base::equalsIgnoreAsciiCase(name, column))
            return &value;
    return nullptr;
}

bool Row::has(std::string_view column) const {
    return find(column) != nullptr;
}

const Value& Row::value(std::string_view column) const {
    if (const Value* v = find(column))
        return *v;
    throw DbError("no such column: " + std::string(column));
}

bool Row::isNull(std::string_view column) const {
    return std::holds_alternative<std::monostate>(value(column));
}

std::string Row::text(std::string_view column) const {
    const Value& v = value(column);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* i = std::get_if<long long>(&v))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v))
        return numberText(*d);
    return {};
}

long long Row::integer(std::string_view column) const {
    const Value& v = value(column);
    if (const auto* i = std::get_if<long long>(&v))
        return *i;
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (const auto* d = std::get_if<double>(&v))
        return static_cast<long long>(*d);
    // strtoll reads leading digits and stops at the first other character: "42abc" gives 42 and
    // "abc" gives 0.
    if (const auto* s = std::get_if<std::string>(&v))
        return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

bool Row::yes(std::string_view column) const {
    const Value& v = value(column);
    // A double is tested as it is, so 0.5 counts as yes; through integer it would truncate to 0.
    if (const auto* d = std::get_if<double>(&v))
        return *d != 0;
    return integer(column) != 0;
}

DateTime Row::date(std::string_view column) const {
    const Value& v = value(column);
    // Integers and numeric text are also read as day counts; a null gives a default DateTime.
    if (const auto* d = std::get_if<double>(&v))
        return DateTime::fromDays(*d);
    if (const auto* i = std::get_if<long long>(&v))
        return DateTime::fromDays(static_cast<double>(*i));
    if (const auto* s = std::get_if<std::string>(&v))
        return DateTime::fromDays(std::strtod(s->c_str(), nullptr));
    return {};
}

} // namespace vendrel::store
