#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vendrel::market {

// Writes a page or answer into the Log folder for diagnosis: the text is split at CR, LF or CR LF
// and every line is written followed by CR LF, replacing any file of that name. The name goes
// through safeCaptureName first. Throws std::runtime_error when the file cannot be written, so
// the operation that captures ends with that error.
void writeCapture(const std::filesystem::path& logPath, const std::string& fileName, std::string_view text);

// The folder of one account's captures under the Log folder, made when missing (a failure shows
// when a capture is written there): every account keeps its own pages, so the page a message
// names is still there after the next account's login. The account name goes through
// safeCaptureName, so it stays one folder below logPath.
std::filesystem::path accountCaptureFolder(const std::filesystem::path& logPath, std::string_view account);

// Capture names are built from account names, which the user types freely: path separators, ".."
// and control characters become "_", so no name reaches outside the Log folder.
std::string safeCaptureName(std::string_view name);

} // namespace vendrel::market
