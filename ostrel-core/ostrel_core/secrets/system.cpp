#include "ostrel_core/secrets/system.hpp"

#include <libsecret/secret.h>

#include <mutex>
#include <string>

namespace ostrel_core::secrets {

namespace {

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
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// The failure text of a libsecret error. Errors of reaching the bus at all are told as the missing Secret
// Service they mean, with the library's own message after it.
std::string failure(const GError* e) {
    std::string message = e != nullptr && e->message != nullptr ? e->message : "unknown error";
    const bool no_service =
        e != nullptr && (e->domain == G_IO_ERROR || e->domain == G_SPAWN_EXIT_ERROR ||
                         (e->domain == G_DBUS_ERROR && (e->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
                                                        e->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER)));
    if (no_service) return "No Secret Service is reachable to keep secrets (" + message + ").";
    return message;
}

// A text for names that libsecret cannot take (its attributes are C strings).
std::optional<std::string> bad_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return "The secret's name holds a NUL byte.";
    return std::nullopt;
}

// gnome-keyring's answer for an item that another call removed in the meantime.
bool vanished(const GError* e) {
    return e->domain == G_DBUS_ERROR &&
           (e->code == G_DBUS_ERROR_UNKNOWN_METHOD || e->code == G_DBUS_ERROR_UNKNOWN_OBJECT ||
            e->code == G_DBUS_ERROR_UNKNOWN_INTERFACE);
}

// None when the default collection exists and is unlocked; else why secrets cannot be used.
std::optional<std::string> collection_problem() {
    GError* raw = nullptr;
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (!service) return failure(error.get());
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (error) return failure(error.get());
    if (!collection) return "The Secret Service has no default keyring to keep secrets in.";
    if (secret_collection_get_locked(collection.get())) return "The keyring is locked.";
    return std::nullopt;
}

}  // namespace

Result<std::optional<Secret>> System::get(std::string_view name) {
    if (auto bad = bad_name(name)) return std::unexpected(Error::own(errors::ErrorKind::InvalidInput, *bad));
    const std::string account(name);
    std::lock_guard lock(call_mutex());
    GError* raw = nullptr;
    gchar* password = secret_password_lookup_nonpageable_sync(
        schema(), nullptr, &raw, "service", kService.data(), "account", account.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) return std::unexpected(Error::own(errors::ErrorKind::Other, failure(error.get())));
    if (password != nullptr) {
        Secret secret(password);
        secret_password_free(password);  // wipes before it frees
        if (secret.empty()) return std::optional<Secret>();
        return std::optional<Secret>(std::move(secret));
    }
    if (auto problem = collection_problem())
        return std::unexpected(Error::own(errors::ErrorKind::Other, *problem));
    return std::optional<Secret>();
}

Status System::set(std::string_view name, std::string_view value) {
    if (auto bad = bad_name(name)) return std::unexpected(Error::own(errors::ErrorKind::InvalidInput, *bad));
    const std::string account(name);
    std::lock_guard lock(call_mutex());
    GError* raw = nullptr;
    if (value.empty()) {
        if (auto problem = collection_problem())
            return std::unexpected(Error::own(errors::ErrorKind::Other, *problem));
        secret_password_clear_sync(schema(), nullptr, &raw, "service", kService.data(), "account",
                                   account.c_str(), nullptr);
        ErrorPtr error(raw);
        // An item that vanished between the search and the removal is removed all the same.
        if (error && !vanished(error.get())) {
            return std::unexpected(Error::own(errors::ErrorKind::Other, failure(error.get())));
        }
        return {};
    }
    if (value.find('\0') != std::string_view::npos)
        return std::unexpected(Error::own(errors::ErrorKind::InvalidInput, "The secret holds a NUL byte."));
    // libsecret takes the password as a C string: a copy that is wiped when this call ends.
    std::string label = std::string(kService) + ": " + account;
    std::unique_ptr<char[]> text(new char[value.size() + 1]);
    std::copy(value.begin(), value.end(), text.get());
    text[value.size()] = '\0';
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.get(), nullptr, &raw,
                               "service", kService.data(), "account", account.c_str(), nullptr);
    explicit_bzero(text.get(), value.size());
    ErrorPtr error(raw);
    if (error) return std::unexpected(Error::own(errors::ErrorKind::Other, failure(error.get())));
    return {};
}

std::unique_ptr<Store> store() {
    return std::make_unique<System>();
}

}  // namespace ostrel_core::secrets
