#include "ostrel_core/secrets/system.hpp"

#include <libsecret/secret.h>

#include <expected>
#include <mutex>
#include <string>

#include "ostrel_content/loaded_library.hpp"

namespace ostrel_core::secrets {

namespace {

// libsecret (with GLib and GIO under it) is opened at the first call to the keychain, not linked: most
// sessions never reach the keychain, and the three libraries and the ones they need would otherwise be
// loaded and initialised at every start. The file name is the library's soname, found when building.
constexpr const char* kSecretLibrary = QUONDEL_LIBSECRET_SONAME;

// The library's functions this store calls, typed as its headers declare them.
struct Calls {
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_io_error_quark) io_error_quark = nullptr;
    decltype(&g_dbus_error_quark) dbus_error_quark = nullptr;
    decltype(&g_spawn_exit_error_quark) spawn_exit_error_quark = nullptr;
    decltype(&secret_service_get_sync) service_get = nullptr;
    decltype(&secret_service_disconnect) service_disconnect = nullptr;
    decltype(&secret_collection_for_alias_sync) collection_for_alias = nullptr;
    decltype(&secret_collection_get_locked) collection_locked = nullptr;
    decltype(&secret_password_lookup_nonpageable_sync) lookup = nullptr;
    decltype(&secret_password_free) password_free = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_store_sync) store = nullptr;
};

std::expected<Calls, std::string> load_calls() {
    auto library = ostrel_content::LoadedLibrary::open(kSecretLibrary);
    if (!library) return std::unexpected(library.error());
    Calls calls;
    const char* missing = nullptr;
    auto bind = [&](auto*& slot, const char* name) {
        if (!library->bind(slot, name) && missing == nullptr) missing = name;
    };
    bind(calls.error_free, "g_error_free");
    bind(calls.object_unref, "g_object_unref");
    bind(calls.io_error_quark, "g_io_error_quark");
    bind(calls.dbus_error_quark, "g_dbus_error_quark");
    bind(calls.spawn_exit_error_quark, "g_spawn_exit_error_quark");
    bind(calls.service_get, "secret_service_get_sync");
    bind(calls.service_disconnect, "secret_service_disconnect");
    bind(calls.collection_for_alias, "secret_collection_for_alias_sync");
    bind(calls.collection_locked, "secret_collection_get_locked");
    bind(calls.lookup, "secret_password_lookup_nonpageable_sync");
    bind(calls.password_free, "secret_password_free");
    bind(calls.clear, "secret_password_clear_sync");
    bind(calls.store, "secret_password_store_sync");
    if (missing != nullptr) return std::unexpected(std::string(kSecretLibrary) + " has no " + missing);
    return calls;
}

// The library's functions, loaded once by whichever thread asks first; or why they cannot be.
const std::expected<Calls, std::string>& loaded() {
    static const std::expected<Calls, std::string> calls = load_calls();
    return calls;
}

// The loaded functions: for calls made after `unreachable` found the library there.
const Calls& lib() {
    return *loaded();
}

// Why the keychain cannot be used at all when libsecret is not there to reach it.
std::optional<Error> unreachable() {
    if (loaded()) return std::nullopt;
    return Error::own(errors::ErrorKind::Unavailable,
                      "No Secret Service is reachable to keep secrets (libsecret cannot be loaded: " +
                          loaded().error() + ").");
}

std::mutex& call_mutex() {
    static std::mutex m;
    return m;
}

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema out{};
        out.name = "app.quondel.Secret";
        out.flags = SECRET_SCHEMA_NONE;
        out.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        out.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return out;
    }();
    return &s;
}

