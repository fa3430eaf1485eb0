/*
 * Turns the grouped key help into the views' own model. The groups are translated once and kept;
 * each call copies them and sets the scroll position on the copy.
 */
#include "ostrel_tui/keys/help_view.hpp"

#include "ostrel_tui/keys/lookup.hpp"

namespace ostrel_tui::keys {

namespace help_view_of {

// The two sets of names differ in places (Conflict becomes FileChanged, Find becomes FindInNote),
// and Editor splits into one view context per mode.
views::Ctx view_ctx(Ctx ctx) {
    using C = Ctx::Kind;
    using V = views::Ctx;
    // With no default case, a compiler's switch warning can point out a new kind that has no name
    // here.
    switch (ctx.kind) {
        case C::Everywhere:
            return V::Everywhere;
        case C::Movement:
            return V::Movement;
        case C::Tree:
            return V::FileTree;
        case C::Note:
            return V::Note;
        case C::Sidebar:
            return V::RightSidebar;
        case C::Editor:
            switch (ctx.mode) {
                case EditorMode::Normal:
                    return V::EditorNormal;
                case EditorMode::Insert:
                    return V::EditorInsert;
                case EditorMode::Visual:
                    return V::EditorVisual;
                case EditorMode::Search:
                    return V::EditorSearch;
            }
            // Reached only by a mode value outside the four above; it is shown as normal mode.
            return V::EditorNormal;
        case C::Completion:
            return V::Completion;
        case C::AfterCtrlW:
            return V::AfterCtrlW;
        case C::AfterG:
            return V::AfterG;
        case C::AfterZ:
            return V::AfterZ;
        case C::Help:
            return V::Help;
        case C::Conflict:
            return V::FileChanged;
        case C::QuitHeld:
            return V::QuitHeld;
        case C::Results:
            return V::SearchResults;
        case C::SearchLine:
            return V::SearchLine;
        case C::Bookmarks:
            return V::Bookmarks;
        case C::Picker:
            return V::Picker;
        case C::Prompt:
            return V::Prompt;
        case C::Question:
            return V::Question;
        case C::Base:
            return V::Base;
        case C::Recovery:
            return V::FileRecovery;
        case C::Find:
            return V::FindInNote;
    }
    return V::Everywhere;
}

// Keeps the order of the help groups and of their entries, and copies each text into a string, so
// the rows own what they show.
views::KeyHelp build() {
    views::KeyHelp out;
    for (const HelpGroup& g : help()) {
        views::HelpGroup& group = out.groups.emplace_back();
        group.ctx = view_ctx(g.ctx);
        for (const HelpEntry& e : g.entries)
            group.rows.push_back(views::HelpRow{e.keys, std::string(e.text)});
    }
    return out;
}

}  // namespace help_view_of

views::KeyHelp help_view(std::size_t scroll) {
    static const views::KeyHelp groups = help_view_of::build();
    // The copy keeps the scroll of one call out of the shared groups, which are never changed
    // after they are built.
    views::KeyHelp out = groups;
    out.scroll = scroll;
    return out;
}

}  // namespace ostrel_tui::keys
