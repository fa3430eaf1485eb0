// What the pickers and prompts read of the core's git and vault-preference state, of script runs and of the
// agent's question. The
// settings answer the folder and sign-in questions, the git service the rest; without a service each of
// those answers "nothing" (no remote host, no operation under way, no report, no merge).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/prop.hpp"

namespace ostrel_tui::pick::reads {

using ostrel_core::app::Core;
using ostrel_core::paths::Path;

// The folder setting of a vault (0 templates, 1 attachments, 2 unique notes): the open vault's own, else
// the vault's entry of the per-vault preferences, else the global setting.
std::string vault_folder(const Core& core, const Path& vault, std::uint8_t which);
// The host of a vault's own kept sign-in and whether it was refused when last offered.
std::optional<std::pair<std::string, bool>> vault_signin(const Core& core, const Path& vault);
// The kept git sign-ins: (host, refused when last offered), in host order.
std::vector<std::pair<std::string, bool>> git_signins(const Core& core);
// The https host of a vault's remote; none without a git service that read it.
std::optional<std::string> vault_remote_host(const Core& core, const Path& vault);
// Whether a git operation is under way.
bool git_busy(const Core& core);
// The e-mail address the git service's last report carries.
std::optional<std::string> git_email(const Core& core);
// Whether the git service reports a merge in progress.
bool git_merging(const Core& core);
// The first property with exactly that key in the note's front matter; none when the note, its front
// matter or the key is missing.
std::optional<ostrel_core::props::Prop> prop_of(const Core& core, const Path& note, std::string_view key);
// The status text of the script's run ("Running…", its question, "Finished in 2.0 s." …); empty
// without a run.
std::string script_status(const Core& core, const Path& script);
// The question the agent's own Python run asks; empty when none is pending or there is no agent.
std::string agent_question(const Core& core);
// What to sign in with at a host, translated.
std::string sign_in_hint(std::string_view host);

}  // namespace ostrel_tui::pick::reads
