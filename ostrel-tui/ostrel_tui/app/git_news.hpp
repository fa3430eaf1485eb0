// What the git service has to tell the App between ticks, and what the App tells it: whether commit
// message suggestions are wanted, the finished operation shown once, a suggestion put into an untouched
// commit message, the sign-in and problem questions that wait for a free screen, and the conflicts of a
// merge (put up as a question, taken down once they no longer stand). The tick calls them in its order.
#pragma once

#include <optional>
#include <string>

#include "ostrel_core/git/standing.hpp"

namespace ostrel_tui::app {

class App;

// The standing of the read repository (branch, HEAD, merge head); none without one.
std::optional<ostrel_core::git::Standing> git_standing(const App& app);
// What the user is told of the current merge conflicts; none when there are none.
std::optional<std::string> conflicts_said(const App& app);

// Before the core's tick: suggestions are wanted while the Git view is on screen, the commit message
// prompt is closed and the commit message is empty or the last suggestion.
void git_suggest_wish(App& app);
// After the core's tick: the finished operation, the suggestion, the waiting sign-in and problem, and the
// conflicts, in that order.
void git_news(App& app);

}  // namespace ostrel_tui::app
