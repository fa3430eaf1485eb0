// The views the actions' choices name (pick/act.hpp), as the App's own states: the sidebars' views and
// the prefix key pending.
#pragma once

#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::app {

// The file list is the default, so a pane value with no case of its own shows the files too.
inline views::LeftView left_view_of(pick::LeftPane pane) {
    switch (pane) {
        case pick::LeftPane::Search:
            return views::LeftView::Search;
        case pick::LeftPane::Bookmarks:
            return views::LeftView::Bookmarks;
        default:
            return views::LeftView::Files;
    }
}

// Backlinks has no case: it is what a value not listed here falls to, so a pane added to the
// choice shows backlinks until it gets its own line.
inline views::RightView right_view_of(pick::RightPane pane) {
    switch (pane) {
        case pick::RightPane::Outgoing:
            return views::RightView::Outgoing;
        case pick::RightPane::Tags:
            return views::RightView::Tags;
        case pick::RightPane::Outline:
            return views::RightView::Outline;
        case pick::RightPane::Git:
            return views::RightView::Git;
        case pick::RightPane::History:
            return views::RightView::History;
        default:
            return views::RightView::Backlinks;
    }
}

// Any value but G and Z becomes CtrlW; a further prefix key would be taken for it without a case
// here.
inline views::Prefix prefix_of(pick::PrefixKey key) {
    switch (key) {
        case pick::PrefixKey::G:
            return views::Prefix::G;
        case pick::PrefixKey::Z:
            return views::Prefix::Z;
        default:
            return views::Prefix::CtrlW;
    }
}

}  // namespace ostrel_tui::app
