/*
 * Carries preference changes into the running state and later from there into the settings.
 * `apply_pref` writes each change to the place that is in charge of it: the view flags, the UI
 * language, the folder configuration or the settings themselves. `keep_prefs` copies the first
 * three back, so it has to run before the settings are written, or those changes would not be in
 * them.
 */
#include "ostrel_core/settings/pref.hpp"

#include <algorithm>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/settings/language.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::settings {

namespace {

// Joins the lambdas into one callable, from which `std::visit` picks by the type of the
// alternative. An alternative without a lambda does not compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

std::string trimmed(const std::string& text) {
    return std::string(text::trim(text));
}

}  // namespace

std::uint32_t clamp_snapshot_minutes(std::uint32_t minutes) {
    // 0 becomes 1 and 500 becomes 120.
    return std::clamp<std::uint32_t>(minutes, 1, 120);
}

std::uint32_t clamp_snapshot_days(std::uint32_t days) {
    return std::clamp<std::uint32_t>(days, 1, 365);
}

void apply_pref(const Pref& pref, PrefTarget t) {
    Settings& s = t.settings;
    std::visit(
        Overload{
            [&](const Pref::Reading& p) { t.reading = p.on; },
            [&](const Pref::Source& p) { t.source = p.on; },
            [&](const Pref::Readable& p) { s.readable = p.on; },
            [&](const Pref::DiffSplit& p) { s.diff_split = p.on; },
            [&](const Pref::GitSuggest& p) { s.git_suggest = p.on; },
            [&](const Pref::SmartQuotes& p) { s.smart_quotes = p.on; },
            [&](const Pref::SmartDashes& p) { s.smart_dashes = p.on; },
            [&](const Pref::TextReplace& p) { s.text_replace = p.on; },
            [&](const Pref::Language& p) {
                // `s.language` is left alone here; `keep_prefs` derives it from the UI language.
                apply_language(p.value == 0 ? settings::Language::English : settings::Language::German);
            },
            [&](const Pref::TemplateFolder& p) { t.config.template_folder = trimmed(p.text); },
            [&](const Pref::AttachmentFolder& p) { t.config.attachment_folder = trimmed(p.text); },
            [&](const Pref::UniqueFolder& p) { t.config.unique_folder = trimmed(p.text); },
            [&](const Pref::SnapshotMinutes& p) { t.config.snap_minutes = clamp_snapshot_minutes(p.value); },
            [&](const Pref::SnapshotDays& p) { t.config.snap_days = clamp_snapshot_days(p.value); },
            [&](const Pref::Limit& p) {
                // The field has to be set first, because `set_limits` is given the whole set of
                // limits.
                content::field(s.limits, p.limit) = p.value;
                content::set_limits(s.limits);
            },
        },
        pref.change);
}

void keep_prefs(Settings& s, const PrefState& state) {
    s.reading = state.reading;
    s.source_mode = state.source;
    const bool german = i18n::lang() != 0;
    // A stored 2 stays 2 while the UI is German, since just zero or non-zero is compared; it
    // becomes 0 after a switch to English.
    if ((s.language != 0) != german) s.language = german ? 1 : 0;
    const std::pair<VaultFolder, const std::string*> folders[] = {
        {VaultFolder::Template, &state.config.template_folder},
        {VaultFolder::Attachment, &state.config.attachment_folder},
        {VaultFolder::Unique, &state.config.unique_folder},
    };
    for (const auto& [kind, text] : folders) {
        // With a vault open the folders go to that vault's entry and the global fields keep their
        // values.
        if (state.vault) {
            s.set_vault_folder(*state.vault, kind, *text);
        } else if (kind == VaultFolder::Template) {
            s.template_folder = *text;
        } else if (kind == VaultFolder::Attachment) {
            s.attachment_folder = *text;
        } else {
            s.unique_folder = *text;
        }
    }
    s.snapshot_minutes = state.config.snap_minutes;
    s.snapshot_days = state.config.snap_days;
}

}  // namespace ostrel_core::settings
