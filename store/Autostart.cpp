/*
 * Manages one XDG autostart entry per home folder. A home's path is resolved and hashed into the
 * entry's file name, and its command is built as words and written as a desktop entry's Exec
 * value. An existing entry is read back into words to tell whether it starts that home.
 * execArgument and execWords undo each other through two layers, the Exec quoting and the
 * string-value escapes, so a command written by entryText reads back word for word through
 * entryCommand.
 */
#include "Autostart.h"

#include "Home.h"

#include "base/AsciiCase.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vendrel::store::autostart {

namespace fs = std::filesystem;

namespace {

// FNV-1a: tiny, and the same on every build and machine (std::hash is neither).
std::uint32_t fnv1a(const std::string& bytes) {
    // These are the 32-bit FNV-1a offset basis and prime. Each byte is mixed in as unsigned, so
    // bytes above 0x7F hash alike whether char is signed or not.
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The escapes of a desktop entry's string values: \s \n \t \r \\.
std::string unescapeString(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash at the very end is kept as it is. Any escape outside the five listed keeps
        // just the character after the backslash, so "\\" gives one backslash.
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            c = n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        }
        out += c;
    }
    return out;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched
    // text, such as "%" to "%%", is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The words of an Exec value, quotes removed.
std::vector<std::string> execWords(const std::string& exec) {
    // The string-value escapes are undone before the quoting is read, the reverse of
    // execArgument's order. An unquoted "\s" thus becomes a space that splits words.
    const std::string value = trimmed(unescapeString(exec));
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    const auto endWord = [&] {
        // "%%" collapses only here, once quotes and escapes are read; a "%" followed by anything
        // else stays as written.
        replaceAll(word, "%%", "%");
        words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\' && i + 1 < value.size())
                word += value[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            // inWord is set on the opening quote, so a bare "" still yields an empty word.
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        endWord();
    return words;
}

// Quotes an argument when it holds a reserved character, then escapes it for the string type.
std::string execArgument(const std::string& arg) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string value = arg;
    // Example: /my dir becomes "/my dir" with its quotes, and C:\x becomes "C:\\x" here, then
    // "C:\\\\x" once backslashes are doubled below.
    if (arg.find_first_of(reserved) != std::string::npos) {
        value = "\"";
        for (const char c : arg) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                value += '\\';
            value += c;
        }
        value += '"';
    }
    // "%" is doubled first, as the Exec code, and then every backslash is doubled for the string
    // type; execWords undoes them in the opposite order.
    replaceAll(value, "%", "%%");
    replaceAll(value, "\\", "\\\\");
    return value;
}

} // namespace

fs::path resolvedHome(const fs::path& home) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(home, ec);
    if (ec)
        resolved = fs::absolute(home, ec);
    resolved = (ec ? home : resolved).lexically_normal();
    // Example: "/a/b/" normalises with an empty filename and becomes "/a/b"; "/" has no relative
    // path and stays.
    if (!resolved.has_filename() && resolved.has_relative_path())
        resolved = resolved.parent_path(); // "/a/b/" is "/a/b"
    return resolved;
}

std::string entryId(const fs::path& home) {
    const std::string path = resolvedHome(home).string();
    char hex[9];
    // hex holds eight digits and the terminating zero, and "%08x" pads with zeros, so every id has
    // the same length.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(fnv1a(path)));
    return std::string("vendrel-") + hex;
}

std::string entryFileName(const fs::path& home) {
    return entryId(home) + ".desktop";
}

fs::path defaultFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        const fs::path path(config);
        if (path.is_absolute())
            return path / "autostart";
    }
    return userHomeDirectory() / ".config" / "autostart";
}

std::vector<std::string> entryCommand(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    bool inEntry = false;
    std::string exec;
    std::string line;
    // Only keys inside the [Desktop Entry] group count. A later Exec replaces an earlier one, and
    // Hidden=true ends the read with no words, whatever Exec said.
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inEntry || eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (key == "Exec")
            exec = value;
        else if (key == "Hidden" && base::equalsIgnoreAsciiCase(value, "true"))
            return {};
    }
    return execWords(exec);
}

std::string execValue(const std::vector<std::string>& words) {
    std::string value;
    for (const std::string& word : words)
        value += (value.empty() ? "" : " ") + execArgument(word);
    return value;
}

std::optional<fs::path> namedHome(const std::vector<std::string>& command) {
    // Word 0 is the program and is never read as an option. The first "--home" wins; a trailing
    // "--home" with no value is skipped, and "--home=" alone gives an empty path.
    for (std::size_t i = 1; i < command.size(); ++i) {
        if (command[i] == "--home" && i + 1 < command.size())
            return fs::path(command[i + 1]);
        if (command[i].rfind("--home=", 0) == 0)
            return fs::path(command[i].substr(7));
    }
    return std::nullopt;
}

bool startsHome(const std::vector<std::string>& command, const fs::path& home, bool homeIsDefault) {
    const std::optional<fs::path> named = namedHome(command);
    // Both sides go through resolvedHome, so "/a/b/" and "/a/./b" name the same home.
    return named ? resolvedHome(*named) == resolvedHome(home) : homeIsDefault;
}

std::vector<std::string> commandFor(const std::string& program, const fs::path& home, bool homeIsDefault) {
    std::vector<std::string> words{program};
    if (!homeIsDefault) {
        words.emplace_back("--home");
        // The resolved path is written so that later reads through startsHome compare equal to the
        // home that made the entry.
        words.push_back(resolvedHome(home).string());
    }
    return words;
}

std::string entryText(const std::vector<std::string>& command) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vendrel\n"
           "Exec=" +
           execValue(command) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

State stateOf(const fs::path& home, bool homeIsDefault, const fs::path& folder) {
    State state;
    // file is set even when no entry exists, so callers learn where one would go.
    state.file = folder / entryFileName(home);
    const std::vector<std::string> command = entryCommand(state.file);
    if (command.empty())
        return state;
    // An entry that names another home leaves on false but still fills in program.
    state.on = startsHome(command, home, homeIsDefault);
    state.program = command.front();
    return state;
}

} // namespace vendrel::store::autostart
