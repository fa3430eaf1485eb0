// The App's part that holds the questions that lose or overwrite data, which act only once the frame that
// showed them was drawn and the loop confirmed it: the changed-on-disk question and the quit question
// (what is at stake, the stamp of the question shown), and what a run's end could not keep.
//
// What the program puts up by itself (the changed-on-disk question, and an overlay it opens without a key
// of the user's: `Overlay::unasked`) comes up over whatever the user was typing into. While the user types
// text (an editor inserting, a find, search or prompt line) it takes no key at all: it stands aside, and
// the keys go on into the text, until the user leaves the text (Esc) or turns to it (a click, a key that
// does nothing in the text). Then, and wherever no text is typed, it takes a key only once the keyboard has
// been quiet for `quiet_wait` with it on screen, and every key typed meanwhile starts the wait again
// (`App::unasked_waits`): such a key was typed before it could be seen, and goes to what had the keys before
// it came, or is dropped with a word on the message line when that is gone (`App::typed_before_seen`).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/loss.hpp"
#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

// What quitting now would lose.
using ostrel_core::app::Loss;

// How long the keyboard must have been quiet, with what the program put up by itself on screen, before a
// key acts on it: keys typed on for what it came up over (a word in the editor, a name in the quick
// switcher, a key held down) arrive closer together than this.
inline constexpr std::chrono::milliseconds quiet_wait{500};

struct Confirmations {
    // Filled by the frame: the path whose changed-on-disk question it showed.
    std::optional<ostrel_core::paths::Path> conflict_drawn;
    std::optional<ostrel_core::paths::Path> conflict_ready;
    // Filled by the frame: the stamp of the overlay the program opened by itself that it showed.
    std::optional<std::uint64_t> unasked_drawn;
    // The stamp of the one whose wait runs (it was shown in every frame since), and the stamp given to the
    // last overlay the program opened.
    std::optional<std::uint64_t> unasked_ready;
    std::uint64_t unasked_stamp = 0;
    // Where the wait starts: when the loop confirmed `conflict_ready` or a frame first showed
    // `unasked_ready`, and then the last key typed since.
    std::optional<ostrel_core::clock::Instant> quiet_since;
    // What the user turned to: the stamp of an overlay the program opened, the path of the changed-on-disk
    // question showing (kept only while that question shows: `App::forget_turned`). One not turned to
    // stands aside while the user types text.
    std::optional<std::uint64_t> unasked_turned;
    std::optional<ostrel_core::paths::Path> conflict_turned;
    // When the user last typed a key or pasted. A tab or note that something else (a script, the agent)
    // shows while the user types text, or a moment after a key, opens behind what the user types into
    // (`App::tick`); one it shows in front otherwise takes no key typed within `quiet_wait` of its coming
    // (`front_came`).
    std::optional<ostrel_core::clock::Instant> typed_at;
    std::optional<ostrel_core::clock::Instant> front_came;
    // Set by the key dispatch for the frame: what the program put up stands aside for the text being typed.
    bool aside = false;
    std::optional<std::uint8_t> quit_kind;
    std::vector<std::string> quit_told;
    Loss quit_loss;
    std::uint64_t quit_stamp = 0;
    // Filled by the frame: the stamp of the quit question it showed.
    std::optional<std::uint64_t> quit_drawn;
    std::optional<std::uint64_t> presented;
    std::optional<std::string> losses;
};

}  // namespace ostrel_tui::app
