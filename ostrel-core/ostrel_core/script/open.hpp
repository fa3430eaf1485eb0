// The open script documents: per vault path the script's current text with a revision. The shell's open
// documents answer the core's questions about scripts from it, and its editors compare revisions to tell
// when a script's text changed. Main thread only; only the revision counter is shared by the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/write/docs.hpp"

namespace ostrel_core::script {

// The next revision of the process: starts at 1, never given twice, never 0. Thread-safe.
std::uint64_t next_rev();

// One open script.
struct Held {
    std::string text;
    std::uint64_t rev = 0;
};

class Open {
  public:
    // Keeps the text (line ends made LF) under the path with a new revision, replacing what was there.
    void show(const paths::Path& path, std::string_view text);
    std::optional<std::string> text(const paths::Path& path) const;
    std::optional<std::uint64_t> rev(const paths::Path& path) const;
    // Replaces an open script's text as it comes, with a new revision; false when the path is not open or
    // the text is the same.
    bool edit(const paths::Path& path, std::string text);
    // `show` for a path that is open; nothing for any other.
    void reload(const paths::Path& path, std::string_view text);
    bool is_open(const paths::Path& path) const;
    void release(const paths::Path& path);
    // Drops every script at or under the path (whole components).
    void forget(const paths::Path& path);
    // Re-keys every script the map moves; text and revision go along.
    void moved(const vault::write::MoveFn& map);
    // In no set order.
    std::vector<paths::Path> paths() const;
    void clear();

  private:
    std::unordered_map<paths::Path, Held> held_;
};

}  // namespace ostrel_core::script
