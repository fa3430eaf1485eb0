// One result record of a vault or core operation. Operations never show anything themselves: they append
// effects to a list the caller passes in; the core settles those that change the workspace and the shell
// applies the rest to the screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::effects {

// The payload of each kind of effect. Paths are vault paths; texts are finished, translated messages.

// An operation failed; the path it failed on, when it concerns one file. `saving`: the save of a pending
// edit failed, which a command does first; it is told on its own and is no failure of the command (what
// the command ran may well have been done). Whose failure it is does not make two reports differ.
struct Failed {
    std::optional<paths::Path> path;
    std::string text;
    bool saving = false;
    friend bool operator==(const Failed& a, const Failed& b) { return a.path == b.path && a.text == b.text; }
};
// A write of this path succeeded; an error shown for it is withdrawn.
struct Succeeded {
    paths::Path path;
    friend bool operator==(const Succeeded&, const Succeeded&) = default;
};
// An informational message.
struct Notice {
    std::string text;
    friend bool operator==(const Notice&, const Notice&) = default;
};
// Withdraw the shown informational message; an error stays.
struct ClearNotice {
    friend bool operator==(const ClearNotice&, const ClearNotice&) = default;
};
// The pending edit of this note was written.
struct Saved {
    paths::Path path;
    friend bool operator==(const Saved&, const Saved&) = default;
};
// Changed on disk while it had an unsaved edit; now held.
struct Conflict {
    paths::Path path;
    friend bool operator==(const Conflict&, const Conflict&) = default;
};
// A note was read again after an outside change.
struct Reloaded {
    paths::Path path;
    friend bool operator==(const Reloaded&, const Reloaded&) = default;
};
// An open canvas, base or script was read again.
struct DocReloaded {
    paths::Path path;
    friend bool operator==(const DocReloaded&, const DocReloaded&) = default;
};
// Another vault file changed on disk.
struct FileChanged {
    paths::Path path;
    friend bool operator==(const FileChanged&, const FileChanged&) = default;
};
// The file of an open document no longer exists; the document was forgotten.
struct Gone {
    paths::Path path;
    friend bool operator==(const Gone&, const Gone&) = default;
};
// A document held for the vault is released after it was saved.
struct Released {
    paths::Path path;
    friend bool operator==(const Released&, const Released&) = default;
};
// The set of files or folders changed; scan again.
struct Rescan {
    friend bool operator==(const Rescan&, const Rescan&) = default;
};
// The watcher lost track; read every note again.
struct AllChanged {
    friend bool operator==(const AllChanged&, const AllChanged&) = default;
};
// Ask for a tick after this duration.
struct Wake {
    std::chrono::nanoseconds wait{0};
    friend bool operator==(const Wake&, const Wake&) = default;
};
// A message in a box.
struct Report {
    std::string title;
    std::string body;
    friend bool operator==(const Report&, const Report&) = default;
};
// A git operation finished.
struct GitOutcome {
    friend bool operator==(const GitOutcome&, const GitOutcome&) = default;
};
// The folder was scanned again.
struct Rescanned {
    friend bool operator==(const Rescanned&, const Rescanned&) = default;
};
// A file or folder was renamed or moved.
struct Moved {
    paths::Path from;
    paths::Path to;
    friend bool operator==(const Moved&, const Moved&) = default;
};
// Moved into the vault's trash.
struct Trashed {
    paths::Path path;
    friend bool operator==(const Trashed&, const Trashed&) = default;
};
// Note texts were changed by something other than the editor.
struct Edited {
    friend bool operator==(const Edited&, const Edited&) = default;
};
// A file or folder was created.
struct Created {
    paths::Path path;
    friend bool operator==(const Created&, const Created&) = default;
};
// Open this file in a tab: place 0 (random note, link, merge) or 1 (daily note).
struct OpenFile {
    std::uint8_t place = 0;
    paths::Path path;
    friend bool operator==(const OpenFile&, const OpenFile&) = default;
};
// A vault was opened; the note to show first, if any.
struct Opened {
    std::optional<paths::Path> path;
    friend bool operator==(const Opened&, const Opened&) = default;
};
// Show this line of this note.
struct ShowLine {
    std::uint64_t line = 0;
    paths::Path path;
    friend bool operator==(const ShowLine&, const ShowLine&) = default;
};

// In tag order: the index of a payload is its `Effect::Kind`.
using Payload = std::variant<Failed, Succeeded, Notice, ClearNotice, Saved, Conflict, Reloaded, DocReloaded,
                             FileChanged, Gone, Released, Rescan, AllChanged, Wake, Report, GitOutcome,
                             Rescanned, Moved, Trashed, Edited, Created, OpenFile, Opened, ShowLine>;

// A plain value: one payload of the kinds above. `kind()` names it for a switch; `as<T>()` reads it.
struct Effect {
    // In tag order 0 to 23, the order of `Payload`.
    enum Kind : std::uint8_t {
        Failed,
        Succeeded,
        Notice,
        ClearNotice,
        Saved,
        Conflict,
        Reloaded,
        DocReloaded,
        FileChanged,
        Gone,
        Released,
        Rescan,
        AllChanged,
        Wake,
        Report,
        GitOutcome,
        Rescanned,
        Moved,
        Trashed,
        Edited,
        Created,
        OpenFile,
        Opened,
        ShowLine,
    };

    Payload payload;

    // The special members are compiled once, in effect.cpp, rather than in every source that keeps a list:
    // copying, moving or comparing a variant of this many kinds is costly to compile.
    Effect();  // a failure without path or text
    explicit Effect(Payload payload);
    Effect(const Effect&);
    Effect(Effect&&) noexcept;
    Effect& operator=(const Effect&);
    Effect& operator=(Effect&&) noexcept;
    ~Effect();

    Kind kind() const { return static_cast<Kind>(payload.index()); }

    // The payload when it is of kind `T`, else null.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&payload);
    }
    template <class T>
    T* as() {
        return std::get_if<T>(&payload);
    }

    static Effect failed(std::optional<paths::Path> path, std::string text);
    static Effect succeeded(paths::Path path);
    static Effect notice(std::string text);
    static Effect clear_notice();
    static Effect saved(paths::Path path);
    static Effect conflict(paths::Path path);
    static Effect reloaded(paths::Path path);
    static Effect doc_reloaded(paths::Path path);
    static Effect file_changed(paths::Path path);
    static Effect gone(paths::Path path);
    static Effect released(paths::Path path);
    static Effect rescan();
    static Effect all_changed();
    static Effect wake(std::chrono::nanoseconds wait);
    static Effect report(std::string title, std::string body);
    static Effect git_outcome();
    static Effect rescanned();
    static Effect moved(paths::Path from, paths::Path to);
    static Effect trashed(paths::Path path);
    static Effect edited();
    static Effect created(paths::Path path);
    static Effect open_file(std::uint8_t place, paths::Path path);
    static Effect opened(std::optional<paths::Path> path);
    static Effect show_line(std::uint64_t line, paths::Path path);

    friend bool operator==(const Effect&, const Effect&);
};

// The list operations append to; appending never removes or reorders earlier effects.
using Effects = std::vector<Effect>;

}  // namespace ostrel_core::effects
