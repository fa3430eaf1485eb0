#include "ostrel_core/secrets/keeping.hpp"

#include <atomic>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::secrets {

namespace {

std::atomic<Place>& place_seen() {
    static std::atomic<Place> p{Place::Unknown};
    return p;
}

// Notes what a call of the store tells of where secrets go.
template <class R>
const R& note_place(const R& answer) {
    if (answer) {
        place_seen().store(Place::Store);
    } else {
        place_seen().store(answer.error().kind() == errors::ErrorKind::Unavailable ? Place::Settings
                                                                                   : Place::Refused);
    }
    return answer;
}

}  // namespace

Place place() {
    return place_seen().load();
}

Result<std::optional<Secret>> read(Store& store, std::string_view name) {
    auto got = store.get(name);
    note_place(got);
    return got;
}

Result<Loaded> load(Store& store, std::string_view name, std::optional<std::string_view> plain, bool keep) {
    const bool has_plain = plain && !plain->empty();
    auto got = store.get(name);
    note_place(got);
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
    if (note_place(done)) return false;
    if (fall_back && done.error().kind() == errors::ErrorKind::Unavailable) return true;
    return std::unexpected(std::move(done.error()));
}

std::string agent_key_for(std::string_view base_url) {
    return std::string(kAgentKey) + " " + std::string(text::trim(base_url));
}

Result<std::optional<Secret>> read_agent_key(Store& store, std::string_view base_url) {
    const std::string name = agent_key_for(base_url);
    auto got = store.get(name);
    if (!got || *got) return got;
    auto older = store.get(kAgentKey);
    if (!older || !*older) return older;
    // Moved only once it is kept under the address: a failed move leaves the older entry for the next try.
    if (store.set(name, (*older)->view())) (void)store.set(kAgentKey, {});
    return older;
}

Status forget(Store& store, std::string_view name) {
    auto done = store.set(name, {});
    note_place(done);
    return done;
}

}  // namespace ostrel_core::secrets
