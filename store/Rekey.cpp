#include "Rekey.h"

#include "DataFile.h"
#include "Database.h"
#include "KeySource.h"
#include "Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

namespace vendrel::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFreshSuffix = ".rekey";
constexpr const char* kBackupSuffix = ".bak";

fs::path sibling(const fs::path& file, const char* suffix) {
    fs::path path = file;
    path += suffix;
    return path;
}

// For the tests of a change cut short: with VENDREL_TEST_REKEY_EXIT_AFTER=N in the environment
// the process ends after step N, as a kill at that moment would end it.
void stepDone(int step) {
    const char* value = std::getenv("VENDREL_TEST_REKEY_EXIT_AFTER");
    if (value && std::atoi(value) == step)
        ::_exit(86);
}

// What is on disk stays there when the machine stops: the file's data, or a folder's entries.
void syncPath(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The new file must open with the new key and hold a sound database.
void proveOpens(const fs::path& file, const std::string& key) {
    auto db = Database::open(file, key);
    const auto check = db->query("PRAGMA quick_check");
    if (check.size() != 1 || check.front().columns().empty() ||
        check.front().columns().front().second != Value(std::string("ok")))
        throw RekeyError("the re-encrypted file " + file.string() + " failed its check");
}

bool opensWith(const fs::path& file, const std::string& key) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return false;
    try {
        Database::open(file, key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Moves a data file with its write-ahead log; a shared-memory index left behind is rebuilt by the
// engine and goes.
void renameDataFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    removeDatabaseFiles(to);
    fs::rename(from, to, ec);
    if (ec)
        throw RekeyError("cannot rename " + from.string() + " to " + to.string() + ": " + ec.message());
    if (fs::exists(from.string() + "-wal", ec))
        fs::rename(from.string() + "-wal", to.string() + "-wal", ec);
    fs::remove(from.string() + "-shm", ec);
    syncPath(to.parent_path());
}

struct Journal {
    fs::path file;          // the data file whose key changes
    std::string key;        // the new key, when it goes to the settings file
    bool toKeyring = false; // the new key waits in the keyring's "next" item instead
};

fs::path journalPath(const fs::path& home) {
    return home / RekeyJournalName;
}

// The journal while it is written, before its rename makes it the journal.
fs::path partialJournalPath(const fs::path& home) {
    return sibling(journalPath(home), ".new");
}

// Written whole under a temporary name, synced and renamed: it is there complete or not at all.
void writeJournal(const fs::path& home, const Journal& journal) {
    const fs::path path = journalPath(home);
    const fs::path partial = partialJournalPath(home);
    const std::string name = journal.file.filename().string();
    const std::string text =
        "# vendrel: the data file's key is being changed; the next start finishes it\n"
        "file=" +
        name + "\nnew=" + name + kFreshSuffix + "\nold=" + name + kBackupSuffix +
        (journal.toKeyring ? std::string("\nkeyring=next\n") : "\nkey=" + journal.key + "\n");
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw RekeyError("cannot write " + partial.string() + ": " + std::generic_category().message(errno));
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    std::error_code ec;
    if (written)
        fs::rename(partial, path, ec);
    if (!written || ec) {
        fs::remove(partial, ec);
        throw RekeyError("cannot write " + path.string() + ": " +
                         (written ? ec.message() : std::generic_category().message(error)));
    }
    syncPath(home);
}

// The journal of home, or nothing when there is none. Throws RekeyError when it does not read or
// names something other than a data file of this home.
std::optional<Journal> readJournal(const fs::path& home) {
    const fs::path path = journalPath(home);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!fs::is_regular_file(fs::symlink_status(path, ec)) || !in)
        throw RekeyError("cannot read " + path.string());
    std::string name;
    std::optional<std::string> key;
    bool toKeyring = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("file=", 0) == 0)
            name = line.substr(5);
        else if (line.rfind("key=", 0) == 0)
            key = line.substr(4);
        else if (line == "keyring=next")
            toKeyring = true;
    }
    const auto names = dataFileNames();
    if (std::find(names.begin(), names.end(), name) == names.end() ||
        (!toKeyring && (!key || !keyProblem(*key).empty())))
        throw RekeyError(path.string() + " is damaged; move it away once the data file opens");
    if (toKeyring) {
        // Waiting in the "next" item, or already made the current one by step 5.
        key = keyring::has(home, keyring::Slot::Next) ? keyring::lookup(home, keyring::Slot::Next)
                                                      : keyring::lookup(home, keyring::Slot::Current);
    }
    return Journal{home / name, *key, toKeyring};
}

void removeJournal(const fs::path& home) {
    std::error_code ec;
    fs::remove(journalPath(home), ec);
    if (ec)
        throw RekeyError("cannot remove " + journalPath(home).string() + ": " + ec.message());
    syncPath(home);
}

