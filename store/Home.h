#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vendrel::store {

// The folder that holds the running program file.
std::filesystem::path programFolder();

// The home folder: the value of "--home DIR" when given (the two words are removed from args),
// otherwise the program folder. Everything the program keeps lives there.
std::filesystem::path takeHomeOption(std::vector<std::string>& args);

} // namespace vendrel::store
