#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::cli {

// What the user types reaches the program in the character set of the locale (LC_ALL, LC_CTYPE,
// LANG); the program keeps and compares UTF-8. These turn one into the other at the door.

// The locale's character set as the C library names it ("GBK", "GB18030"), or empty when it is
// UTF-8 or plain ASCII (the C and POSIX locales), where nothing needs converting.
std::string localeCodeset();

// text, in the character set given, as UTF-8. Unchanged when codeset is empty, and when text is not
// valid in that character set (it is then passed on as typed, for the command to judge).
std::string localeToUtf8(std::string_view text, const std::string& codeset);

// The program's arguments as UTF-8.
std::vector<std::string> argumentsAsUtf8(int argc, char** argv);

} // namespace vendrel::cli
