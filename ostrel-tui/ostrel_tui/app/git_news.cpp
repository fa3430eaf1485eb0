#include "ostrel_tui/app/git_news.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/pick/prompt.hpp"

namespace ostrel_tui::app {

namespace git_news_cpp {

namespace g = ostrel_core::git;
namespace i18n = ostrel_core::i18n;

bool commit_prompt_open(const App& app) {
    return app.overlay && app.overlay->kind == Overlay::Kind::Prompt &&
           app.overlay->ask == Ask::CommitMessage;
}

// The commit message is the user's own once it differs from the last suggestion put into it.
bool message_untouched(const App& app) {
    return app.commit_text.empty() || app.commit_text == app.suggested;
}

void show_outcome(App& app, const g::Report& report) {
    if (const auto* problem = std::get_if<g::Problem>(&report.result)) {
        // Other problems came as failure notices already.
        const auto* sign_in = std::get_if<g::Problem::SignIn>(&problem->kind);
        if (sign_in == nullptr) return;
        app.msg = Msg{i18n::visible(i18n::fill("{} {}", {i18n::tr(g::title(report.op)), problem->text()})),
                      std::nullopt, std::nullopt, true, false};
        app.sign_in_host = sign_in->host;
        return;
    }
    const g::Outcome& outcome = std::get<g::Outcome>(report.result);
    switch (outcome.kind) {
        case g::Outcome::CommitMade: {
            app.commit_text.clear();
            app.suggested.clear();
            std::string text = i18n::fill(i18n::tr("Committed {}."), {outcome.name});
            if (outcome.more) text += " " + *outcome.more;
            app.note(text);
            return;
        }
        case g::Outcome::NeedIdentity:
            // Asked for as the sign-in is (`open_waiting`): never in place of what the user types into.
            app.identity_name = outcome.name;
            return;
        case g::Outcome::RepoMade:
            app.note(i18n::tr("The vault is a git repository now."));
            return;
        case g::Outcome::RemoteSet:
            app.note(i18n::tr("The remote is set."));
            return;
        default:
            if (std::optional<std::string> told = outcome.told()) {
                if (outcome.heed) {
                    app.git_told = std::pair{std::string("Git: Sign in…"), i18n::visible(*told)};
                    // The refusal that asked for the sign-in is answered now: it no longer stands on the
                    // message line, as it did not when this outcome went there.
                    app.msg.reset();
                } else {
                    app.note(*told);
                }
            }
            return;
    }
}

void take_suggestion(App& app) {
    const g::Suggestion* s = app.core.git_suggestion();
    if (s != nullptr && s->text && s->number != app.suggestion_seen) {
        app.suggestion_seen = s->number;
        // Never over a message the user typed, nor while the user types one.
        if (!commit_prompt_open(app) && app.commit_edits == app.commit_edits_seen && message_untouched(app)) {
            app.commit_text = *s->text;
            app.suggested = *s->text;
            app.dirty = true;
        }
    }
    if (s == nullptr || !s->making) app.commit_edits_seen = app.commit_edits;
}

void open_waiting(App& app) {
    if (app.overlay) return;
    if (app.sign_in_host) {
        pick::Ask ask;
        ask.kind = pick::AskKind::SignInUser;
        ask.host = std::move(*app.sign_in_host);
        app.sign_in_host.reset();
        app.open_unasked(Overlay::of(pick::prompt(std::move(ask))));
    } else if (app.identity_name) {
        pick::Ask ask;
        ask.kind = pick::AskKind::GitName;
        std::string name = std::move(*app.identity_name);
        app.identity_name.reset();
        app.open_unasked(Overlay::of(pick::prompt(std::move(ask), std::move(name))));
    } else if (app.git_notice) {
        Overlay o = Overlay::asking(Question::Problem);
        o.title = i18n::visible(app.git_notice->first);
        o.text = i18n::visible_text(app.git_notice->second);
        // The failure stays on the message line once the notice is closed, read or not.
        std::string line = i18n::fill("{} {}", {app.git_notice->first, app.git_notice->second});
        std::ranges::replace(line, '\n', ' ');
        app.msg = Msg{i18n::visible(line), std::nullopt, std::nullopt, true, false};
        app.git_notice.reset();
        app.open_unasked(std::move(o));
    } else if (app.git_told) {
        Overlay o = Overlay::asking(Question::Told);
        o.title = std::move(app.git_told->first);
        o.text = std::move(app.git_told->second);
        app.git_told.reset();
        app.open_unasked(std::move(o));
    }
}

bool merge_stopped(const App& app) {
    const g::Report* report = app.core.git_outcome();
    const auto* outcome = report ? std::get_if<g::Outcome>(&report->result) : nullptr;
    return outcome != nullptr && outcome->kind == g::Outcome::MergeStopped;
}

// The signal of a merge that stopped comes with the merge's end, before the reading that shows the merge
// and its conflicts. The first reading asked for after the end decides: the conflicts it shows are asked
// about; without a merge in it (another program ended the merge meanwhile) there is nothing to ask.
bool merge_unread(const App& app) {
    return merge_stopped(app) && !app.core.git->read_since_outcome();
}

void follow_conflicts(App& app) {
    const std::optional<std::string> said = conflicts_said(app);
    if (app.conflicts_due && !merge_unread(app)) {
        app.conflicts_due = false;
        app.conflicts_text = merge_stopped(app) ? said : std::nullopt;
    }
    if (app.conflicts_text && app.conflicts_text != said) app.conflicts_text.reset();
    // A question whose subject went away closes.
    if (app.overlay && app.overlay->kind == Overlay::Kind::Question) {
        const Overlay& o = *app.overlay;
        const bool gone = (o.question == Question::AbortMerge && o.standing != git_standing(app)) ||
                          (o.question == Question::Conflicts && o.text != said.value_or(""));
        if (gone) {
            app.overlay.reset();
            app.dirty = true;
        }
    }
    if (!app.overlay && app.conflicts_text) {
        Overlay o = Overlay::asking(Question::Conflicts);
        o.text = std::move(*app.conflicts_text);
        app.conflicts_text.reset();
        app.open_unasked(std::move(o));
    }
}

}  // namespace git_news_cpp

std::optional<ostrel_core::git::Standing> git_standing(const App& app) {
    const ostrel_core::git::Repo* repo = app.core.git ? app.core.git->state().repo() : nullptr;
    if (repo == nullptr) return std::nullopt;
    return repo->standing();
}

std::optional<std::string> conflicts_said(const App& app) {
    const std::optional<ostrel_core::git::Conflicts> c = app.core.git_conflicts();
    if (!c || (c->agent_files.empty() && c->hidden_files.empty() && c->outside == 0)) return std::nullopt;
    return c->said(app.core.git_help());
}

void git_suggest_wish(App& app) {
    using namespace git_news_cpp;
    const bool wanted = app.right_shown && app.right_view == RightView::Git && !commit_prompt_open(app) &&
                        message_untouched(app);
    if (wanted) {
        app.core.git_suggest_due();
    } else {
        app.core.git_suggest_over();
    }
}

void git_news(App& app) {
    using namespace git_news_cpp;
    if (const g::Report* report = app.core.git_outcome(); report && report->number != app.outcome_seen) {
        app.outcome_seen = report->number;
        show_outcome(app, *report);
        app.dirty = true;
    }
    take_suggestion(app);
    open_waiting(app);
    follow_conflicts(app);
}

}  // namespace ostrel_tui::app
