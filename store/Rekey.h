#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vendrel::store {

class Settings;

class RekeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Why key cannot be a data file key, or empty when it can. A key is one line of
// vendrel_Config.ini, where blanks at either end are lost, so it holds no control character and
// does not begin or end with a blank.
std::string keyProblem(const std::string& key);

// Writes a copy of the data file from (opened with fromKey) to to, encrypted with toKey and with
// the mode of from, and proves that it opens. to must not exist; on failure nothing is left there.
// Throws DbError or RekeyError.
void copyWithKey(const std::filesystem::path& from, const std::string& fromKey,
                 const std::filesystem::path& to, const std::string& toKey);

// Re-encrypts the data file with newKey and stores newKey as [Config] DatabasePassword. The file
// is exported under the new key into a sibling, which must open; the old file then moves aside
// as file + ".bak", the new one takes its name and must open again, and only then is the key
// written (that line alone; the file is then made readable by its owner only). The backup is
// removed last. When any step fails, the old file is
// put back, the configured key stays as it was, and RekeyError (or DbError) says why.
// The caller makes sure that no other program has the file open.
void rekeyDataFile(const std::filesystem::path& file, Settings& settings, const std::string& newKey);

} // namespace vendrel::store
