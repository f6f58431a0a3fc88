#include "KeySource.h"

#include "Settings.h"

#include <libsecret/secret.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace vendrel::store {

namespace fs = std::filesystem;

namespace {

// The desktop keyring's library, loaded the first time a key is looked for there: most homes keep
// their key elsewhere, and the library and the GLib object system under it would otherwise be
// loaded (and their pages resident) in every window and command. One instance for the process; the
// library is never unloaded.
class SecretLibrary {
public:
    static const SecretLibrary& get() {
        static const SecretLibrary library;
        if (!library.m_problem.empty())
            throw KeySourceError(library.m_problem);
        return library;
    }

    decltype(&g_error_free) errorFree = nullptr;
    decltype(&g_free) freeMemory = nullptr;
    decltype(&g_strdup) copyText = nullptr;
    decltype(&g_str_hash) strHash = nullptr;
    decltype(&g_str_equal) strEqual = nullptr;
    decltype(&g_hash_table_new_full) hashTableNew = nullptr;
    decltype(&g_hash_table_insert) hashTableInsert = nullptr;
    decltype(&g_hash_table_unref) hashTableUnref = nullptr;
    decltype(&g_list_free_full) listFreeFull = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&secret_service_get_sync) serviceGet = nullptr;
    decltype(&secret_service_search_sync) serviceSearch = nullptr;
    decltype(&secret_service_store_sync) serviceStore = nullptr;
    decltype(&secret_service_clear_sync) serviceClear = nullptr;
    decltype(&secret_service_unlock_sync) serviceUnlock = nullptr;
    decltype(&secret_service_load_collections_sync) serviceLoadCollections = nullptr;
    decltype(&secret_service_get_collections) serviceCollections = nullptr;
    decltype(&secret_collection_get_locked) collectionLocked = nullptr;
    decltype(&secret_item_get_locked) itemLocked = nullptr;
    decltype(&secret_item_load_secret_sync) itemLoadSecret = nullptr;
    decltype(&secret_item_get_secret) itemSecret = nullptr;
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get_text) valueText = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;

private:
    static constexpr const char* Soname = "libsecret-1.so.0";

    SecretLibrary() {
        m_handle = dlopen(Soname, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) {
            const char* why = dlerror();
            m_problem = std::string("the desktop keyring cannot be used: its library ") + Soname +
                        " could not be loaded (" + (why ? why : "unknown error") +
                        "); install libsecret (the package libsecret-1-0), give the key as the systemd "
                        "credential vendrel-key, or keep it in [Config] DatabasePassword";
            return;
        }
        // The GLib functions come through the library too, from the libraries it was loaded with.
        resolve(errorFree, "g_error_free");
        resolve(freeMemory, "g_free");
        resolve(copyText, "g_strdup");
        resolve(strHash, "g_str_hash");
        resolve(strEqual, "g_str_equal");
        resolve(hashTableNew, "g_hash_table_new_full");
        resolve(hashTableInsert, "g_hash_table_insert");
        resolve(hashTableUnref, "g_hash_table_unref");
        resolve(listFreeFull, "g_list_free_full");
        resolve(objectUnref, "g_object_unref");
        resolve(serviceGet, "secret_service_get_sync");
        resolve(serviceSearch, "secret_service_search_sync");
        resolve(serviceStore, "secret_service_store_sync");
        resolve(serviceClear, "secret_service_clear_sync");
        resolve(serviceUnlock, "secret_service_unlock_sync");
        resolve(serviceLoadCollections, "secret_service_load_collections_sync");
        resolve(serviceCollections, "secret_service_get_collections");
        resolve(collectionLocked, "secret_collection_get_locked");
        resolve(itemLocked, "secret_item_get_locked");
        resolve(itemLoadSecret, "secret_item_load_secret_sync");
        resolve(itemSecret, "secret_item_get_secret");
        resolve(valueNew, "secret_value_new");
        resolve(valueText, "secret_value_get_text");
        resolve(valueUnref, "secret_value_unref");
    }

    template <typename Function> void resolve(Function& function, const char* name) {
        void* address = dlsym(m_handle, name);
        if (address == nullptr) {
            if (m_problem.empty())
                m_problem = std::string("the desktop keyring cannot be used: its library ") + Soname +
                            " has no " + name + " (too old a libsecret?)";
            return;
        }
        function = reinterpret_cast<Function>(address);
    }

    void* m_handle = nullptr;
    std::string m_problem;
};

