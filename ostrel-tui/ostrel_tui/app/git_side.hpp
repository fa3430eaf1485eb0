// The App's part that holds the git panel's own state: the commit message being written and the one the
// service suggested, the counters that tell what the panel has taken in of the service's news, the host
// a sign-in is asked for, the notice and the conflicts to show, and the diff tabs last asked for. The
// panel's views and requests are in app/git_panel.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ostrel_tui::app {

struct GitSide {
    std::string commit_text;
    std::string suggested;
    std::uint64_t suggestion_seen = 0;
    std::uint64_t commit_edits = 0;
    std::uint64_t commit_edits_seen = 0;
    std::uint64_t outcome_seen = 0;
    std::optional<std::string> sign_in_host;
    // A git run needs a name and an e-mail address: the name to start the prompt with, which waits, as
    // the sign-in does, until no overlay is open.
    std::optional<std::string> identity_name;
    std::optional<std::pair<std::string, std::string>> git_notice;
    // An outcome to be read whole before it goes (title, text): shown in a dialog rather than on the message
    // line, where the next message would take its place.
    std::optional<std::pair<std::string, std::string>> git_told;
    std::optional<std::string> conflicts_text;
    bool conflicts_due = false;
    std::uint64_t diff_tabs_hash = 0;
};

}  // namespace ostrel_tui::app
