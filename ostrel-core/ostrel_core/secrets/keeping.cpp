#include "ostrel_core/secrets/keeping.hpp"

namespace ostrel_core::secrets {

Result<Loaded> load(Store& store, std::string_view name, std::optional<std::string_view> plain, bool keep) {
    const bool has_plain = plain && !plain->empty();
    auto got = store.get(name);
    Loaded loaded;
    if (!got) {
        if (!keep) return std::unexpected(std::move(got.error()));
        if (has_plain) loaded.secret = Secret(*plain);
        loaded.move_failed = true;
        return loaded;
    }
    if (*got) {
        // The store's value is the newer one: a plain value left in the settings by an older version must
        // not overwrite a key that was changed since.
        loaded.secret = std::move(**got);
        loaded.moved = has_plain;
        return loaded;
    }
    if (has_plain) {
        loaded.secret = Secret(*plain);
        if (store.set(name, *plain)) {
            loaded.moved = true;
        } else {
            loaded.move_failed = true;
        }
    }
    return loaded;
}

Result<bool> save(Store& store, std::string_view name, std::string_view value, bool fall_back) {
    auto done = store.set(name, value);
    if (done) return false;
    if (fall_back && done.error().kind() == errors::ErrorKind::Unavailable) return true;
    return std::unexpected(std::move(done.error()));
}

Status forget(Store& store, std::string_view name) {
    return store.set(name, {});
}

}  // namespace ostrel_core::secrets
