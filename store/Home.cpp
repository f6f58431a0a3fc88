#include "Home.h"

#include "DataFile.h"
#include "Database.h"
#include "Rekey.h"
#include "Settings.h"

#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vendrel::store {

namespace fs = std::filesystem;

fs::path userHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // The reentrant form: getpwuid's shared record may be overwritten by another thread's look-up.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(std::size_t{16} * 1024);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return fs::current_path();
}

void keepNewFilesPrivate() {
    ::umask(S_IRWXG | S_IRWXO);
}

void keepSecretsOutOfCoreDumps() {
    if (const char* allow = std::getenv("VENDREL_ALLOW_CORE"); allow && std::string(allow) == "1")
        return;
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

fs::path programFolder() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path();
    return exe.parent_path();
}

fs::path perUserHome() {
    // Relative values are to be ignored (XDG Base Directory specification).
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && *dataHome) {
        fs::path path(dataHome);
        if (path.is_absolute())
            return path / "vendrel";
    }
    return userHomeDirectory() / ".local" / "share" / "vendrel";
}

bool isPortableFolder(const fs::path& folder) {
    std::error_code ec;
    return hasDataFile(folder) || fs::exists(folder / Settings::FileName, ec);
}

Home chooseHome(std::vector<std::string>& args, const fs::path& programDir) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--home") {
            if (i + 1 >= args.size())
                throw std::invalid_argument("--home needs a folder");
            Home home{fs::absolute(args[i + 1]), Home::Source::Option};
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return home;
        }
        if (args[i].rfind("--home=", 0) == 0) {
            if (args[i].size() == 7)
                throw std::invalid_argument("--home needs a folder");
            Home home{fs::absolute(args[i].substr(7)), Home::Source::Option};
            args.erase(args.begin() + static_cast<long>(i));
            return home;
        }
    }
    if (isPortableFolder(programDir))
        return {programDir, Home::Source::Portable};
    return {perUserHome(), Home::Source::PerUser};
}

fs::path takeHomeOption(std::vector<std::string>& args) {
    return chooseHome(args).folder;
}

fs::path deliveredFolder(const fs::path& programDir) {
    return programDir.parent_path() / "share" / "vendrel";
}

FirstStart provideDataFile(const fs::path& home, const fs::path& delivered, const std::string& key) {
    FirstStart result;
    std::error_code ec;
    if (hasDataFile(home))
        return result;
    const fs::path source = delivered / DeliveredFileName;
    if (!fs::is_regular_file(source, ec))
        return result;
    result.from = source;
    if (hasRekeyLeftovers(home)) {
        // The shops are in those files: an empty file in their place would hide them.
        result.error = home.string() + " holds what a change of the data file's key left behind (" +
                       RekeyJournalName + ", *.rekey, *.bak); not a first start";
        return result;
    }

    if (!fs::exists(home, ec)) {
        // The home holds the shop passwords and the session captures: its owner's alone.
        fs::create_directories(home, ec);
        if (!ec)
            fs::permissions(home, fs::perms::owner_all, ec);
        if (ec) {
            result.error = "cannot create " + home.string() + ": " + ec.message();
            return result;
        }
    }
    // Copied under a temporary name and then renamed, so that a copy cut short is never taken
    // for the data file at the next start.
    const fs::path target = home / DeliveredFileName;
    const fs::path partial = home / (std::string(DeliveredFileName) + ".part");
    removeDatabaseFiles(partial);
    const std::string deliveredKey = Settings::info(Setting::DatabasePassword).defaultValue;
    fs::copy_file(source, partial, ec);
    if (!ec && key != deliveredKey) {
        // Re-encrypted from the copy in the home, never from the delivered file itself: that one
        // lies in a folder the user may not write, where the engine cannot keep its WAL files.
        const fs::path plain = home / (std::string(DeliveredFileName) + ".delivered");
        removeDatabaseFiles(plain);
        fs::rename(partial, plain, ec);
        if (!ec) {
            try {
                copyWithKey(plain, deliveredKey, partial, key);
            } catch (const std::exception& e) {
                result.error = "cannot copy " + source.string() + " to " + target.string() + ": " + e.what();
            }
        }
        removeDatabaseFiles(plain);
        if (!result.error.empty())
            return result;
    }
    if (!ec)
        fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write, ec);
    if (!ec)
        fs::rename(partial, target, ec);
    if (ec) {
        result.error = "cannot copy " + source.string() + " to " + target.string() + ": " + ec.message();
        removeDatabaseFiles(partial);
        return result;
    }
    result.copied = true;
    result.file = target;
    return result;
}

} // namespace vendrel::store
