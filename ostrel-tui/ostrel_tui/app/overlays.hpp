// The App's part that holds what covers or borders the main pane: the overlay (the key help, a picker, a
// prompt or a question) and the help's scroll, the find line and its hits, the recovery view and what it
// read, and the message line.
#pragma once

#include <cstddef>
#include <optional>

#include "ostrel_tui/app/found.hpp"
#include "ostrel_tui/app/msg.hpp"
#include "ostrel_tui/app/overlay.hpp"
#include "ostrel_tui/views/rec.hpp"
#include "ostrel_tui/views/states.hpp"

namespace ostrel_tui::app {

struct Overlays {
    std::optional<Overlay> overlay;
    // What the program opened by itself and the user's own picker (`:`, Ctrl-o) came in front of: it comes
    // again, to be shown anew, once no overlay is up (`App::tick`).
    std::optional<Overlay> held_back;
    // The user's own prompt that their picker (Ctrl-p, Ctrl-o) came in front of: it comes again with its
    // text, before anything held back, once no overlay is up (`App::tick`).
    std::optional<Overlay> prompt_behind;
    // The key help's scroll offset, and the largest one the last frame could show (none before a frame).
    std::size_t help_scroll = 0;
    std::optional<std::size_t> help_max;
    std::optional<views::Find> find;
    // The hits of the find line's last query on the last page it was looked for on.
    Found found;
    std::optional<views::Rec> recovery;
    // What the recovery view read, built and presented last (recovery/ops.hpp).
    views::RecCaches recovery_caches;
    std::optional<Msg> msg;
    // Whether a vault was open once the last effects were taken in: a vault opened after that leaves it,
    // and the message that vault's work left on the line goes with it.
    bool vault_was_open = false;
};

}  // namespace ostrel_tui::app
