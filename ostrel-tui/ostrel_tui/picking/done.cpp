// A prompt's Done and Cancel. Done either refuses in place (the prompt stays with its text and the
// refusal as its notice), runs a command of the core and refuses with the command's first failure, or
// goes on to the next prompt or picker of its chain.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/prop_edit.hpp"
#include "ostrel_tui/pick/picker.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/pick/reads.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/picking/agent.hpp"
#include "ostrel_tui/picking/items.hpp"

namespace ostrel_tui::picking {

using pick::Ask;
using pick::AskKind;
using pick::PrefText;
using pick::Prompt;

namespace {

namespace C = ostrel_core::command;
namespace i18n = ostrel_core::i18n;
using app::Overlay;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;

// What comes after a Done that did not refuse.
using Next = std::variant<std::monostate, Picker, Prompt>;

constexpr std::string_view kGitBusy =
    "Something else is being done with the repository. Try again when it is finished.";
constexpr std::string_view kNeedSecret = "A password or token is needed to sign in.";
constexpr std::string_view kNeedIdentity =
    "A name and an e-mail address are both needed, without <, > or line breaks.";
constexpr std::string_view kNoEmail = "An e-mail address holds one @ with text on both sides.";

// Whether the text looks like an e-mail address: one @, with text on both sides.
bool email_like(std::string_view text) {
    const std::size_t at = text.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < text.size() &&
           text.find('@', at + 1) == std::string_view::npos;
}

class Done {
  public:
    // The prompt that follows this one, whoever opened it, waits as one the program opened by itself.
    Done(app::App& app, Prompt current) : app_(app), current_(std::move(current)) {}

    void run() {
        if (current_.secret()) return secret_done();
        const Ask& ask = current_.ask;
        const std::string& text = current_.field.text;
        const std::string trimmed(ostrel_core::text::trim(text));
        switch (ask.kind) {
            case AskKind::Rename:
                return command(C::Command::Rename{ask.path, text});
            case AskKind::OpenVault:
                return open_vault(trimmed);
            case AskKind::EditProp:
                return edit_prop();
            case AskKind::AddProp: {
                Ask next;
                next.kind = AskKind::EditProp;
                next.path = ask.path;
                next.key = trimmed;
                return command(C::Command::AddProp{ask.path, trimmed}, prompt(std::move(next)));
            }
            case AskKind::NewVaultName: {
                if (trimmed.empty()) return refuse(i18n::tr("Type the name of the vault."));
                Ask next;
                next.kind = AskKind::NewVaultPlace;
                next.name = trimmed;
                return go_on(prompt(std::move(next), default_place()));
            }
            case AskKind::NewVaultPlace:
                if (trimmed.empty()) return refuse(i18n::tr("Type the folder the vault goes into."));
                return command(C::Command::MakeVault{ostrel_core::paths::typed_dir(text), ask.name});
            case AskKind::Number: {
                auto pref = ask.pref.pref(text);
                if (!pref) return refuse(pref.error());
                return command(C::Command::SetPref{std::move(*pref)}, settings_on(app_, ask.pref.label()));
            }
            case AskKind::ScriptAnswer:
                return command(C::Command::AnswerScript{ask.path, text});
            case AskKind::AgentMessage: {
                auto sent = agent_submit(app_, text);
                if (!sent) return refuse(sent.error());
                app_.draft.clear();
                return after(std::move(*sent), {});
            }
            case AskKind::AgentReply:
                return command(C::Command::AgentAnswer{text});
            case AskKind::AgentField: {
                if (auto refused = agent_set(app_, ask.which, text)) return refuse(*refused);
                return back_to_field(ask.which);
            }
            case AskKind::CommitMessage:
                if (pick::reads::git_busy(app_.core)) return refuse(i18n::tr(kGitBusy));
                if (text != app_.commit_text) ++app_.commit_edits;
                app_.commit_text = text;
                return command(C::Command::GitCommit{text});
            case AskKind::GitName: {
                if (trimmed.empty()) return refuse(i18n::tr(kNeedIdentity));
                Ask next;
                next.kind = AskKind::GitEmail;
                next.name = trimmed;
                return go_on(prompt(std::move(next), pick::reads::git_email(app_.core).value_or("")));
            }
            case AskKind::GitEmail:
                if (pick::reads::git_busy(app_.core)) return refuse(i18n::tr(kGitBusy));
                if (trimmed.empty()) return refuse(i18n::tr(kNeedIdentity));
                if (!email_like(trimmed)) return refuse(i18n::tr(kNoEmail));
                return command(C::Command::GitIdentify{ask.name, text});
            case AskKind::Remote:
                if (pick::reads::git_busy(app_.core)) return refuse(i18n::tr(kGitBusy));
                return command(C::Command::GitSetRemote{text});
            case AskKind::SignInUser: {
                Ask next;
                next.kind = AskKind::SignInSecret;
                next.host = ask.host;
                next.name = trimmed;
                return go_on(prompt(std::move(next)));
            }
            case AskKind::SignInSecret:
            case AskKind::VaultSignInSecret:
                return secret_done();
            case AskKind::VaultDir:
                return command(C::Command::SetVaultFolder{ask.path, text, ask.which},
                               Picker{Field(), PKind(PickKind::VaultPrefs, ask.path),
                                      std::min<std::size_t>(ask.which, 2)});
            case AskKind::VaultSignInUser: {
                Ask next;
                next.kind = AskKind::VaultSignInSecret;
                next.path = ask.path;
                next.host = ask.host;
                next.name = trimmed;
                return go_on(prompt(std::move(next)));
            }
        }
    }

