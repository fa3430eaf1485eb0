/*
 * Answers single questions about the core's state for pickers and prompts, without changing that
 * state. Results are handed out by value, so a caller keeps no pointer into the settings, a note
 * or a run. Where a link on the way is missing, such as the service, the entry or the note, the
 * answer is an empty one rather than an error.
 */
#include "ostrel_tui/pick/reads.hpp"

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/git/sign_in.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/settings/vault_prefs.hpp"
#include "ostrel_script/host/scripts.hpp"

namespace ostrel_tui::pick::reads {

namespace {

// Tries the path as given, then the one `vault_at` returns for it, so an entry stored under either
// is found. The pointer leads into the settings and is for immediate use only.
const ostrel_core::settings::VaultPrefs* prefs_of(const Core& core, const Path& vault) {
    const auto& all = core.settings.vault_prefs;
    if (auto it = all.find(vault); it != all.end()) return &it->second;
    if (auto it = all.find(core.vault_at(vault)); it != all.end()) return &it->second;
    return nullptr;
}

}  // namespace

std::string vault_folder(const Core& core, const Path& vault, std::uint8_t which) {
    // A number above 2 is read as 0, the templates, so the cast yields a named folder.
    const auto kind = static_cast<ostrel_core::vault::ConfigFolder>(which > 2 ? 0 : which);
    if (core.vault.folder() != nullptr && core.is_open(vault)) return core.vault.config.folder(kind);
    // Converted by number: `ConfigFolder` and `VaultFolder` have to list their folders in the same
    // order.
    const auto own = static_cast<ostrel_core::settings::VaultFolder>(kind);
    // An entry may exist without this folder; then the settings decide, as they do without an
    // entry.
    if (const auto* p = prefs_of(core, vault); p && p->folder(own)) return *p->folder(own);
    return core.settings.folder_for(vault, own);
}

// None both for a vault without an entry and for an entry without a sign-in.
std::optional<std::pair<std::string, bool>> vault_signin(const Core& core, const Path& vault) {
    const auto* p = prefs_of(core, vault);
    if (p == nullptr || !p->signin) return std::nullopt;
    return std::pair{p->signin->host, p->signin->refused};
}

std::vector<std::pair<std::string, bool>> git_signins(const Core& core) {
    return {core.settings.git_signins.begin(), core.settings.git_signins.end()};
}

std::optional<std::string> vault_remote_host(const Core& core, const Path& vault) {
    // The open vault's remote as the service read it; another folder's is read on the spot.
    if (core.vault.root && *core.vault.root == vault) return core.git_remote_host();
    // Comes after the open vault's case, which asks the core and not the service directly.
    if (!core.git) return std::nullopt;
    return core.git->remote_host_at(vault);
}

bool git_busy(const Core& core) {
    return core.git_doing() != ostrel_core::git::op::none;
}

// Only an outcome of kind `NeedIdentity` gives an address; a report holding anything else gives
// none.
std::optional<std::string> git_email(const Core& core) {
    const ostrel_core::git::Report* report = core.git_outcome();
    const auto* outcome = report ? std::get_if<ostrel_core::git::Outcome>(&report->result) : nullptr;
    if (outcome == nullptr || outcome->kind != ostrel_core::git::Outcome::NeedIdentity) return std::nullopt;
    return outcome->email;
}

// No service and no repository both count as no merge.
bool git_merging(const Core& core) {
    const ostrel_core::git::Repo* repo = core.git ? core.git->state().repo() : nullptr;
    return repo != nullptr && repo->merging;
}

std::optional<ostrel_core::props::Prop> prop_of(const Core& core, const Path& note, std::string_view key) {
    const ostrel_core::note::Note* n = core.vault.note(note);
    if (n == nullptr) return std::nullopt;
    std::optional<ostrel_core::props::Parsed> parsed = ostrel_core::props::parse(n->text());
    if (!parsed) return std::nullopt;
    for (ostrel_core::props::Prop& p : parsed->props) {
        // The parsed properties are a local copy, so the match can be moved out. With a duplicate
        // key the first one wins.
        if (p.key == key) return std::move(p);
    }
    return std::nullopt;
}

std::string script_status(const Core& core, const Path& script) {
    const ostrel_script::run::Run* run = ostrel_script::run_of(core, script);
    // A question is the script's own text: its control characters are shown, not obeyed.
    return run != nullptr ? ostrel_core::i18n::visible(run->status()) : std::string();
}

std::string sign_in_hint(std::string_view host) {
    return std::string(ostrel_core::i18n::tr(ostrel_core::git::sign_in_hint(host)));
}

std::string agent_question(const Core& core) {
    // The cast gives null both without an agent and for one that is not a `Panel`, so one test
    // covers both.
    const auto* panel = dynamic_cast<const ostrel_core::agent::Panel*>(core.agent.get());
    if (panel == nullptr || !panel->state().question) return {};
    // The question comes from a script the model wrote: no control character of it reaches the terminal.
    return ostrel_core::i18n::visible(panel->state().question->prompt);
}

}  // namespace ostrel_tui::pick::reads
