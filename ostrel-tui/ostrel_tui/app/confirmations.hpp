// The App's part that holds the questions that lose or overwrite data, which act only once the frame that
// showed them was drawn and the loop confirmed it: the changed-on-disk question and the quit question
// (what is at stake, the stamp of the question shown), and what a run's end could not keep.
//
// What the program puts up by itself (the changed-on-disk question, and an overlay it opens without a key
// of the user's: `Overlay::unasked`) comes up over whatever the user was typing into. While the user types
// text (an editor in any mode, a find, search or prompt line) it takes no key at all: it stands aside, and
// the keys go on into the text, until the user leaves the text (Esc) or turns to it (a click, a key that
// does nothing in the text). Elsewhere a key is for it only when the run of keys it belongs to began at
// least `quiet_wait` after it was shown: keys follow each other within `quiet_wait` in a run, and the first
// key after a longer quiet begins the next. A key of a run begun before is for what the user was typing:
// into the text beneath, `:` and Ctrl-o to the user's own picker (what came waits behind it), anything else
// dropped with a word on the message line. An answer that drops or sends something, of any box, acts on a
// key typed alone at least `quiet_wait` after its box was drawn, once no key followed it within
// `quiet_wait` (`answer_waits`). The router (input/router.cpp) reads these; the table of boxes is
// app/boxes.hpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/loss.hpp"
#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/app/boxes.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::app {

// What quitting now would lose.
using ostrel_core::app::Loss;

// The longest gap between two keys of one run of typing: keys typed on (a word in the editor, a name in
// the quick switcher, a key held down) arrive closer together than this, and a key typed after a longer
// quiet begins a run of its own.
inline constexpr std::chrono::milliseconds quiet_wait{500};

// An answer that drops or sends something, taken once no other key followed its own (`App::tick`).
struct AnswerWaits {
    std::function<void()> act;
    ostrel_core::clock::Instant at;
};

// The clock the keys and the boxes are timed on (`App::key_now`): the program's clock, unless a test
// build holds it (quondel_tui/faults.cpp), so that its test says by a key of its own (`steps`) how much time
// passes between two keys, and a slow moment of the machine cannot join two runs or part one.
struct KeyClock {
    std::optional<ostrel_core::clock::Instant> held;
    // Takes a key that only moves the held clock on; true when it was one.
    std::function<bool(const termkit::KeyEvent&)> steps;
};

struct Confirmations {
    KeyClock key_clock;
    // Filled by the frame: the path whose changed-on-disk question it showed.
    std::optional<ostrel_core::paths::Path> conflict_drawn;
    std::optional<ostrel_core::paths::Path> conflict_ready;
    // The version on disk of the held file when its question was confirmed drawn (`App::disk_mark`): an
    // answer acts only on that version.
    std::optional<std::size_t> conflict_disk;
    // Filled by the frame: the stamp of the overlay the program opened by itself that it showed.
    std::optional<std::uint64_t> unasked_drawn;
    // The stamp of the one whose wait runs (it was shown in every frame since), and the stamp given to the
    // last overlay the program opened.
    std::optional<std::uint64_t> unasked_ready;
    std::uint64_t unasked_stamp = 0;
    // When what the program put up on top was first shown: the loop confirmed `conflict_ready`, or a frame
    // first showed `unasked_ready`.
    std::optional<ostrel_core::clock::Instant> shown_at;
    // The run of keys the key being handled belongs to: when it began, and whether this key began it (no
    // key within `quiet_wait` before).
    std::optional<ostrel_core::clock::Instant> run_from;
    bool key_alone = true;
    std::optional<AnswerWaits> answer_waits;
    // The run of keys that last did an act of the list of acts, which act, and what it did: one run does
    // an act once.
    std::optional<ostrel_core::clock::Instant> deed_run;
    std::optional<Deed> deed_was;
    std::string deed_done;
    // What the frames showed on top, each with the time of the first frame that showed it (`App::key_now`):
    // the overlay (by its `Overlay::serial`), a question on the page in front, the quit question (by its
    // stamp). A box's first half second takes no answer that drops or sends something.
    std::uint64_t overlay_serial = 0;
    std::optional<std::uint64_t> overlay_seen;
    std::optional<ostrel_core::clock::Instant> overlay_seen_at;
    std::optional<PageBox> page_seen;
    std::optional<ostrel_core::clock::Instant> page_seen_at;
    // The page's question seen is hidden by a box of the user's own (a picker, a prompt, the keys' help):
    // a key takes it up again only once a frame showed it anew; a row of that picker still answers it.
    bool page_hidden = false;
    // The box the last key met (`input::key`): one that was not there at the key before came since.
    std::optional<Box> box_met;
    std::optional<std::uint64_t> quit_seen;
    std::optional<ostrel_core::clock::Instant> quit_seen_at;
    // What the user turned to: the stamp of an overlay the program opened, the path of the changed-on-disk
    // question showing (kept only while that question shows: `App::forget_turned`). One not turned to
    // stands aside while the user types text.
    std::optional<std::uint64_t> unasked_turned;
    std::optional<ostrel_core::paths::Path> conflict_turned;
    // When the user last typed a key or pasted. A tab or note that something else (a script, the agent)
    // shows while the user types text, or a moment after a key, opens behind what the user types into
    // (`App::tick`); one it shows in front otherwise takes no key of a run begun before it came
    // (`front_came`).
    std::optional<ostrel_core::clock::Instant> typed_at;
    std::optional<ostrel_core::clock::Instant> front_came;
    // Set by the key dispatch for the frame: what the program put up stands aside for the text being typed.
    bool aside = false;
    // Why the quit question is up: an `ostrel_core::app::Hold`, or `quit_typed`.
    std::optional<std::uint8_t> quit_kind;
    std::vector<std::string> quit_told;
    Loss quit_loss;
    std::uint64_t quit_stamp = 0;
    // Filled by the frame: the stamp of the quit question it showed.
    std::optional<std::uint64_t> quit_drawn;
    std::optional<std::uint64_t> presented;
    std::optional<std::string> losses;
};

// The quit question's kind when what was typed for the agent and not sent could not be kept: past every
// reason the core holds a quit for.
inline constexpr std::uint8_t quit_typed = 6;

}  // namespace ostrel_tui::app
