/*
 * Turns an open picker and its typed query into the rows it lists, each with an action, a label
 * and a hint. `items` chooses by the picker's kind and hands the longer lists to a builder, which
 * reads the app without changing it and appends to a shared vector. Some builders test the query
 * themselves with `matches`, while others pass it to the core, which returns rows already
 * searched. `named` finds the row that the query names in full; `selected` relies on it to place
 * the selection, and the builders of “Create” and “Save as” rows use it to hold those back. Rows
 * that only inform, or that stand for a vault or property kind already in use, carry a Close
 * action.
 */
#include "ostrel_tui/picking/items.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/catalogue.hpp"
#include "ostrel_core/command/rank.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/agent/lists.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/script_runs.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/pick/reads.hpp"

namespace ostrel_tui::picking {

using pick::Ask;
using pick::AskKind;
using pick::PrefText;
using pick::Prompt;

namespace {

namespace C = ostrel_core::command;
namespace i18n = ostrel_core::i18n;
using ostrel_core::paths::rel_str;
using ostrel_core::paths::shown;
using K = Act::Kind;

// The text matches the query as typed, or is the trimmed query (without letter case): the row named as
// typed is listed also when white space around the query keeps it from matching.
bool matches(std::string_view query, std::string_view text) {
    if (ostrel_core::md::fuzzy(query, text).has_value()) return true;
    const std::string_view trimmed = ostrel_core::text::trim(query);
    // Compared only when trimming removed something, as an unpadded query has already had its full
    // try above. For example, “ daily ” has 7 characters and trims to 5, so it is compared and
    // lists the row “Daily”.
    return !trimmed.empty() && trimmed.size() != query.size() &&
           ostrel_core::text::lower(trimmed) == ostrel_core::text::lower(text);
}

std::string current_and(std::string_view text) {
    return i18n::fill("{} · {}", {i18n::tr("current"), text});
}

// Only the leading word is translated; the typed text stays as it is between the quotes. “Create”
// with plan gives: Create “plan”.
std::string quoted_row(std::string_view english, std::string_view text) {
    return i18n::fill("{} “{}”", {i18n::tr(english), text});
}

void palette(const app::App& app, std::string_view query, std::vector<Item>& out) {
    // The rows and their keys are fixed: the keys are looked up in the key table once.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& row : commands()) out.push_back(key_of(row.second));
        return out;
    }();
    std::vector<C::StaticRow<Act>> fixed;
    std::size_t i = 0;
    for (auto& [title, act] : commands()) {
        // Titles and keys are paired by position, so `commands()` must give the same rows in the
        // same order on each call. A row beyond the end of `keys` gets an empty hint instead of a
        // read out of range.
        fixed.push_back({title, i < keys.size() ? keys[i] : std::string(), std::move(act)});
        ++i;
    }
    std::vector<C::PaletteRow<Act>> dynamic;
    // Script and git rows are built anew on each call because they follow the vault, the open tab
    // and the git views. They carry no key hint.
    for (auto& [title, command] : C::scripts(app.core.vault)) {
        dynamic.push_back({std::move(title), {}, Act::run(std::move(command))});
    }
    for (auto& [title, command] : C::git(app.core.git_log(), app.core.git_file(), app.core.workspace.tab(),
                                         app.core.settings.diff_split)) {
        dynamic.push_back({std::move(title), {}, Act::run(std::move(command))});
    }
    // The query is used only here: `rank` decides which fixed and dynamic rows stay and in what
    // order, so nothing is filtered before or after it.
    for (auto& row : C::rank(std::move(fixed), std::move(dynamic), query)) {
        out.push_back({std::move(row.action), std::move(row.title), std::move(row.hint)});
    }
}

void files(const app::App& app, const Picker& p, std::string_view query, std::vector<Item>& out) {
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const PickKind kind = p.kind.kind;
    // MergeWith falls to the last case and lists notes only, while the switcher asks for files.
    const C::CandidateKind ck = kind == PickKind::Switcher    ? C::CandidateKind::Files
                                : kind == PickKind::Templates ? C::CandidateKind::Templates
                                                              : C::CandidateKind::Notes;
    const std::optional<Path> current = app.core.workspace.current_file();
    for (C::Candidate& c : C::candidates(vault, ck, query)) {
        // A note is never merged into itself.
        if (kind == PickKind::MergeWith && c.path == current) continue;
        // The hint is the folder, which tells apart files of the same name: work/plan.md shows
        // “work”, and a path without a parent shows nothing.
        std::string hint = c.path.has_parent() ? rel_str(c.path.parent()) : std::string();
        Act act = kind == PickKind::Templates   ? Act::run(C::Command::InsertTemplate{std::nullopt, c.path})
                  : kind == PickKind::MergeWith ? Act::run(C::Command::Merge{c.path})
                                                : Act::run(C::Command::Open{c.path, false});
        out.push_back({std::move(act), std::move(c.label), std::move(hint)});
    }
    const std::string_view trimmed = ostrel_core::text::trim(query);
    // No create row where a row is named as typed, by the comparison that selects that row (`named`).
    if (kind == PickKind::Switcher && !trimmed.empty() && !named(query, out) && !vault.resolve(trimmed)) {
        // The row makes the note it names: the exact link of that name, which no "#" or "|" cuts.
        std::string name(trimmed);
        // Typed “plan” becomes plan.md, while “plan.md” stays as it is and gets no second
        // extension.
        if (!ostrel_core::paths::has_note_extension(name)) name += ".md";
        std::string exact = ostrel_core::paths::exact_link(ostrel_core::paths::Path(name));
        // The vault is asked a second time because the typed text and the exact link can resolve
        // differently: a “#” in the name may cut the first but not the second. Without this check
        // the row could offer to create a note that exists.
        if (!vault.resolve(exact)) {
            // Added after the candidates, so the files found stay above the offer to create one.
            out.push_back(
                {Act::run(C::Command::OpenLink{std::move(exact)}), quoted_row("Create", trimmed), "Enter"});
        }
    }
    // Only an empty query brings this row. With a query typed, an empty list means that nothing
    // matched, not that the folder has no templates.
    if (kind == PickKind::Templates && out.empty() && query.empty()) {
        out.push_back({Act::of(K::Close),
                       i18n::fill(i18n::tr("No templates in folder “{}” — add notes there."),
                                  {std::string_view(vault.config.template_folder)}),
                       {}});
    }
}

void vaults(const app::App& app, std::string_view query, std::vector<Item>& out) {
    for (const Path& v : app.core.vaults) {
        std::string name = ostrel_core::paths::vault_name(v);
        if (!matches(query, name)) continue;
        // The folder is tested first, so `is_open` is asked only while a vault is open. The open
        // vault's row just closes the picker, as there is nothing to switch to.
        if (app.core.vault.folder() != nullptr && app.core.is_open(v)) {
            out.push_back({Act::of(K::Close), std::move(name), current_and(shown(v))});
        } else {
            out.push_back({Act::run(C::Command::OpenVault{v}), std::move(name), shown(v)});
        }
    }
}

void layouts(const app::App& app, const Picker& p, std::string_view query, std::vector<Item>& out) {
    const bool save = p.kind.kind == PickKind::SaveLayout;
    const auto& saved = app.core.layouts;
    // The two shown flags are taken when the rows are built, and the command carries them until
    // its row is picked.
    auto save_as = [&](std::string name) {
        return Act::run(C::Command::SaveLayout{std::move(name), app.left_shown, app.right_shown});
    };
    const std::string_view trimmed = ostrel_core::text::trim(query);
    // Collected apart from `out` because the “Save as” row has to come first, yet whether it is
    // offered depends on `named` having seen these rows.
    std::vector<Item> rows;
    for (const auto& [name, text] : saved) {
        if (!matches(query, name)) continue;
        std::string hint = name == app.core.layout ? std::string(i18n::tr("current")) : std::string();
        // The same saved name has two uses: the save picker saves under it again, the load picker
        // switches to it.
        rows.push_back({save ? save_as(name) : Act::named(K::UseLayout, name), name, std::move(hint)});
    }
    // No new name where a saved one is named as typed, by the comparison that selects its row (`named`).
    if (save && !trimmed.empty() && !saved.contains(std::string(trimmed)) && !named(query, rows)) {
        // With “Writing” saved, the query “writing” names that row and adds nothing here, while
        // “writ” names no row and offers a new layout on top.
        out.push_back({save_as(std::string(trimmed)), quoted_row("Save as", trimmed), "Enter"});
    }
    std::move(rows.begin(), rows.end(), std::back_inserter(out));
    // Tests `saved` and not only `out`, so a query that matches none of the saved layouts leaves
    // the list empty instead of claiming there are none.
    if (saved.empty() && out.empty()) {
        out.push_back({Act::open(PickKind::SaveLayout),
                       std::string(i18n::tr("No saved layouts yet — use “Workspaces: Save layout…”")),
                       {}});
    }
}

void manage(const app::App& app, std::string_view query, std::vector<Item>& out) {
    using i18n::tr;
    // All rows are gathered first and filtered in one place at the end, so the two fixed rows are
    // searched like the others.
    std::vector<Item> all;
    all.push_back({Act::of(K::AskNewVault), std::string(tr("Create new vault")),
                   std::string(tr("Create a new vault in a folder."))});
    all.push_back({Act::of(K::AskOpenFolder), std::string(tr("Open folder as vault")),
                   std::string(tr("Choose an existing folder of Markdown files."))});
    for (const Path& v : app.core.vaults) {
        const std::string name = ostrel_core::paths::vault_name(v);
        const std::string where = shown(v);
        all.push_back({Act::open(PKind(PickKind::VaultPrefs, v)),
                       i18n::fill("{}: {}", {tr("Preferences…"), name}), where});
        // The open vault gets no “Remove from list” row, so it cannot be forgotten from here while
        // in use. Two vaults, one of them open, give 2 fixed rows, 2 for the open one and 3 for
        // the other: 7 before filtering.
        if (app.core.vault.folder() != nullptr && app.core.is_open(v)) {
            all.push_back({Act::of(K::Close), name, current_and(where)});
        } else {
            all.push_back({Act::run(C::Command::OpenVault{v}), name, where});
            all.push_back({Act::run(C::Command::ForgetVault{v}),
                           i18n::fill("{}: {}", {tr("Remove from list"), name}), where});
        }
    }
    for (Item& item : all) {
        // Only the label is searched; typing part of a folder shown in the hint does not find the
        // row.
        if (matches(query, item.label)) out.push_back(std::move(item));
    }
}

void vault_prefs(const app::App& app, const Path& vault, std::string_view query, std::vector<Item>& out) {
    using i18n::tr;
    const ostrel_core::app::Core& core = app.core;
    // The order is fixed by the `VaultFolder` numbers 0 to 2, which index this array. Done also
    // reopens this picker with that number as the selected row, so the folder rows must stay first
    // and in this order.
    constexpr std::string_view labels[] = {"Template folder location", "Default location for new attachments",
                                           "Folder for unique notes"};
    std::vector<Item> all;
    for (std::uint8_t which = 0; which < 3; ++which) {
        all.push_back({Act::at(K::AskVaultFolder, vault, pick::VaultFolder{which}),
                       std::string(tr(labels[which])), pick::reads::vault_folder(core, vault, which)});
    }
    const std::string sign_in(tr("Git: Sign in for this vault…"));
    if (std::optional<std::string> host = pick::reads::vault_remote_host(core, vault)) {
        all.push_back({Act::at(K::AskVaultSignIn, vault), sign_in, std::move(*host)});
    } else {
        // The sign-in row stays listed without a host, with the reason as its hint, and picking it
        // only closes the picker.
        all.push_back(
            {Act::of(K::Close), sign_in,
             std::string(tr("This vault has no remote to sign in at (only https:// remotes are signed in "
                            "at)."))});
    }
    // Depends on a kept sign-in alone, not on the remote, so one can still be forgotten after the
    // remote is gone. The flag in `second` adds to the hint that it was not accepted.
    if (auto kept = pick::reads::vault_signin(core, vault)) {
        std::string hint =
            kept->second
                ? i18n::fill("{} · {}", {std::string_view(kept->first), tr("not accepted when last offered")})
                : kept->first;
        all.push_back({Act::run(C::Command::VaultSignOut{vault}),
                       std::string(tr("Git: Forget this vault's sign-in")), std::move(hint)});
    }
    for (Item& item : all) {
        if (matches(query, item.label)) out.push_back(std::move(item));
    }
}

void prop_kinds(const app::App& app, const PKind& kind, std::string_view query, std::vector<Item>& out) {
    // Stays empty when the property is not found. An empty optional equals no kind, so then no row
    // is marked current and each one sets its kind.
    std::optional<ostrel_core::props::Kind> present;
    if (auto p = pick::reads::prop_of(app.core, kind.path, kind.key)) present = ostrel_core::props::kind(*p);
    for (const ostrel_core::props::Kind k : ostrel_core::props::choices) {
        std::string label(i18n::tr(ostrel_core::props::kind_name(k)));
        if (!matches(query, label)) continue;
        if (present == k) {
            out.push_back({Act::of(K::Close), std::move(label), std::string(i18n::tr("current"))});
        } else {
            out.push_back({Act::run(C::Command::SetPropKind{kind.path, kind.key, k}), std::move(label), {}});
        }
    }
}

}  // namespace

