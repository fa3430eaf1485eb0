// The completion list the current editor offers while a note is typed: slash commands after a "/" that
// starts a word, link targets inside an unfinished "[[" link. Only an editor in insert mode, on a note of
// the vault, with the focus on the main pane offers one; a list the user closed is not offered again while
// the typed text is the same. The list's keys move its selection, take the selected entry or close it.
// Main thread only.
#pragma once

#include <optional>

#include "ostrel_core/edit/slash.hpp"
#include "ostrel_tui/draw/main_pane.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::app {

class App;

// The completion the current editor offers now, or none.
std::optional<ostrel_core::edit::Offer> offer(const App& app);
// The offered list as the main pane draws it: the entries' labels, the typed text and the selection.
std::optional<views::OfferShown> offer_shown(const App& app);
// The list's actions: Up and Down move the selection round the entries, TakeOffer puts the selected entry
// in place of the typed text (one recorded change; the selection goes back to the first entry), DropOffer
// closes the list. Without a list they do nothing.
void offer_act(App& app, const pick::Act& act);

}  // namespace ostrel_tui::app
