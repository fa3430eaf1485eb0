// The agent's saved sessions: one folder per vault inside "agent-sessions" of the application's data folder
// (named by the FNV-1a hash of the vault folder's key), one file per session named by its id. Several
// running programs share the folder, so a save is a compare-and-write under the folder's settings lock: it
// writes only when the file still carries the stamp the caller last read or wrote, and is refused
// otherwise. Everything runs on the calling thread and reports failures as values.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/store/saved.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_agent::store {

using ostrel_core::errors::Result;
using ostrel_core::errors::Status;
using ostrel_core::paths::Path;

// One row of the session list.
struct Listed {
    std::string id;
    std::string title;
    std::uint64_t updated = 0;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// Whether a text can name a session: not empty, only ASCII letters, digits and "-".
bool valid_id(std::string_view id);
// The name of a vault's sessions folder: the 64-bit FNV-1a hash of the folder's path key, 16 lower-case
// hexadecimal digits. The folder is taken as it is written: "/a/b" and "/a/b/" are two folders.
std::string folder_name(const Path& vault);
// A fresh id: the local date and time as "%Y%m%d-%H%M%S-" and the fraction of the second (at most nine
// digits, trailing zeros dropped; "0" on the second). Unique only by the clock: a clash is a refused save.
std::string new_id();
// The next `written` of this process: the larger of `now_ms` and the last one plus 1, so it grows strictly
// even within one millisecond or after the clock was set back.
std::uint64_t next_version(std::uint64_t now_ms);

class Store {
  public:
    // The application's data folder (asked at every call) and this process's id as the writer.
    Store();
    // A data folder (none: unknown) and a writer of its own: a test plays a second running program so.
    Store(std::optional<Path> data, std::uint32_t writer);

    // The sessions folder of a vault; none when the data folder is unknown. Creates nothing.
    std::optional<Path> dir(const Path& vault) const;
    // The session's file; none for an invalid id or an unknown data folder.
    std::optional<Path> file(const Path& vault, std::string_view id) const;

    // The sessions of a vault, newest first (equal times: larger id first). Never fails: a file that is no
    // session, or cannot be read, is not listed.
    std::vector<Listed> list(const Path& vault) const;
    // The whole session; none for an invalid id or a file that is no valid session.
    std::optional<Saved> load(const Path& vault, std::string_view id) const;
    // Writes the session under its id when its file carries the stamp `expected` (none: when there is no
    // file). Gives the new stamp, also stored into `saved`; none when refused (nothing written).
    [[nodiscard]] Result<std::optional<Stamp>> save(const Path& vault, Saved& saved,
                                                    std::optional<Stamp> expected) const;
    // Removes the session's file; a file already gone (or an invalid id) is a success.
    [[nodiscard]] Status remove(const Path& vault, std::string_view id) const;
    // Gives the saved session a new title (white space trimmed), keeping `updated`, and gives the file's new
    // stamp; none when there is nothing to rename. `found`, when given, gets the stamp the file had before.
    [[nodiscard]] Result<std::optional<Stamp>> rename(const Path& vault, std::string_view id,
                                                      std::string_view title, Stamp* found = nullptr) const;

    // How long a save waits for the lock of the sessions folder.
    std::chrono::milliseconds lock_wait{10'000};

  private:
    std::optional<Path> data() const;

    bool own_data_ = false;
    std::optional<Path> data_;
    std::uint32_t writer_ = 0;
};

}  // namespace ostrel_agent::store