// The items of Vendrel in the keyring: one per home and slot.
const SecretSchema* schema() {
    static const SecretSchema s = {"org.vendrel.DataFileKey",
                                   SECRET_SCHEMA_NONE,
                                   {{"home", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"slot", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// The home as the item names it: its full path, without a trailing slash.
std::string homeName(const fs::path& home) {
    std::error_code ec;
    fs::path full = fs::absolute(home, ec).lexically_normal();
    std::string text = full.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

const char* slotName(keyring::Slot slot) {
    return slot == keyring::Slot::Current ? "current" : "next";
}

struct ErrorFree {
    void operator()(GError* e) const { SecretLibrary::get().errorFree(e); }
};

bool haveSessionBus() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    std::error_code ec;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && fs::exists(fs::path(runtime) / "bus", ec);
}

[[noreturn]] void failNoBus() {
    throw KeySourceError(
        "the data file's key is kept in the desktop keyring, but there is no session bus "
        "(DBUS_SESSION_BUS_ADDRESS is not set): run the program inside the desktop session, give the key "
        "as the systemd credential vendrel-key, or move the key back with `vendrel-cli key --to-ini` "
        "where the keyring can be reached");
}

// The Secret Service, or KeySourceError naming why there is none.
SecretService* service() {
    if (!haveSessionBus())
        failNoBus();
    const SecretLibrary& lib = SecretLibrary::get();
    GError* raw = nullptr;
    SecretService* s = lib.serviceGet(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (!s)
        throw KeySourceError(std::string("no Secret Service answers on the session bus (") +
                             (error ? error->message : "unknown error") +
                             "): start the desktop's keyring (gnome-keyring-daemon) and try again");
    return s;
}

GHashTable* attributes(const std::string& home, keyring::Slot slot) {
    const SecretLibrary& lib = SecretLibrary::get();
    GHashTable* table = lib.hashTableNew(lib.strHash, lib.strEqual, nullptr, lib.freeMemory);
    lib.hashTableInsert(table, const_cast<char*>("home"), lib.copyText(home.c_str()));
    lib.hashTableInsert(table, const_cast<char*>("slot"), lib.copyText(slotName(slot)));
    return table;
}

// The items of home's slot (a new reference to each), or KeySourceError.
GList* findItems(SecretService* s, const std::string& home, keyring::Slot slot) {
    const SecretLibrary& lib = SecretLibrary::get();
    GHashTable* table = attributes(home, slot);
    GError* raw = nullptr;
    GList* items = lib.serviceSearch(s, schema(), table, SECRET_SEARCH_ALL, nullptr, &raw);
    lib.hashTableUnref(table);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (error)
        throw KeySourceError(std::string("the desktop keyring could not be searched: ") + error->message);
    return items;
}

// Whether a collection of the keyring is locked. A keyring that was never unlocked since its
// daemon started shows none of its items to a search, so an item not found may be one locked away.
bool anyCollectionLocked(SecretService* s) {
    const SecretLibrary& lib = SecretLibrary::get();
    GError* raw = nullptr;
    lib.serviceLoadCollections(s, nullptr, &raw);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (error)
        return false;
    GList* collections = lib.serviceCollections(s);
    bool locked = false;
    for (GList* c = collections; c != nullptr && !locked; c = c->next)
        locked = lib.collectionLocked(static_cast<SecretCollection*>(c->data)) != 0;
    lib.listFreeFull(collections, lib.objectUnref);
    return locked;
}

// The label of home's item, which the keyring's password manager shows.
std::string itemLabel(const std::string& home, keyring::Slot slot) {
    return std::string("Vendrel data file key") + (slot == keyring::Slot::Next ? " (new)" : "") + ": " + home;
}

// text as one word of the shell, quoted where it needs to be.
std::string shellWord(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                "0123456789_-./:=@%+,") == std::string::npos)
        return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Whether the keyring's unlock prompt can be shown: the session has a display to show it on. Without
// one (a login over ssh, a service) nobody could answer it, and a locked keyring is refused.
bool canShowUnlockPrompt() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Asks the Secret Service to unlock what holds home's item: the item when the search found it,
// otherwise every locked collection (a collection never unlocked shows no item to a search). The
// service asks the user with the desktop's own unlock prompt, and this waits for the answer. Empty
// when something was unlocked; otherwise why not.
std::string unlockWithPrompt(SecretService* s, GList* items) {
    const SecretLibrary& lib = SecretLibrary::get();
    std::vector<GList> targets; // borrowed references, chained as a GList below
    GList* collections = nullptr;
    if (items) {
        targets.push_back(GList{items->data, nullptr, nullptr});
    } else {
        GError* raw = nullptr;
        lib.serviceLoadCollections(s, nullptr, &raw);
        std::unique_ptr<GError, ErrorFree> error(raw);
        if (error)
            return error->message;
        collections = lib.serviceCollections(s);
        for (GList* c = collections; c != nullptr; c = c->next)
            if (lib.collectionLocked(static_cast<SecretCollection*>(c->data)) != 0)
                targets.push_back(GList{c->data, nullptr, nullptr});
    }
    for (std::size_t i = 0; i + 1 < targets.size(); ++i) {
        targets[i].next = &targets[i + 1];
        targets[i + 1].prev = &targets[i];
    }
    GList* unlocked = nullptr;
    GError* raw = nullptr;
    const gint count = targets.empty() ? 0 : lib.serviceUnlock(s, targets.data(), nullptr, &unlocked, &raw);
    std::unique_ptr<GError, ErrorFree> error(raw);
    lib.listFreeFull(unlocked, lib.objectUnref);
    lib.listFreeFull(collections, lib.objectUnref);
    if (error)
        return std::string("its unlock prompt failed: ") + error->message;
    if (count == 0)
        return "its unlock prompt was dismissed";
    return "";
}

// promptNote: why the unlock prompt did not unlock it; empty when none was shown.
std::string lockedProblem(const std::string& home, const std::string& promptNote) {
    const std::string why = !promptNote.empty()      ? " (" + promptNote + ")"
                            : !canShowUnlockPrompt() ? " (no unlock prompt can be shown: the session has no "
                                                       "display, DISPLAY and WAYLAND_DISPLAY are not set)"
                                                     : "";
    return "the desktop keyring holding the data file's key of " + home + " is locked" + why +
           ": unlock it (log in to the desktop, or unlock the keyring in its password manager) and start "
           "again";
}

} // namespace

bool keyIsInKeyring(const Settings& settings) {
    return settings.isSet(Setting::DatabasePassword) && settings.text(Setting::DatabasePassword).empty();
}

DataFileKey dataFileKey(const fs::path& home, const Settings& settings) {
    if (const char* folder = std::getenv("CREDENTIALS_DIRECTORY"); folder && *folder) {
        const fs::path file = fs::path(folder) / CredentialName;
        std::error_code ec;
        if (fs::exists(file, ec)) {
            std::ifstream in(file, std::ios::binary);
            std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.eof() && !in)
                throw KeySourceError("cannot read the systemd credential " + file.string());
            while (!key.empty() && (key.back() == '\n' || key.back() == '\r'))
                key.pop_back();
            if (key.empty())
                throw KeySourceError("the systemd credential " + file.string() +
                                     " is empty: write the data file's key into the file given to "
                                     "LoadCredential=vendrel-key:...");
            return {key, KeyPlace::Credential, file.string()};
        }
    }
    if (keyIsInKeyring(settings)) {
        std::string key = keyring::lookup(home);
        return {std::move(key), KeyPlace::Keyring, "the desktop keyring (item for " + homeName(home) + ")"};
    }
    return {settings.text(Setting::DatabasePassword), KeyPlace::Settings,
            settings.file().string() + " ([Config] DatabasePassword)"};
}

std::string describeKeyPlace(const DataFileKey& key) {
    switch (key.place) {
    case KeyPlace::Credential:
        return "数据文件的密钥来自 systemd 凭据 " + key.where;
    case KeyPlace::Keyring:
        return "数据文件的密钥保存在桌面密钥环中：" + key.where;
    case KeyPlace::Settings:
        break;
    }
    return "数据文件的密钥保存在配置文件中：" + key.where;
}

namespace keyring {

std::string lookup(const fs::path& home, Slot slot) {
    const std::string name = homeName(home);
    SecretService* s = service();
    const SecretLibrary& lib = SecretLibrary::get();
    GList* items = findItems(s, name, slot);
    std::string key;
    std::string problem;
    // A locked keyring asks the user to unlock it, with the desktop's prompt, where one can be shown.
    const bool locked =
        items ? lib.itemLocked(static_cast<SecretItem*>(items->data)) != 0 : anyCollectionLocked(s);
    bool unlockedNow = false;
    std::string promptNote;
    if (locked && canShowUnlockPrompt()) {
        promptNote = unlockWithPrompt(s, items);
        unlockedNow = promptNote.empty();
        if (unlockedNow) {
            // Searched again: the items of a collection just unlocked, with their state of now.
            lib.listFreeFull(items, lib.objectUnref);
            items = findItems(s, name, slot);
        }
    }
    if (!items && locked && !unlockedNow) {
        problem = lockedProblem(name, promptNote);
    } else if (!items) {
        problem = "the desktop keyring holds no key for " + name +
                  ", yet vendrel_Config.ini says the key is there (DatabasePassword is empty). The data "
                  "file is left as it is: store its key with `secret-tool store --label=" +
                  shellWord(itemLabel(name, slot)) + " xdg:schema org.vendrel.DataFileKey home " +
                  shellWord(name) + " slot " + slotName(slot) + "`, or write it to [Config] DatabasePassword";
    } else {
        auto* item = static_cast<SecretItem*>(items->data);
        // Just unlocked, the secret is asked for at once: the service says so if it is locked still.
        if (!unlockedNow && lib.itemLocked(item)) {
            problem = lockedProblem(name, promptNote);
        } else {
            GError* raw = nullptr;
            lib.itemLoadSecret(item, nullptr, &raw);
            std::unique_ptr<GError, ErrorFree> error(raw);
            SecretValue* value = error ? nullptr : lib.itemSecret(item);
            const gchar* text = value ? lib.valueText(value) : nullptr;
            if (text)
                key = text;
            else
                problem = std::string("the desktop keyring did not give the key of ") + name + ": " +
                          (error ? error->message : "the item holds no text");
            if (value)
                lib.valueUnref(value);
        }
    }
    lib.listFreeFull(items, lib.objectUnref);
    lib.objectUnref(s);
    if (!problem.empty())
        throw KeySourceError(problem);
    return key;
}

bool has(const fs::path& home, Slot slot) {
    try {
        SecretService* s = service();
        const SecretLibrary& lib = SecretLibrary::get();
        GList* items = findItems(s, homeName(home), slot);
        const bool found = items != nullptr;
        lib.listFreeFull(items, lib.objectUnref);
        lib.objectUnref(s);
        return found;
    } catch (const KeySourceError&) {
        return false;
    }
}

void store(const fs::path& home, const std::string& key, Slot slot) {
    const std::string name = homeName(home);
    SecretService* s = service();
    const SecretLibrary& lib = SecretLibrary::get();
    GHashTable* table = attributes(name, slot);
    const std::string label = itemLabel(name, slot);
    SecretValue* value = lib.valueNew(key.c_str(), -1, "text/plain");
    GError* raw = nullptr;
    const gboolean stored =
        lib.serviceStore(s, schema(), table, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &raw);
    lib.valueUnref(value);
    lib.hashTableUnref(table);
    lib.objectUnref(s);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (!stored)
        throw KeySourceError("the desktop keyring did not store the key of " + name + ": " +
                             (error ? error->message : "unknown error") +
                             " (a locked keyring must be unlocked first)");
}

void remove(const fs::path& home, Slot slot) {
    const std::string name = homeName(home);
    SecretService* s = service();
    const SecretLibrary& lib = SecretLibrary::get();
    GHashTable* table = attributes(name, slot);
    GError* raw = nullptr;
    lib.serviceClear(s, schema(), table, nullptr, &raw);
    lib.hashTableUnref(table);
    lib.objectUnref(s);
    std::unique_ptr<GError, ErrorFree> error(raw);
    if (error)
        throw KeySourceError("the desktop keyring did not remove the key of " + name + ": " + error->message);
}

} // namespace keyring

} // namespace vendrel::store
