// The vault's guarded writes: the options of one write, the names of spare copies beside a note (another
// version found on disk, an unsaved draft), the failure notice of a file error and the age of an own write.
// The writing itself is `Vault::write` and its relatives (vault.hpp), which stage every text beside its file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/stage/stage.hpp"

namespace ostrel_core::vault::write {

// The options of one `Vault::write`.
struct WriteOpts {
    // The text the caller believes the file holds (the one it kept a copy of before writing over it); when
    // given, the disk check accepts exactly this text (besides the new text itself), else the texts the
    // vault knows of the path. Every write checks: a file is only ever replaced when it holds one of them.
    // Borrowed for the call.
    std::optional<std::string_view> expected;
    // Write even when the path is on the unreadable list (restoring a snapshot).
    bool force = false;
    // A file that has vanished counts as a clash instead of being created again.
    bool missing_is_clash = false;
    // Written only where the file really lies in the vault, pinned there (`Within::pin`): a script's write.
    bool inside = false;
};

// What putting a text in place gave (`Vault::put`), before the vault takes note of it (`Vault::settle_into`).
struct Put {
    // The outcome of publishing the stage; none when no stage could be made.
    std::optional<stage::Publish> published;
    // Why no stage was made.
    std::string reason;
    // The notice that the file's previous version was kept beside it.
    std::optional<std::string> version;
    // Whether a regular file is at the path afterwards.
    bool present = false;
    // Whether a folder on the way changed since the scan (nothing was written).
    bool changed = false;
    // Whether a folder on the way is gone where a missing file counts as a clash: the file was moved away
    // or deleted with it.
    bool gone = false;
    // The identity (device and inode) of the staged file, which a published text keeps at its place.
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};

// The copy of a held path's text while its question waits: a stage beside the file that is never published.
// Its owner stays locked while this program runs, so other instances pass it; after a crash the next
// opening finds its text short of the file and keeps it as an unsaved draft beside the note, naming it.
struct HeldCopy {
    // The folder the stage lies in, held for as long as the stage (whose paths go through it).
    fs::File folder;
    stage::Stage stage;
    // The moment of the edit the copy holds (the path's pending instant then).
    clock::Instant of;
};

// Labels of spare copies.
inline constexpr std::string_view kOtherVersion = "other version";
inline constexpr std::string_view kUnsavedDraft = "unsaved draft";
// A staged text a crash cut short, kept only when the note had no text on disk at all.
inline constexpr std::string_view kDamagedDraft = "damaged draft";

// The name part ("<stem> (<label>)", the stem cut so that a numbered name stays within 255 bytes) and the
// extension part (".<ext>", or empty) of a spare copy of `path`.
std::pair<std::string, std::string> spare_name(const paths::Path& path, std::string_view label);

// The time since `since`; zero when it lies in the future.
std::chrono::nanoseconds saved_for(clock::Instant since);

// The line-end kind of a recorded document text: the kind of the majority of its line breaks, the first
// break's kind on a tie, LF without breaks.
md::Eol eol_of(std::string_view text);

}  // namespace ostrel_core::vault::write
