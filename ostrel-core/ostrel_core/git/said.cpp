// What the user is told of the conflicts a merge stopped at.
#include <string>
#include <vector>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"

namespace ostrel_core::git {

// Builds one translated message from paragraphs set apart by blank lines, adding a paragraph only
// when it has something to tell. The opening total counts agent_files and hidden_files; files
// outside the vault are told of separately as "more". With agent 0, two agent files, one hidden
// and one outside, the text says 3 files, offers the agent's help, then says "1 of them" and "1
// more file", and ends there. Each count chooses its own singular or plural sentence before
// translation.
std::string Conflicts::said(std::uint8_t agent) const {
    using i18n::fill;
    using i18n::tr;
    const std::size_t all = agent_files.size() + hidden_files.size();
    std::string out = fill(tr(all == 1 ? "The merge brought changes that conflict with yours in {} file."
                                       : "The merge brought changes that conflict with yours in {} files."),
                           {std::to_string(all)});
    if (agent == 0 && !agent_files.empty()) {
        out += ' ';
        out +=
            tr("The agent can propose how to settle them; nothing is changed or committed without your yes.");
    }
    if (!hidden_files.empty()) {
        std::vector<std::string> names;
        for (const paths::Path& p : hidden_files) names.push_back(paths::rel_str(p));
        out += "\n\n";
        // The count is of all hidden files while listed() names at most five, so seven files give
        // "7 of them" with five names and an ellipsis.
        out += fill(tr(hidden_files.size() == 1
                           ? "{} of them is yours to settle (the agent cannot read or edit it): {}"
                           : "{} of them are yours to settle (the agent cannot read or edit them): {}"),
                    {std::to_string(hidden_files.size()), listed(names)});
    }
    if (outside != 0) {
        out += "\n\n";
        out +=
            fill(tr(outside == 1 ? "{} more file outside the vault is in conflict: settle it with your git "
                                   "tool. The merge cannot be concluded before."
                                 : "{} more files outside the vault are in conflict: settle those with your "
                                   "git tool. The merge cannot be concluded before."),
                 {std::to_string(outside)});
    }
    // The exact opposite of the condition for the agent's offer above, so the user gets either the
    // offer or these steps. With agent 0 and no agent files the steps stand without a remark on
    // the agent.
    if (agent != 0 || agent_files.empty()) {
        out += "\n\n";
        out += tr(
            "To settle a file yourself: edit it until no conflict markers (<<<<<<<, >>>>>>>) are left, mark "
            "it as resolved in the Git panel, and conclude the merge there when none is left.");
        if (agent == 1) {
            out += ' ';
            out += tr("(The agent is set up, but its endpoint cannot be reached right now.)");
        } else if (agent >= 2) {
            out += ' ';
            out += tr("(No agent is set up: its endpoint is set in the settings, AI agent.)");
        }
    }
    return out;
}

}  // namespace ostrel_core::git
