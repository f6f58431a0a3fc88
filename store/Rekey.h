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

// The journal of a change of key in progress, in the home: it names the data file and the new
// key (or, bound for the keyring, the keyring item that holds it). While it is there, the data file, its copy
// under the new key (file + ".rekey"), the old file (file + ".bak") and [Config] DatabasePassword may be in
// any state between the old key and the new one; the next program to open the home finishes the change
// (recoverRekey).
inline constexpr const char* RekeyJournalName = "vendrel.rekey";

// Re-encrypts the data file with newKey and stores newKey as [Config] DatabasePassword, in steps
// that a crash may cut at any point without losing the file:
//   1. the file is exported under the new key into file + ".rekey", which must open;
//   2. the journal is written (from here on the change is carried forward, not back);
//   3. the old file moves aside as file + ".bak";
//   4. the new one takes the file's name and must open;
//   5. the key is written (that line alone; the settings file becomes its owner's alone);
//   6. the old file is removed;
//   7. the journal is removed.
// When a step fails while the program still runs, the old file and the old key come back and
// RekeyError (or DbError) says why. The caller holds the home's lock (HomeLock).
void rekeyDataFile(const std::filesystem::path& file, Settings& settings, const std::string& newKey);
// The same from oldKey (wherever it came from). toKeyring: the new key is kept in the desktop
// keyring instead (KeySource.h) and DatabasePassword is left empty, every other line kept; the new
// key waits in the keyring's "next" item, so it never enters a file of the home.
void rekeyDataFile(const std::filesystem::path& file, Settings& settings, const std::string& oldKey,
                   const std::string& newKey, bool toKeyring);

// Whether home holds what a change of key cut short leaves behind: the journal, or a copy under
// the new key or an old file beside a data file name.
bool hasRekeyLeftovers(const std::filesystem::path& home);

// Finishes or undoes a change of key cut short in home, so that the key the settings file names
// opens the data file: with the journal the change is carried forward (the key is written), or
// back when the key cannot be written; without it the copy under the new key goes, and an old file
// comes back when the data file is missing or does not open with the configured key. Returns what
// was done, for the run log (empty: nothing to do). Throws RekeyError, leaving the files as they
// are, when neither way leads to a file that opens. The caller holds the home's lock.
std::string recoverRekey(const std::filesystem::path& home);

} // namespace vendrel::store
