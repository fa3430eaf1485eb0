// The prompts that ask before their action acts, opened by the actions that name them (from a key or a
// picker row alike).
#include <algorithm>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/pick/reads.hpp"
#include "ostrel_tui/picking/actions.hpp"

namespace ostrel_tui::picking {

using pick::Ask;
using pick::AskKind;
using pick::PrefText;

namespace {

namespace i18n = ostrel_core::i18n;
using app::Overlay;

// Whatever overlay was open is replaced. `text` is only a view, so the caller's string must live
// until `prompt` has returned.
void ask(app::App& app, Ask a, std::string_view text = {}, bool fresh = false) {
    app.overlay = Overlay::of(prompt(std::move(a), text, fresh));
}

Ask of(AskKind kind) {
    Ask a;
    a.kind = kind;
    return a;
}

}  // namespace

// The field starts from `commit_text`, which Done sets to the typed message just before it runs
// the commit.
void ask_commit(app::App& app) {
    ask(app, of(AskKind::CommitMessage), app.commit_text);
}

void ask_remote(app::App& app) {
    ask(app, of(AskKind::Remote));
}

void ask_open_folder(app::App& app) {
    ask(app, of(AskKind::OpenVault));
}

void ask_new_vault(app::App& app) {
    ask(app, of(AskKind::NewVaultName));
}

void ask_pref(app::App& app, pick::PrefIndex which) {
    Ask q = of(AskKind::Number);
    // An index at or past `Count` becomes `Count - 1`, so `PrefText` is never built on the end
    // marker.
    q.pref = PrefText{std::min<std::uint8_t>(static_cast<std::uint8_t>(which),
                                             static_cast<std::uint8_t>(PrefText::Count - 1))};
    // Read before `q` is moved away, and held in a local because `ask` takes a view of it.
    const std::string value = q.pref.value(app.core);
    ask(app, std::move(q), value, true);
}

void ask_vault_folder(app::App& app, const Path& vault, pick::VaultFolder which) {
    Ask q = of(AskKind::VaultDir);
    q.path = vault;
    // Done uses this number twice: for the folder to set, and for the row selected when the
    // vault's preferences open again.
    q.which = static_cast<std::uint8_t>(which);
    const std::string value = pick::reads::vault_folder(app.core, vault, q.which);
    ask(app, std::move(q), value, true);
}

void ask_add_prop(app::App& app) {
    const auto tab = app.core.workspace.tab();
    // A note tab whose path the vault no longer knows counts as no open note, so the prompt starts
    // with the path of a known note.
    if (tab.kind == ostrel_core::workspace::Tab::Note && app.core.vault.note(tab.path) != nullptr) {
        Ask q = of(AskKind::AddProp);
        q.path = tab.path;
        ask(app, std::move(q));
        return;
    }
    app.note(i18n::tr("Open a note first."));
}

}  // namespace ostrel_tui::picking
