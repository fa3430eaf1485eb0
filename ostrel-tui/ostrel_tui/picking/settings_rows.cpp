// The rows of the settings picker: the toggles (taking one sets the opposite value), the language, the
// open vault's preferences, the number settings, one row per kept git sign-in to forget it.
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_tui/agent/lists.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/pick/reads.hpp"
#include "ostrel_tui/picking/items.hpp"

namespace ostrel_tui::picking {

using pick::Ask;
using pick::AskKind;
using pick::PrefText;
using pick::Prompt;

namespace {

namespace C = ostrel_core::command;
namespace i18n = ostrel_core::i18n;
using ostrel_core::settings::Pref;

// `P` is the preference to set; it cannot be deduced, so each caller names it. Text and action use
// `on` in opposite senses: smart quotes that are on show "on" and carry `SmartQuotes{false}`.
template <class P>
SettingRow toggle(std::string_view label, bool on, std::string_view on_text, std::string_view off_text) {
    // The new value is fixed when the row is built, so the action sets that value and does not
    // flip whatever holds later. Rows therefore have to be built from the current state.
    return {label, std::string(i18n::tr(on ? on_text : off_text)),
            Act::run(C::Command::SetPref{Pref{P{!on}}})};
}

template <class P>
SettingRow flag(std::string_view label, bool on) {
    return toggle<P>(label, on, "on", "off");
}

}  // namespace

std::vector<SettingRow> settings(const app::App& app) {
    const ostrel_core::app::Core& core = app.core;
    const ostrel_core::settings::Settings& s = core.settings;
    std::vector<SettingRow> rows;
    // This row and the next read the workspace; the flags after them read the settings.
    rows.push_back(toggle<Pref::Reading>("Default view for new tabs", core.workspace.reading, "Reading view",
                                         "Editing view"));
    rows.push_back(
        toggle<Pref::Source>("Default editing mode", core.workspace.source, "Source mode", "Live Preview"));
    rows.push_back(flag<Pref::Readable>("Readable line length", s.readable));
    rows.push_back(flag<Pref::SmartQuotes>("Smart quotes", s.smart_quotes));
    rows.push_back(flag<Pref::SmartDashes>("Smart dashes", s.smart_dashes));
    rows.push_back(flag<Pref::TextReplace>("Text Replacement", s.text_replace));
    rows.push_back(flag<Pref::DiffSplit>("Git: Show changes side by side", s.diff_split));
    rows.push_back(flag<Pref::GitSuggest>("Git: Suggest commit messages", s.git_suggest));
    // 0 shows as English and any other number as Deutsch, so a further language needs a case of
    // its own. The names are not translated.
    rows.push_back({"Language", i18n::lang() == 0 ? "English" : "Deutsch", Act::open(PickKind::Language)});
    // With no folder there is no vault to name, and the row is left out.
    if (const Path* folder = core.vault.folder()) {
        rows.push_back({"Vault preferences…", ostrel_core::paths::vault_name(*folder),
                        Act::of(Act::Kind::OpenVaultPrefs)});
    }
    // The list's elements must all have one type for the loop to deduce it, hence
    // `std::uint8_t{0}` and not a plain 0.
    for (std::uint8_t i :
         {PrefText::SnapMinutes, PrefText::SnapDays, std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2},
          std::uint8_t{3}, std::uint8_t{4}, std::uint8_t{5}, std::uint8_t{6}}) {
        const PrefText p{i};
        // The same index picks the label, the value and the preference asked for, which keeps the
        // three in step.
        rows.push_back({p.label(), p.value(core), Act::of(Act::Kind::AskPref, pick::PrefIndex{i})});
    }
    for (const auto& [host, refused] : pick::reads::git_signins(core)) {
        std::string value =
            refused
                ? i18n::fill("{} · {}", {std::string_view(host), i18n::tr("not accepted when last offered")})
                : host;
        // The command gets the bare host, not the shown value, which may also carry the refusal
        // text.
        rows.push_back({"Git: Forget the sign-in", std::move(value), Act::run(C::Command::GitSignOut{host})});
    }
    // The agent's rows come last, in the order the agent code gives them.
    for (SettingRow& row : agent::settings(core)) rows.push_back(std::move(row));
    return rows;
}

}  // namespace ostrel_tui::picking
