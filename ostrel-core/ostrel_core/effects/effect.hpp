// One result record of a vault or core operation. Operations never show anything themselves: they append
// effects to a list the caller passes in; the core settles those that change the workspace and the shell
// applies the rest to the screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::effects {

// A plain value: kind plus the payload fields that kind uses (the others stay empty). Paths are vault
// paths; texts are finished, translated messages.
struct Effect {
    // In tag order 0 to 23.
    enum Kind : std::uint8_t {
        Failed,       // path (optional), text: an operation failed
        Succeeded,    // path: a write of this path succeeded; an error shown for it is withdrawn
        Notice,       // text: an informational message
        ClearNotice,  // withdraw the shown informational message; an error stays
        Saved,        // path: the pending edit of this note was written
        Conflict,     // path: changed on disk while it had an unsaved edit; now held
        Reloaded,     // path: a note was read again after an outside change
        DocReloaded,  // path: an open canvas, base or script was read again
        FileChanged,  // path: another vault file changed on disk
        Gone,         // path: the file of an open document no longer exists; the document was forgotten
        Released,     // path: a document held for the vault is released after it was saved
        Rescan,       // the set of files or folders changed; scan again
        AllChanged,   // the watcher lost track; read every note again
        Wake,         // wait: ask for a tick after this duration
        Report,       // text (title), body: a message in a box
        GitOutcome,   // a git operation finished
        Rescanned,    // the folder was scanned again
        Moved,        // path (old), to (new): a file or folder was renamed or moved
        Trashed,      // path: moved into the vault's trash
        Edited,       // note texts were changed by something other than the editor
        Created,      // path: a file or folder was created
        OpenFile,     // place, path: open this file in a tab (0 random note, link, merge; 1 daily note)
        Opened,       // path (optional): a vault was opened; the note to show first
        ShowLine,     // line, path: show this line of this note
    };

    Kind kind = Failed;
    std::optional<paths::Path> path;
    paths::Path to;
    std::string text;
    std::string body;
    std::chrono::nanoseconds wait{0};
    std::uint64_t line = 0;
    std::uint8_t place = 0;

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

    friend bool operator==(const Effect&, const Effect&) = default;
};

// The list operations append to; appending never removes or reorders earlier effects.
using Effects = std::vector<Effect>;

}  // namespace ostrel_core::effects
