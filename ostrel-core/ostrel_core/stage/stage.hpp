// A save stage: one staged write beside its target. The stage folder (".<name>.saving[-n]") holds the owner
// record, the new text and, while the text is put in place, the old file, so that whatever state a crash
// leaves behind tells the next opening of the vault whether to finish or undo. The owner record carries an
// advisory lock, so another running instance recognises a live stage and leaves it alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/stage/record.hpp"

namespace ostrel_core::stage {

using paths::Path;

// The outcome of publishing a stage.
struct Publish {
    enum Outcome : std::uint8_t {
        Done,    // the new text is at the target
        Clash,   // someone else changed, removed or created the target; the new text was not put in place
        Failed,  // an input/output failure; `message` is the system's error text
    };
    Outcome outcome = Failed;
    // Where the target's previous file now lies when it is neither back in place nor removed.
    std::optional<Path> kept;
    std::string message;
};

// Says whether the file about to be replaced still holds what the caller expects: one of the texts it
// knows, compared with the file as it is read (a file of any size is checked without a copy of it), or a
// test of the file's whole text. Empty, it accepts any readable file (also one that is not UTF-8).
class Check {
  public:
    Check() = default;
    // The file's whole text, read and found to be UTF-8, passes `test`.
    template <class F>
    requires std::is_invocable_r_v<bool, F&, std::string_view> Check(F test)
        : test_(std::move(test)) {}  // NOLINT(google-explicit-constructor): a test is a check
    // The file equals one of `texts`, which outlive the check.
    static Check one_of(std::vector<std::string_view> texts) {
        Check c;
        c.known_ = std::move(texts);
        return c;
    }
    explicit operator bool() const { return test_ || known_; }
    // Whether the file at `path` passes.
    bool passes(const Path& path) const;

  private:
    std::function<bool(std::string_view)> test_;
    std::optional<std::vector<std::string_view>> known_;
};

// What a stage does about a target that is a symbolic link.
enum class Links : std::uint8_t {
    Follow,  // the stage lies beside the link's final file (a save writes through the link)
    Refuse,  // no stage is made
    Beside,  // the stage lies beside the link itself (a copy that is never published)
};

// One staged write. Owned by the operation that made it; dropping it removes "new" and releases the folder,
// which stays (with its owner record) only while it still holds "old" or anything else for the recovery.
class Stage {
  public:
    // Creates the stage folder beside `target` (a symbolic link as `links` says) with the owner record,
    // locked, and "new" holding `text`. Nothing stays behind on failure, short of a crash.
    [[nodiscard]] static fs::Result<Stage> make(const Path& target, std::string_view text, bool merge,
                                                Links links = Links::Follow);

    Stage(Stage&& other) noexcept;
    Stage& operator=(Stage&&) = delete;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage();

    // Puts "new" in place of the target without ever replacing a file someone else wrote meanwhile. An empty
    // `check` accepts any readable file (also one that is not UTF-8). With `missing_is_clash`, a target that
    // vanished is a clash; without it a missing target is created. The previous file is never lost: when it
    // cannot be put back, `kept` says where it is.
    [[nodiscard]] Publish publish_with(const Check& check, bool missing_is_clash);

    const Path& folder() const { return folder_; }
    const Path& target() const { return target_; }
    bool locked() const { return owner_.is_open(); }

  private:
    Stage() = default;

    // Publishing by one exchange of names (the target never absent); none where the file system cannot
    // (no hard links or no exchange), which leaves it to the moves through "old". Takes the C strings of
    // the target and "old".
    std::optional<Publish> publish_by_swap(const Check& check, const char* t, const char* o);

    Path folder_;
    Path target_;
    fs::File owner_;
    bool live_ = false;  // false once moved from
};

// Writes an entry of a stage folder (created or truncated, never through a symbolic link) and, when durable
// writes are on, flushes it to the disk: the entries are what the recovery relies on after a power cut.
[[nodiscard]] fs::Status put_entry(const Path& file, std::string_view bytes);

// Removes what a move cut short by a crash left in the folder when it holds no content of its own, closes
// the owner handle (freeing its lock), removes "owner" when it is the folder's only entry, and removes the
// folder when it is empty then. True when the folder is gone afterwards.
bool release(const Path& folder, fs::File owner);

// Removes a stage folder that holds nothing of value: empty, or holding only an owner record that is empty
// or cut short and that no running process holds (a process killed between making the folder and writing
// its record). True when the folder is gone afterwards.
bool clear_empty(const Path& folder);

// Moves `from` back to `to` without replacing anything; none when it moved, else `from` (where it stays).
std::optional<Path> put_back(const Path& from, const Path& to);

}  // namespace ostrel_core::stage
