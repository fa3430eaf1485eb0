/*
 * Treats a note's properties as those links of the reading page whose target is a Property.
 * select_prop() stores such a link's index in the tab's view and selected_prop() turns the stored
 * index back into a note and a name. edit_prop() does not look at the page: it parses the note's
 * text again and goes on from the value found there.
 */
#include "ostrel_tui/app/prop_edit.hpp"

#include <memory>
#include <variant>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/pick/prompt.hpp"

namespace ostrel_tui::app {

void select_prop(App& app, std::string_view name) {
    // Holding the shared pointer keeps the page alive even if the App's cache takes another one
    // meanwhile.
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page) return;
    for (std::size_t i = 0; i < page->links.size(); ++i) {
        const auto* p = std::get_if<read::target::Property>(&page->links[i].target);
        if (p != nullptr && p->key == name) {
            // The index counts all links, not just properties: with a plain link first, then
            // "tags" and "date", selecting "date" stores 2.
            view_mut(app).selected = i;
            return;
        }
    }
}

std::optional<std::pair<Path, std::string>> selected_prop(App& app) {
    const ostrel_core::workspace::Tab tab = app.core.workspace.tab();
    if (tab.kind != ostrel_core::workspace::Tab::Note) return std::nullopt;
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page) return std::nullopt;
    const std::optional<std::size_t> sel = view(app).selected;
    // The page may have been built again with fewer links since the selection was made, so the
    // index is checked before use.
    if (!sel || *sel >= page->links.size()) return std::nullopt;
    const auto* p = std::get_if<read::target::Property>(&page->links[*sel].target);
    if (p == nullptr) return std::nullopt;
    return std::pair{tab.path, p->key};
}

void edit_prop(App& app, const Path& note, std::string_view name) {
    namespace props = ostrel_core::props;
    // This tests the current tab's file, whatever `note` names.
    if (app.unreadable()) return;
    const ostrel_core::note::Note* n = app.core.vault.note(note);
    if (n == nullptr) return;
    std::optional<props::Parsed> parsed = props::parse(n->text());
    if (!parsed) return;
    // The first of several properties with the same key is the one edited, as in select_prop().
    const auto it = std::ranges::find(parsed->props, name, &props::Prop::key);
    if (it == parsed->props.end()) return;
    if (props::kind(*it) == props::Kind::Checkbox) {
        app::run_command(app, ostrel_core::command::Command{ostrel_core::command::Command::SetProp{
                                  note, it->key, props::toggled(it->val)}});
        return;
    }
    const std::optional<std::string> text = props::edit_text(*it);
    if (!text) {
        app.note(ostrel_core::i18n::tr("This property cannot be edited here."));
        return;
    }
    pick::Ask ask;
    ask.kind = pick::AskKind::EditProp;
    ask.path = note;
    ask.key = it->key;
    app.overlay = Overlay::of(pick::prompt(std::move(ask), *text, false));
}

}  // namespace ostrel_tui::app
