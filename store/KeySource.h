#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vendrel::store {

class Settings;

// Why the data file's key could not be had; the text names what failed and what to do.
class KeySourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the key of a home's data file lives.
enum class KeyPlace {
    Credential, // the systemd credential vendrel-key ($CREDENTIALS_DIRECTORY/vendrel-key)
    Keyring,    // the desktop keyring (Secret Service), one item per home
    Settings,   // [Config] DatabasePassword of vendrel_Config.ini
};

struct DataFileKey {
    std::string key;
    KeyPlace place = KeyPlace::Settings;
    std::string where; // for the user: the credential file, the keyring item, the settings file
};

inline constexpr const char* CredentialName = "vendrel-key";

// Whether the settings file says that the key is in the keyring: [Config] DatabasePassword is
// there but empty, as `vendrel-cli rekey --keyring` leaves it.
bool keyIsInKeyring(const Settings& settings);

// The key of the data file in home, from the first of these that has it:
//   1. the systemd credential: $CREDENTIALS_DIRECTORY/vendrel-key, when the variable is set and the
//      file is there (LoadCredential= of the service; its last line end is not part of the key);
//   2. the desktop keyring's item for home, when the settings file says the key is there;
//   3. [Config] DatabasePassword (its default when absent).
// Throws KeySourceError when the credential cannot be read or the keyring does not give the key
// (no session bus, no Secret Service, a locked keyring, no item for this home): the caller stops
// then, and the data file is never replaced for want of its key.
DataFileKey dataFileKey(const std::filesystem::path& home, const Settings& settings);

// A text for the user: where the key of the home in use lives.
std::string describeKeyPlace(const DataFileKey& key);

// The desktop keyring through the Secret Service (libsecret). An item holds the key of one home and
// names the home's full path, so two homes have two keys. The "next" item holds a new key while a
// change of key to the keyring is in progress. Every call throws KeySourceError saying which
// failure it met and what to do.
namespace keyring {

enum class Slot { Current, Next };

// The key stored for home.
std::string lookup(const std::filesystem::path& home, Slot slot = Slot::Current);
// Whether there is an item for home (false also when the keyring cannot be asked).
bool has(const std::filesystem::path& home, Slot slot);
// Stores the key for home in the default collection, replacing the item there was.
void store(const std::filesystem::path& home, const std::string& key, Slot slot = Slot::Current);
// Removes the item of home; nothing when there is none.
void remove(const std::filesystem::path& home, Slot slot = Slot::Current);

} // namespace keyring

} // namespace vendrel::store
