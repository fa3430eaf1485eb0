// The kinds of change the agent may make without asking: for the current session (in memory only) and
// always for a vault, in agent-allowed.json of the data folder, which every running app shares. The file is
// written under the settings lock and read again before its list is used, and a damaged file is never
// written over. Everything here runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_agent::allow {

using Change = ostrel_core::agent::Change;
using ostrel_core::paths::Path;
template <class T>
using Result = ostrel_core::errors::Result<T>;
using Status = ostrel_core::errors::Status;

// The file's content: per vault key (`paths::path_key` of the vault folder) its kinds, keys in byte order.
using Map = std::map<std::string, std::vector<Change>>;

// The kind's name in the file: "edit", "edit_script", … "git_remote".
std::string_view name(Change change);
// The kind a name in the file stands for; none for any other text.
std::optional<Change> named(std::string_view name);

// <data folder>/agent-allowed.json, or the error "the app has no data folder".
[[nodiscard]] Result<Path> path();

// The file's map: one JSON object of lists of kind names, nothing but white space after it. Anything else
// (an unknown name, a key given twice, another type) is the error "agent-allowed.json could not be read
// (<why>); it is left as it is".
[[nodiscard]] Result<Map> parsed(std::string_view bytes);

// The file's bytes for a map: pretty JSON indented by two blanks and one line feed.
std::string written(const Map& map);

// The change of the map that allowing (`on`) or taking back `change` for the vault `key` makes: keys that
// hold U+FFFD and are no spelled form are dropped, `git_remote` leaves the vault's list, the list is kept in
// the kinds' order, and a vault whose list became empty has no key.
void update(Map& map, const std::string& key, Change change, bool on);

// Both lists for the open vault, and how far they follow the file.
struct Allowed {
    std::vector<Change> session;  // allowed for this session; never written
    std::vector<Change> always;   // the vault's entry of the file, without `git_remote`
    std::optional<Path> vault;
    std::optional<std::string> last_read;  // the file's bytes as last read or written
    bool loaded = false;                   // the file was read for this vault
    // A view asked for the file to be read again (`refreshed`); raised through the views' read-only hold
    // of the agent, hence mutable.
    mutable bool refresh = false;
    // How often the file's bytes were parsed: only when they changed since they were last read or written.
    std::uint64_t parses = 0;

    // Whether the kind is allowed for the session or always.
    bool allows(Change change) const;

    // Makes the lists belong to `folder` (compared by components; another one, or none, empties both) and
    // reads the file again; its list is parsed only when its bytes changed. A file that cannot be read or
    // parsed allows nothing always.
    void follow(const std::optional<Path>& folder);
    // As `follow`, but reads the file only when the vault changed or it was not read yet for it.
    void at(const std::optional<Path>& folder);

    // Allows `change` always for the vault (`on`) or takes it back, writing the file under the settings lock
    // (waiting up to 10 s). `git_remote` is never allowed always: allowing it puts it into the session list
    // and writes nothing. On any failure the change holds in memory only and the error is given; a damaged
    // file is left as it is.
    [[nodiscard]] Status set_always(Change change, bool on);
};

using Instant = std::chrono::steady_clock::time_point;

// The refresh a view asked for, at the agent's pump: clears `refresh` and, unless `quiet` (the time before
// which the file is not read again) lies after `now`, follows `vault` and sets `quiet` one second on.
void refreshed(Allowed& allowed, const std::optional<Path>& vault, Instant now,
               std::optional<Instant>& quiet);

}  // namespace ostrel_agent::allow