  private:
    // A secret prompt (a password, a token, the agent's API key): its text leaves the field only as a
    // `Secret`, with no plain copy made on the way; the field is wiped when the prompt goes.
    void secret_done() {
        const Ask& ask = current_.ask;
        if (ask.kind == AskKind::AgentField) {
            agent_set_key(app_, current_.secret_text());
            return back_to_field(ask.which);
        }
        if (current_.field.text.empty()) return refuse(i18n::tr(kNeedSecret));
        if (pick::reads::git_busy(app_.core)) return refuse(i18n::tr(kGitBusy));
        if (ask.kind == AskKind::SignInSecret)
            return command(C::Command::GitSignIn{ask.name, current_.secret_text(), std::optional(ask.host)});
        return command(C::Command::VaultSignIn{ask.path, ask.name, current_.secret_text()},
                       Picker{Field(), PKind(PickKind::VaultPrefs, ask.path), 0});
    }

    // Back to the settings on the field's row, unless a question (about the key going unencrypted) came up.
    void back_to_field(std::uint8_t which) {
        constexpr std::string_view labels[] = {"Agent: Base URL", "Agent: API key", "Agent: Model",
                                               "Agent: Context size"};
        if (app_.overlay) return;
        go_on(settings_on(app_, labels[std::min<std::size_t>(which, 3)]));
    }

    // The prompt stays as it was, with the message under its field; the message line is cleared.
    void refuse(std::string_view message) {
        current_.notice = std::string(message);
        app_.overlay = Overlay::of(std::move(current_));
        app_.msg.reset();
    }

    void go_on(Next next) {
        if (auto* p = std::get_if<Picker>(&next)) {
            app_.overlay = Overlay::of(std::move(*p));
        } else if (auto* q = std::get_if<Prompt>(&next)) {
            // The property just added is selected on the page while its value is asked for.
            if (q->ask.kind == AskKind::EditProp) app::select_prop(app_, q->ask.key);
            // The second prompt of a chain takes no key of the run typed for the first, whoever opened
            // the first: a password takes no tail of the user name's run, a property's value none of its
            // name's, a new vault's folder none of its name's.
            app_.open_next(Overlay::of(std::move(*q)));
        } else {
            app_.overlay.reset();
        }
    }

    // Effects of a command or a vault switch: the first failure of what it ran refuses, else the next
    // overlay. A failed save of a pending edit (another note's) is told on its own.
    void after(Effects effects, Next next) {
        std::optional<std::string> failure;
        for (const Effect& e : effects) {
            if (const auto* f = e.as<ostrel_core::effects::Failed>(); f != nullptr && !f->saving) {
                failure = f->text;
                break;
            }
        }
        app_.take_in(std::move(effects));
        if (failure) return refuse(*failure);
        go_on(std::move(next));
    }

