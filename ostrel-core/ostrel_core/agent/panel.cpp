/*
 * Gives a kind of change its translated label by position, so the table must follow the order of
 * Change.
 */
#include "ostrel_core/agent/panel.hpp"

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::agent {

std::string_view label(Change change) {
    static constexpr std::string_view labels[kChanges] = {
        "edit notes and files",     "edit scripts",
        "create or change notes",   "create or change other files (bases, canvases, folders)",
        "create or change scripts", "rename or move files",
        "trash or merge files",     "commit, and mark conflicts as resolved",
        "fetch, pull and push",
    };
    const auto i = static_cast<std::size_t>(change);
    // A value of 9 or above falls back to the first label.
    return i18n::tr(i < kChanges ? labels[i] : labels[0]);
}

}  // namespace ostrel_core::agent