// Back to the old file and the key the settings file names; the copy under the new key goes and
// the journal last, so that a crash in between is carried forward again.
void rollBack(const fs::path& home, const fs::path& file, bool toKeyring) {
    const fs::path fresh = sibling(file, kFreshSuffix);
    const fs::path backup = sibling(file, kBackupSuffix);
    std::error_code ec;
    if (fs::exists(backup, ec)) {
        if (fs::exists(file, ec) && !fs::exists(fresh, ec))
            renameDataFile(file, fresh);
        renameDataFile(backup, file);
    }
    removeDatabaseFiles(fresh);
    if (toKeyring) {
        try {
            keyring::remove(home, keyring::Slot::Next);
        } catch (const KeySourceError&) {
            // Left for the next change to replace; it opens nothing.
        }
    }
    removeJournal(home);
}

// The key the home's settings lead to now, or empty when it cannot be had.
std::string configuredKey(const fs::path& home, const Settings& settings) {
    try {
        return dataFileKey(home, settings).key;
    } catch (const KeySourceError&) {
        return {};
    }
}

// Step 5: the new key where it is to be kept. To the keyring: the item first, then the settings
// file says the key is there (DatabasePassword empty), then the "next" item goes.
void keepKey(const fs::path& home, const Journal& journal, Settings& settings) {
    if (journal.toKeyring) {
        keyring::store(home, journal.key, keyring::Slot::Current);
        if (!keyIsInKeyring(settings) && !settings.set(Setting::DatabasePassword, ""))
            throw RekeyError("cannot blank the key in " + settings.file().string());
        keyring::remove(home, keyring::Slot::Next);
        return;
    }
    if (settings.text(Setting::DatabasePassword) != journal.key || !settings.isSet(Setting::DatabasePassword))
        if (!settings.set(Setting::DatabasePassword, journal.key))
            throw RekeyError("cannot write the new key to " + settings.file().string());
}

// Steps 3 to 7 (see rekeyDataFile), each done only when it is still to do, so that a change cut
// at any step goes on from there. When the new key cannot be written, the change goes back and
// RekeyError says why.
void carryForward(const fs::path& home, const Journal& journal, Settings& settings,
                  const std::string& oldKey) {
    const fs::path& file = journal.file;
    const fs::path fresh = sibling(file, kFreshSuffix);
    const fs::path backup = sibling(file, kBackupSuffix);
    std::error_code ec;
    // The copy is still there, so the file (when there is one) is the old one.
    if (fs::exists(fresh, ec)) {
        if (fs::exists(file, ec))
            renameDataFile(file, backup);
        stepDone(3);
        renameDataFile(fresh, file);
    }
    stepDone(4);
    try {
        proveOpens(file, journal.key);
        keepKey(home, journal, settings);
        // The file now holds a key of the owner's own: for the owner's eyes only.
        fs::permissions(settings.file(), fs::perms::owner_read | fs::perms::owner_write, ec);
        syncPath(settings.file());
    } catch (const std::exception&) {
        // The key the home leads to already opens the new file (it was kept before a later part of
        // the step failed): the change is done but for its leftovers, and going back would leave a
        // file that key does not open. Read from the file again: a value that could not be written
        // stays in memory.
        if (const std::string configured = configuredKey(home, Settings(settings.file()));
            configured == journal.key && opensWith(file, configured)) {
            removeDatabaseFiles(backup);
            syncPath(home);
            removeJournal(home);
            return;
        }
        if (!fs::exists(backup, ec) && !opensWith(file, oldKey))
            throw; // no way back: everything stays for the owner to see
        rollBack(home, file, journal.toKeyring);
        throw;
    }
    stepDone(5);
    removeDatabaseFiles(backup);
    syncPath(home);
    stepDone(6);
    removeJournal(home);
    stepDone(7);
}

} // namespace

void copyWithKey(const fs::path& from, const std::string& fromKey, const fs::path& to,
                 const std::string& toKey) {
    try {
        // The data file's connection may not create files, so the keyed target is made first.
        Database::create(to, toKey);
        {
            auto db = Database::open(from, fromKey);
            // The path and the key travel as parameters, never inside the SQL text.
            db->execute("ATTACH DATABASE ?1 AS rekeyed KEY ?2", {to.string(), toKey});
            db->query("SELECT sqlcipher_export('rekeyed')");
            db->exec("DETACH DATABASE rekeyed");
        }
        std::error_code ec;
        fs::permissions(to, fs::status(from, ec).permissions(), ec);
        proveOpens(to, toKey);
        syncPath(to);
    } catch (const std::exception&) {
        removeDatabaseFiles(to);
        throw;
    }
}