    template <class T>
    void command(T cmd, Next next = {}) {
        app_.overlay.reset();
        after(app_.core.run(C::Command{std::move(cmd)}, app_.docs), std::move(next));
    }

    void open_vault(const std::string& trimmed) {
        constexpr std::string_view kTypeFolder = "Type the folder of a vault.";
        if (trimmed.empty()) return refuse(i18n::tr(kTypeFolder));
        app_.overlay.reset();
        // Naming the vault already open asks to show it too.
        app_.show_asked = true;
        auto [switched, effects] = app_.core.switch_vault(ostrel_core::paths::typed_dir(trimmed), app_.docs);
        const bool failed = std::ranges::any_of(effects, [](const Effect& e) {
            const auto* f = e.as<ostrel_core::effects::Failed>();
            return f != nullptr && !f->saving;
        });
        if (switched || failed) return after(std::move(effects), {});
        app_.take_in(std::move(effects));
        refuse(i18n::tr(kTypeFolder));
    }

    void edit_prop() {
        const Ask& ask = current_.ask;
        // The note went away while the prompt was open: the typed text stays in the field.
        if (app_.core.vault.note(ask.path) == nullptr) {
            return refuse(
                i18n::fill(i18n::tr("“{}” could not be found."), {ostrel_core::paths::rel_str(ask.path)}));
        }
        const std::optional<ostrel_core::props::Prop> prop =
            pick::reads::prop_of(app_.core, ask.path, ask.key);
        if (!prop) return refuse(i18n::tr("This property cannot be edited here."));
        auto value = ostrel_core::props::typed(*prop, current_.field.text);
        if (!value) return refuse(i18n::tr(value.error().text()));
        const std::string key = ask.key;
        command(C::Command::SetProp{ask.path, ask.key, std::move(*value)});
        // Set: the page selects the property again, where the user left it.
        if (!app_.overlay) app::select_prop(app_, key);
    }

    // The Documents folder in the home folder when there is one, else the home folder, else nothing.
    static std::string default_place() {
        const char* env = std::getenv("HOME");
        if (env == nullptr || *env != '/') return {};
        auto is_dir = [](const Path& p) {
            struct stat st {};
            return ostrel_core::fs::calls().stat(p.bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        };
        const Path home(env);
        if (const Path docs = home / "Documents"; is_dir(docs)) return ostrel_core::paths::shown(docs);
        if (is_dir(home)) return ostrel_core::paths::shown(home);
        return {};
    }

    app::App& app_;
    Prompt current_;
};

}  // namespace

void prompt_act(app::App& app, const Act& a) {
    if (!app.overlay || !app.overlay->prompt) return;
    if (a.kind == Act::Kind::Close) {
        const Prompt& p = *app.overlay->prompt;
        if (p.ask.kind == AskKind::CommitMessage && p.field.text != app.commit_text) ++app.commit_edits;
        // A message closed unsent stays the prompt's text for the next time it opens.
        if (p.ask.kind == AskKind::AgentMessage) {
            const bool kept = !ostrel_core::text::trim(p.field.text).empty();
            app.draft = kept ? p.field.text : std::string();
            if (kept) app.note(i18n::tr("The message is kept: i opens it again."));
        }
        // Closing a sign-in cancels the run that asked for it: no later sign-in runs it.
        if (p.ask.kind == AskKind::SignInUser || p.ask.kind == AskKind::SignInSecret)
            app.core.git_sign_in_cancelled();
        // The commit waited for the name and the e-mail address: without them it is not made.
        if (p.ask.kind == AskKind::GitName || p.ask.kind == AskKind::GitEmail)
            app.note(i18n::tr("The commit was dropped: it needs a name and an e-mail address."));
        app.overlay.reset();
        return;
    }
    if (a.kind != Act::Kind::Open) return;
    Prompt current = std::move(*app.overlay->prompt);
    app.overlay.reset();
    Done(app, std::move(current)).run();
}

}  // namespace ostrel_tui::picking