struct ErrorFree {
    void operator()(GError* e) const { lib().error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer o) const { lib().object_unref(o); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// The failure of a libsecret error. Errors of reaching the bus at all are told as the missing Secret
// Service they mean, with the library's own message after it, and are of the kind `Unavailable`: this
// system has no password store, which callers may treat otherwise than a store that refuses.
Error failure(const GError* e) {
    std::string message = e != nullptr && e->message != nullptr ? e->message : "unknown error";
    const bool no_service =
        e != nullptr &&
        (e->domain == lib().io_error_quark() || e->domain == lib().spawn_exit_error_quark() ||
         (e->domain == lib().dbus_error_quark() &&
          (e->code == G_DBUS_ERROR_SERVICE_UNKNOWN || e->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER)));
    if (no_service) {
        return Error::own(errors::ErrorKind::Unavailable,
                          "No Secret Service is reachable to keep secrets (" + message + ").");
    }
    return Error::own(errors::ErrorKind::Other, message);
}

// A text for names that libsecret cannot take (its attributes are C strings).
std::optional<std::string> bad_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return "The secret's name holds a NUL byte.";
    return std::nullopt;
}

// gnome-keyring's answer for an item that another call removed in the meantime.
bool vanished(const GError* e) {
    return e->domain == lib().dbus_error_quark() &&
           (e->code == G_DBUS_ERROR_UNKNOWN_METHOD || e->code == G_DBUS_ERROR_UNKNOWN_OBJECT ||
            e->code == G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

// None when the default collection exists and is unlocked; else why secrets cannot be used. `asked_again`:
// a failed call was made once more on a new connection (the one kept may lead to a store that is gone).
std::optional<Error> collection_problem(bool asked_again = false) {
    const auto again = [&](std::optional<Error> problem) {
        if (asked_again) return problem;
        lib().service_disconnect();
        return collection_problem(true);
    };
    GError* raw = nullptr;
    ObjectPtr<SecretService> service(lib().service_get(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!service) return again(failure(error.get()));
    raw = nullptr;
    ObjectPtr<SecretCollection> collection(lib().collection_for_alias(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (error) {
        service.reset();
        return again(failure(error.get()));
    }
    // A store that runs without a keyring to keep secrets in cannot keep them, as a locked one cannot: no
    // reason to write a secret into a plain file either.
    if (!collection)
        return Error::own(errors::ErrorKind::Other,
                          "The Secret Service has no default keyring to keep secrets in.");
    if (lib().collection_locked(collection.get()))
        return Error::own(errors::ErrorKind::Other, "The keyring is locked.");
    return std::nullopt;
}

}  // namespace

Result<std::optional<Secret>> System::get(std::string_view name) {
    if (auto bad = bad_name(name)) return std::unexpected(Error::own(errors::ErrorKind::InvalidInput, *bad));
    if (auto problem = unreachable()) return std::unexpected(std::move(*problem));
    const std::string account(name);
    std::lock_guard lock(call_mutex());
    GError* raw = nullptr;
    gchar* password = lib().lookup(schema(), nullptr, &raw, "service", kService.data(), "account",
                                   account.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) {
        // The connection to the store this process keeps may be one to a store that is gone (its daemon
        // restarted): it is dropped, and the store asked once more on a new one.
        lib().service_disconnect();
        raw = nullptr;
        password = lib().lookup(schema(), nullptr, &raw, "service", kService.data(), "account",
                                account.c_str(), nullptr);
        error.reset(raw);
    }
    if (error) return std::unexpected(failure(error.get()));
    if (password != nullptr) {
        Secret secret(password);
        lib().password_free(password);  // wipes before it frees
        if (secret.empty()) return std::optional<Secret>();
        return std::optional<Secret>(std::move(secret));
    }
    if (auto problem = collection_problem()) return std::unexpected(std::move(*problem));
    return std::optional<Secret>();
}

Status System::set(std::string_view name, std::string_view value) {
    if (auto bad = bad_name(name)) return std::unexpected(Error::own(errors::ErrorKind::InvalidInput, *bad));
    if (auto problem = unreachable()) return std::unexpected(std::move(*problem));
    const std::string account(name);
    std::lock_guard lock(call_mutex());
    GError* raw = nullptr;
    if (value.empty()) {
        if (auto problem = collection_problem()) return std::unexpected(std::move(*problem));
        lib().clear(schema(), nullptr, &raw, "service", kService.data(), "account", account.c_str(), nullptr);
        ErrorPtr error(raw);
        // An item that vanished between the search and the removal is removed all the same.
        if (error && !vanished(error.get())) {
            return std::unexpected(failure(error.get()));
        }
        return {};
    }
    if (value.find('\0') != std::string_view::npos)
        return std::unexpected(Error::own(errors::ErrorKind::InvalidInput, "The secret holds a NUL byte."));
    // Said in the store's own words otherwise ("Object does not exist at path …", "Cannot create an item
    // in a locked collection").
    if (auto problem = collection_problem()) return std::unexpected(std::move(*problem));
    // libsecret takes the password as a C string: a copy that is wiped when this call ends.
    std::string label = std::string(kService) + ": " + account;
    std::unique_ptr<char[]> text(new char[value.size() + 1]);
    std::copy(value.begin(), value.end(), text.get());
    text[value.size()] = '\0';
    lib().store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.get(), nullptr, &raw, "service",
                kService.data(), "account", account.c_str(), nullptr);
    explicit_bzero(text.get(), value.size());
    ErrorPtr error(raw);
    if (error) return std::unexpected(failure(error.get()));
    return {};
}

std::unique_ptr<Store> store() {
    return std::make_unique<System>();
}

}  // namespace ostrel_core::secrets
