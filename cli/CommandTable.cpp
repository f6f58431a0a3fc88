#include "CommandTable.h"

#include <algorithm>

namespace vendrel::cli {

CommandTable& CommandTable::instance() {
    static CommandTable table;
    return table;
}

void CommandTable::add(Command command) {
    m_commands.push_back(std::move(command));
}

const Command* CommandTable::find(const std::string& name) const {
    for (const auto& c : m_commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::vector<const Command*> CommandTable::ordered() const {
    std::vector<const Command*> result;
    for (const auto& c : m_commands)
        result.push_back(&c);
    std::stable_sort(result.begin(), result.end(),
                     [](const Command* a, const Command* b) { return a->rank < b->rank; });
    return result;
}

} // namespace vendrel::cli