std::string keyProblem(const std::string& key) {
    if (key.empty())
        return "the new key is empty";
    for (const char ch : key)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            return "the new key holds a control character";
    if (key.front() == ' ' || key.back() == ' ')
        return "the new key begins or ends with a blank";
    return {};
}

void rekeyDataFile(const fs::path& file, Settings& settings, const std::string& newKey) {
    rekeyDataFile(file, settings, settings.text(Setting::DatabasePassword), newKey, false);
}

void rekeyDataFile(const fs::path& file, Settings& settings, const std::string& oldKey,
                   const std::string& newKey, bool toKeyring) {
    if (const std::string problem = keyProblem(newKey); !problem.empty())
        throw RekeyError(problem);
    const fs::path home = file.parent_path();
    if (fs::exists(journalPath(home)))
        throw RekeyError("a change of key cut short is still to finish in " + home.string());
    const fs::path fresh = sibling(file, kFreshSuffix);
    const fs::path backup = sibling(file, kBackupSuffix);
    removeDatabaseFiles(fresh);
    // Closing the old file's connection in there folds its WAL into it, so the old file alone is
    // the backup.
    copyWithKey(file, oldKey, fresh, newKey);
    stepDone(1);

    const Journal journal{file, newKey, toKeyring};
    try {
        removeDatabaseFiles(backup);
        // Bound for the keyring, the new key never enters a file of the home: the journal names
        // the keyring's "next" item instead.
        if (toKeyring)
            keyring::store(home, newKey, keyring::Slot::Next);
        writeJournal(home, journal);
    } catch (const std::exception&) {
        removeDatabaseFiles(fresh);
        throw;
    }
    stepDone(2);
    carryForward(home, journal, settings, oldKey);
}

bool hasRekeyLeftovers(const fs::path& home) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(journalPath(home), ec)) ||
        fs::exists(fs::symlink_status(partialJournalPath(home), ec)))
        return true;
    for (const std::string& name : dataFileNames())
        for (const char* suffix : {kFreshSuffix, kBackupSuffix})
            if (fs::exists(home / (name + suffix), ec))
                return true;
    return false;
}

std::string recoverRekey(const fs::path& home) {
    // A journal cut short in its writing names a key that was never applied (the journal is made
    // whole before anything moves): a secret in a file and nothing more, so it goes before anything
    // else is done. A key it left in the keyring's "next" item goes with it.
    std::error_code ec;
    const fs::path partial = partialJournalPath(home);
    if (fs::exists(fs::symlink_status(partial, ec))) {
        bool toKeyring = false;
        {
            std::ifstream in(partial, std::ios::binary);
            std::string line;
            while (std::getline(in, line))
                toKeyring = toKeyring || line == "keyring=next";
        }
        fs::remove(partial, ec);
        if (ec)
            throw RekeyError("cannot remove " + partial.string() + ": " + ec.message());
        syncPath(home);
        if (toKeyring && !fs::exists(fs::symlink_status(journalPath(home), ec))) {
            try {
                keyring::remove(home, keyring::Slot::Next);
            } catch (const KeySourceError&) {
                // Left for the next change to replace; it opens nothing.
            }
        }
    }
    Settings settings(home / Settings::FileName);
    if (const std::optional<Journal> journal = readJournal(home)) {
        carryForward(home, *journal, settings, configuredKey(home, settings));
        return "上次更换数据文件密钥时程序中断，已完成更换：" + journal->file.string();
    }
    // Without a journal the change never reached its second step (or an older program made it):
    // the settings file still leads to the old key, which the old file opens.
    std::string done;
    const std::string key = settings.fileError() ? std::string() : configuredKey(home, settings);
    const bool keyKnown = !key.empty();
    for (const std::string& name : dataFileNames()) {
        const fs::path file = home / name;
        const fs::path fresh = sibling(file, kFreshSuffix);
        const fs::path backup = sibling(file, kBackupSuffix);
        if (fs::exists(fresh, ec)) {
            removeDatabaseFiles(fresh);
            done = "上次更换数据文件密钥时程序中断，已放弃更换：" + file.string();
        }
        if (!fs::exists(backup, ec))
            continue;
        const bool fileMissing = !fs::exists(file, ec);
        if (fileMissing || (keyKnown && !opensWith(file, key) && opensWith(backup, key))) {
            if (!fileMissing)
                renameDataFile(file, fresh); // under a key nobody wrote down: no use to anyone
            renameDataFile(backup, file);
            removeDatabaseFiles(fresh);
            done = "上次更换数据文件密钥时程序中断，已恢复原数据文件：" + file.string();
        }
    }
    return done;
}

} // namespace vendrel::store