// The index of the row whose whole label is the trimmed query, or nothing for a blank query or no
// such row. A partial match does not count.
std::optional<std::size_t> named(std::string_view query, const std::vector<Item>& rows) {
    const std::string_view typed = ostrel_core::text::trim(query);
    if (typed.empty()) return std::nullopt;
    auto exact = std::find_if(rows.begin(), rows.end(), [&](const Item& row) { return row.label == typed; });
    // Letter case is ignored only after an exact search has failed, so labels that differ in case
    // alone can both be reached. With rows “Plan” and “plan”, typing “plan” gives 1, and typing
    // “PLAN” gives 0, the first that fits.
    if (exact == rows.end()) {
        const std::string lowered = ostrel_core::text::lower(typed);
        exact = std::find_if(rows.begin(), rows.end(),
                             [&](const Item& row) { return ostrel_core::text::lower(row.label) == lowered; });
    }
    if (exact == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(exact - rows.begin());
}

// Once `moved` is set, `sel` holds whatever the query says; until then a row named in full wins
// over it. `sel` is returned without a check against the number of rows, so an empty list still
// yields an index.
std::size_t selected(const Picker& picker, const std::vector<Item>& rows) {
    if (picker.moved) return picker.sel;
    return named(picker.field.text, rows).value_or(picker.sel);
}

std::vector<Item> items(const app::App& app, const Picker& p) {
    std::vector<Item> out;
    const std::string_view query = p.field.text;
    switch (p.kind.kind) {
        case PickKind::Commands:
            palette(app, query, out);
            break;
        case PickKind::Switcher:
        case PickKind::Templates:
        case PickKind::MergeWith:
            files(app, p, query, out);
            break;
        case PickKind::MoveTo:
            // `move_targets` takes the query itself, so its rows are not put through `matches`
            // again.
            for (C::Candidate& c : C::move_targets(app.core.vault, p.kind.path, query)) {
                out.push_back({Act::run(C::Command::Move{p.kind.path, c.path}), std::move(c.label), {}});
            }
            break;
        case PickKind::Vaults:
            vaults(app, query, out);
            break;
        case PickKind::SaveLayout:
        case PickKind::LoadLayout:
            layouts(app, p, query, out);
            break;
        case PickKind::Settings:
            for (SettingRow& row : settings(app)) {
                std::string label(i18n::tr(row.label));
                // The English label is tried as well as the translated one, so a setting can be
                // found by either name in any language.
                if (!matches(query, label) && !matches(query, row.label)) continue;
                out.push_back({std::move(row.act), std::move(label), std::move(row.value)});
            }
            break;
        case PickKind::Language: {
            // The names are not translated, so users can find their own language whichever one is
            // in use. The position is also the value stored in the preference, so the order must
            // not change.
            constexpr std::string_view names[] = {"English", "Deutsch"};
            // Any language number other than 0 marks the second row.
            const std::uint8_t in_use = i18n::lang() == 0 ? 0 : 1;
            for (std::uint8_t i = 0; i < 2; ++i) {
                if (!matches(query, names[i])) continue;
                out.push_back({Act::run(C::Command::SetPref{{ostrel_core::settings::Pref::Language{i}}}),
                               std::string(names[i]),
                               i == in_use ? std::string(i18n::tr("current")) : std::string()});
            }
            break;
        }
        case PickKind::ManageVaults:
            manage(app, query, out);
            break;
        case PickKind::VaultPrefs:
            vault_prefs(app, p.kind.path, query, out);
            break;
        case PickKind::PropKind:
            prop_kinds(app, p.kind, query, out);
            break;
        case PickKind::Paths:
            for (const Path& path : p.kind.paths) {
                std::string text = rel_str(path);
                if (matches(query, text)) out.push_back({Act::at(K::RestoreTo, path), std::move(text), {}});
            }
            break;
        case PickKind::ScriptPick:
            for (std::string& option : app::script_options(app.core, p.kind.path)) {
                if (!matches(query, option)) continue;
                // Built before `option` is moved into the label; the other way round, the answer
                // would be taken from a moved-from string.
                Act act = Act::run(C::Command::AnswerScript{p.kind.path, option});
                out.push_back({std::move(act), std::move(option), {}});
            }
            break;
        case PickKind::AgentAllow:
        case PickKind::AgentPick:
        case PickKind::AgentSessions:
        case PickKind::AgentModels:
        case PickKind::AgentImport:
            // The agent's lists come back complete, already given the query, so `out` is left
            // unused.
            return agent::items(app.core, p.kind.kind, query);
    }
    return out;
}

}  // namespace ostrel_tui::picking
