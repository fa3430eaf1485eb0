// The file recovery view's state and the records behind its one promise: a snapshot is restored or copied
// only when its own text was drawn, and only while its file still holds exactly that text. `Rec` is what
// the user browses; `RecCaches` keeps the snapshot read last, the snapshot pane built last and the text
// that a frame presented, so that drawing on every frame costs a comparison of keys.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/snapshots/listing.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::views {

using ostrel_core::paths::Path;

// One snapshot of the chosen file: its time (Unix seconds) and its file.
using SnapAt = std::pair<std::int64_t, Path>;

// The file recovery view. Without `snapshots` it lists the files (entries); with them it lists the
// snapshots of the selected entry.
struct Rec {
    std::vector<ostrel_core::snapshots::SnapEntry> entries;
    std::optional<std::vector<SnapAt>> snapshots;
    // The file picked to restore to, for an entry whose snapshots more than one file can own.
    std::optional<std::string> choice;
    std::size_t entry = 0;
    std::size_t snap = 0;
    // The first row of the snapshot pane shown.
    std::size_t scroll = 0;
    // The snapshot pane shows what changed since the snapshot instead of the snapshot.
    bool changes = false;

    // The selected entry; none past the list.
    const ostrel_core::snapshots::SnapEntry* selected() const;
    // The selected snapshot; none in the file list or past the list.
    const SnapAt* snapshot() const;
    // Where a restore goes: for an unclear entry the choice when it is one of the entry's files, for any
    // other entry its first file; none otherwise.
    std::optional<Path> dest() const;
};

// The identity of a file on disk. Equal when size and file number are, and either both times are
// missing or both are there and equal.
struct Stamp {
    std::uint64_t size = 0;
    std::uint64_t ino = 0;
    std::optional<std::int64_t> mtime_ns;

    static Stamp of(const struct stat& st);
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// A snapshot file's text, or the text of the error that reading it gave.
using SnapResult = std::expected<std::string, std::string>;
using SnapShared = std::shared_ptr<const SnapResult>;

// The snapshot file read last: its path, its stamp (none when its metadata could not be had) and what
// reading it gave.
struct SnapText {
    Path path;
    std::optional<Stamp> stamp;
    SnapShared result;
};

// What the snapshot is compared with, as a value that changes whenever that text may have changed.
struct NowKey {
    enum class Kind : std::uint8_t { Off, NoDest, Listed, Note, Pending, Disk, DiskError, NoFolder };
    Kind kind = Kind::Off;
    // Note: the note's revision. Pending: the open documents' revision, the script's revision and the
    // vault's change count. DiskError: the error's kind.
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::optional<Stamp> stamp;
    friend bool operator==(const NowKey&, const NowKey&) = default;
};

// The rows of the snapshot pane, each with whether it shows the snapshot's own text.
struct RecRows {
    std::vector<termkit::Line> lines;
    std::vector<bool> own;
};

// What the snapshot pane was built for. `from` is compared by identity: a snapshot read again is a new
// result even when its text is the same.
struct ShownKey {
    Path snap;
    std::optional<Path> dest;
    NowKey now;
    std::size_t width = 0;
    std::size_t entry = 0;
    std::uint8_t lang = 0;
    bool colours = true;
    SnapShared from;
    friend bool operator==(const ShownKey&, const ShownKey&) = default;
};

struct Shown {
    ShownKey key;
    std::shared_ptr<const RecRows> rows;
};

// The snapshot text a frame presented: the entry's key, the snapshot's file and the result on screen.
struct Seen {
    std::string entry;
    Path snap;
    SnapShared result;
};

// The App's three caches of the recovery view; emptied when the view opens and when a snapshot changed.
struct RecCaches {
    std::optional<SnapText> text;
    std::optional<Shown> shown;
    std::optional<Seen> seen;

    void clear() {
        text.reset();
        shown.reset();
        seen.reset();
    }
};

}  // namespace ostrel_tui::views
