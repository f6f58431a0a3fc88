/*
 * Turns freely typed names into single path components under the Log folder and writes capture
 * files there, ending every line with CR LF and reporting a failed write with the system's reason
 * text.
 */
#include "market/Capture.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vendrel::market {

std::string safeCaptureName(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and both kinds of slash become '_', so a/b and a\b each stay one file
        // name.
        const bool bad = byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
        safe += bad ? '_' : c;
    }
    // The search resumes where the last pair was replaced, so "..." becomes "__." and "...."
    // becomes "____".
    for (std::size_t dots = safe.find(".."); dots != std::string::npos; dots = safe.find("..", dots))
        safe.replace(dots, 2, "__");
    // "." alone or nothing at all would name the folder itself.
    if (safe.empty() || safe == ".")
        safe = "_";
    return safe;
}

namespace {

// The system's reason goes along ("Read-only file system", "No space left on device"), so that
// whoever shows the failure can tell the owner what to do.
std::string cannotWrite(const std::filesystem::path& file, int error) {
    std::string text = "cannot write capture " + file.string();
    if (error != 0)
        text += ": " + std::error_code(error, std::generic_category()).message();
    return text;
}

} // namespace

std::filesystem::path accountCaptureFolder(const std::filesystem::path& logPath, std::string_view account) {
    std::filesystem::path folder = logPath / safeCaptureName(account);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

void writeCapture(const std::filesystem::path& logPath, const std::string& fileName, std::string_view text) {
    const std::filesystem::path file = logPath / safeCaptureName(fileName);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error(cannotWrite(file, errno));
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.write("\r\n", 2);
        if (end == std::string_view::npos)
            break;
        // A CR LF pair counts as one break, and a lone CR or LF as one break each. "a\r\nb\rc\n"
        // is written as three lines, and the final line end adds no empty line after it.
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    // Closing flushes the buffer, so the stream state is checked again to catch a write that
    // failed only at that point.
    out.close();
    if (!out)
        throw std::runtime_error(cannotWrite(file, errno));
}

} // namespace vendrel::market
