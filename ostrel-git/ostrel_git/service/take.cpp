// Taking in the git threads' results on the main thread, in arrival order: the readings, history pages,
// diffs and answers, and the end of the operation under way. Results of an older folder (epoch),
// history (generation) or diff request (ticket) are dropped.
#include <algorithm>
#include <type_traits>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_git/repo/address.hpp"
#include "ostrel_git/service/git.hpp"

namespace ostrel_git {

namespace op = ostrel_core::git::op;
using ostrel_core::effects::Effect;
using ostrel_core::git::Outcome;

namespace {

// Readings in a row that may fail for a moment before the failure is shown.
constexpr std::uint32_t kTransientTries = 2;

template <class... F>
struct Each : F... {
    using F::operator()...;
};
template <class... F>
Each(F...) -> Each<F...>;

}  // namespace

Outcome outcome_of(const work::Outcome& outcome) {
    return std::visit(Each{
                          [](const repo::Committed& c) { return Outcome::committed(c.short_id, c.remark); },
                          [](const work::Identified&) { return Outcome::identified(); },
                          [](const work::Initialized&) { return Outcome::initialized(); },
                          [](const work::RemoteSet&) { return Outcome::remote_set(); },
                          [](const repo::UpToDate&) { return Outcome::up_to_date(); },
                          [](const repo::Updated& u) { return Outcome::updated(u.short_id, u.old); },
                          [](const repo::Merged& m) { return Outcome::merged(m.id, m.short_id); },
                          [](const repo::Stopped& s) { return Outcome::stopped(s.files); },
                          [](const repo::Resolved& r) { return Outcome::resolved(r.path); },
                          [](const repo::Aborted&) { return Outcome::aborted(); },
                          [](const net::Fetched&) { return Outcome::fetched(); },
                          [](const net::Pushed& p) { return net::pushed(p); },
                          [](const net::NothingToPush&) { return Outcome::nothing_to_push(); },
                          [](const net::Rejected&) { return Outcome::rejected(); },
                          [](const net::Cancelled&) { return Outcome::cancelled(); },
                      },
                      outcome);
}

void Git::take(Core& core, work::Done done) {
    if (auto* finished = std::get_if<work::Done::Finished>(&done.kind)) note_refused(core, *finished);
    // A sign-in thread's result, or its guard's word that the thread is gone (which names no site).
    auto kept = keeping.end();
    if (const auto* secret = std::get_if<work::Done::Secret>(&done.kind)) {
        kept = std::ranges::find(keeping, std::pair<std::uint8_t, std::string>(secret->op, secret->site));
    } else if (const auto* finished = std::get_if<work::Done::Finished>(&done.kind);
               finished != nullptr && (finished->op == op::sign_in || finished->op == op::sign_out)) {
        kept = std::ranges::find_if(keeping, [&](const auto& k) { return k.first == finished->op; });
    }
    if (kept != keeping.end()) keeping.erase(kept);
    std::visit(
        Each{
            [&](work::Done::State& d) { took_state(core, d); },
            [&](work::Done::Page& d) { took_page(d); },
            [&](work::Done::Finished& d) { took_finished(core, d); },
            [&](work::Done::Pulled& d) {
                if (d.epoch != epoch || change.doing != op::pull) return;
                progress_.reset();
                ++rev_;
                if (!cancel_.is_set()) {
                    change.pulled = std::move(d.pulled);
                } else {
                    work::Done::Finished cancelled;
                    cancelled.result = work::Outcome{net::Cancelled{}};
                    cancelled.epoch = epoch;
                    cancelled.op = op::pull;
                    took_finished(core, cancelled);
                }
            },
            [&](work::Done::Secret& d) { took_secret(core, d); },
            [&](work::Done::Report& d) {
                if (d.epoch == epoch) change.destination = std::move(d.destination);
            },
            [&](work::Done::Described& d) { described(d); },
            [&](work::Done::Answer& d) {
                auto found =
                    std::ranges::find_if(pending, [&](const Pending& p) { return p.ticket == d.ticket; });
                if (found == pending.end()) return;
                pending.erase(found);
                answers.emplace_back(d.ticket, std::move(d.result));
            },
            [&](work::Done::Planned& d) {
                auto found =
                    std::ranges::find_if(pending, [&](const Pending& p) { return p.ticket == d.ticket; });
                if (found == pending.end()) return;
                pending.erase(found);
                if (!d.result) {
                    answers.emplace_back(d.ticket,
                                         ostrel_core::git::ReadAnswer{ostrel_core::git::ReadAnswer::Failure,
                                                                      d.result.error().text()});
                    return;
                }
                plans.push_back(Plan{d.ticket, d.op, std::move(d.result->first)});
                answers.emplace_back(d.ticket,
                                     ostrel_core::git::ReadAnswer{ostrel_core::git::ReadAnswer::Answer,
                                                                  std::move(d.result->second)});
            },
            [&](work::Done::Progress& d) {
                const bool remote_run =
                    change.doing == op::fetch || change.doing == op::push || change.doing == op::pull;
                if (d.epoch != epoch || !remote_run || !progress_) return;
                const bool cancelling = progress_->cancelling;
                progress_ = std::move(d.progress);
                progress_->cancelling = cancelling;
                ++rev_;
            },
            [&](work::Done::Diff& d) {
                auto found = std::ranges::find_if(held, [&](const Held& h) { return h.ticket == d.ticket; });
                if (found == held.end()) return;
                found->shown.reading = false;
                // Read after every reading taken in so far: fresh until the next one (a stale diff is
                // asked for again, so one left stale would be read over and over).
                found->shown.stale = false;
                if (d.result) {
                    found->shown.file = std::move(*d.result);
                    found->shown.problem.reset();
                } else {
                    found->shown.problem = std::move(d.result.error());
                }
                found->rev = ++diff_seq;
                ++rev_;
            },
        },
        done.kind);
}

void Git::took_state(Core& core, work::Done::State& d) {
    if (d.epoch != epoch) return;
    // An update of the files that a crash cut off, settled by this reading: told once, and the vault read
    // again where files were written. One that could not be settled yet is told again only in other words.
    if (std::optional<repo::Settled> settled = std::exchange(d.read.settled, std::nullopt);
        settled && (!settled->kept || settled->body != cut_off_told)) {
        cut_off_told = settled->kept ? settled->body : std::string();
        change.effects.push_back(Effect::report(std::move(settled->title), std::move(settled->body)));
        change.rescan = change.rescan || settled->files;
        ++rev_;
    }
    if (suggest_.awaited == d.ticket) suggest_.awaited.reset();
    moved();
    // A reading that failed for a moment: the repository shown stays, marked stale, through two such
    // readings in a row, and is read again soon; the third is shown.
    if (ostrel_core::git::Repo* shown = std::get_if<ostrel_core::git::Repo>(&state_.kind);
        d.read.transient && shown != nullptr && tries < kTransientTries) {
        ++tries;
        soon = true;
        if (!shown->stale) {
            shown->stale = true;
            ++rev_;
        }
        return;
    }
    tries = 0;
    read_since = read_since || d.ticket > reads_at_end;
    know(std::move(d.read.state));
    head = std::move(d.read.head);
    log_stale();
    for (Held& h : held) {
        if (h.shown.rev || h.shown.stale) continue;
        h.shown.stale = true;
        h.rev = ++diff_seq;
        ++rev_;
    }
    watch_outside(core, std::move(d.read.watch));
}

void Git::watch_outside(Core& core, std::vector<Path> paths) {
    if (std::ranges::equal(paths, outside, {}, {}, &Outside::path)) return;
    outside.clear();
    for (Path& path : paths) {
        Outside o{std::move(path), nullptr};
        // A git folder's objects change only with its references, which are watched.
        auto made = ostrel_core::watch::Watch::create(o.path, core.wake, {"objects", "lfs"});
        if (made) o.watch = std::make_unique<ostrel_core::watch::Watch>(std::move(*made));
        outside.push_back(std::move(o));
    }
    if (!outside.empty()) ask(core.wake);
}

bool Git::outside_touched() {
    bool touched = false;
    for (Outside& o : outside) {
        if (!o.watch) continue;
        // Only whether it reported counts: the paths are dropped.
        (void)o.watch->take(o.path, o.path);
        touched = std::exchange(o.watch->touched, false) || touched;
    }
    return touched;
}

void Git::log_stale() {
    if (!log_) return;
    const bool stale = head != log_head;
    if (log_->stale == stale) return;
    log_->stale = stale;
    ++rev_;
}

void Git::took_page(work::Done::Page& d) {
    if (d.gen != log_gen || !log_) return;
    if (d.first) log_->commits.clear();
    std::ranges::move(d.page.commits, std::back_inserter(log_->commits));
    log_->more = d.page.more;
    log_->reading = false;
    log_->problem = std::move(d.page.problem);
    if (d.page.head) log_head = std::move(d.page.head);
    ++rev_;
    log_stale();
}

void Git::took_finished(Core& core, work::Done::Finished& d) {
    if (d.epoch != epoch) return;
    moved();
    const bool quiet = change.quiet && *change.quiet == change.running;
    change.quiet.reset();
    change.doing = op::none;
    progress_.reset();
    ++rev_;
    const bool merging = d.op == op::merge || d.op == op::abort_merge || d.op == op::pull;
    const auto* outcome = std::get_if<work::Outcome>(&d.result);
    const bool nothing_changed = outcome != nullptr && (std::holds_alternative<repo::UpToDate>(*outcome) ||
                                                        std::holds_alternative<net::Cancelled>(*outcome));
    change.rescan = merging && !nothing_changed;
    if (outcome == nullptr) {
        Problem& p = std::get<Problem>(d.result);
        const bool no_identity = std::holds_alternative<Problem::NoIdentity>(p.kind);
        if (change.waits && d.op == op::identify && !no_identity) {
            // The identity given was refused: the question comes back with what the user typed.
            change.effects.push_back(ostrel_core::git::problem_effect(d.op, p));
            end(d.op, Outcome::unidentified(std::move(d.name), std::move(d.email)));
            return;
        }
        if (const auto* sign_in = std::get_if<Problem::SignIn>(&p.kind)) {
            // No notice: the outcome makes the views ask for a sign-in, after which the run goes again.
            change.waits.reset();
            change.unsigned_run = Unsigned{sign_in->host, std::exchange(change.destination, std::nullopt),
                                           std::exchange(change.run_expect, std::nullopt), quiet, d.op};
            end(d.op, std::move(p));
            return;
        }
        if (change.waits && no_identity) {
            waiting_for_identity(d);
            end(d.op, Outcome::unidentified(std::move(d.name), std::move(d.email)));
            return;
        }
        change.waits.reset();
        if (!quiet) change.effects.push_back(ostrel_core::git::problem_effect(d.op, p));
        end(d.op, std::move(p));
        return;
    }
    if (change.waits && std::holds_alternative<work::Identified>(*outcome)) {
        change.rerun = true;
        return;
    }
    change.waits.reset();
    Outcome o = outcome_of(*outcome);
    if (!quiet) {
        if (o.kind == Outcome::PushRejected && o.told())
            change.effects.push_back(
                Effect::report(std::string(ostrel_core::i18n::tr("Nothing was pushed.")), *o.told()));
        if (o.kind == Outcome::MergeStopped) change.effects.push_back(Effect::git_outcome());
    }
    end(d.op, std::move(o));
    ask(core.wake);
}

void Git::waiting_for_identity(work::Done::Finished& d) {
    if (!d.again) return;
    auto& [standing, source] = *d.again;
    std::visit(
        [&](auto& run) {
            if (!run.expect) run.expect.emplace();
            if (!run.expect->standing) run.expect->standing = standing;
            if constexpr (std::is_same_v<std::decay_t<decltype(run)>, Waits::Merge>) {
                if (!run.pulled) run.pulled = std::move(source);
            }
        },
        change.waits->run);
}

void Git::note_refused(Core& core, work::Done::Finished& d) {
    auto* p = std::get_if<Problem>(&d.result);
    auto* sign_in = p != nullptr ? std::get_if<Problem::SignIn>(&p->kind) : nullptr;
    if (sign_in == nullptr || !sign_in->refused) return;
    // The run offered a sign-in given in this run that the password store could not keep: what was refused
    // is kept nowhere, and a sign-in kept from before was not offered.
    const std::optional<Path> vault =
        own && own->second == sign_in->host ? std::optional<Path>(own->first) : std::nullopt;
    if (unkept.contains(repo::account_for(sign_in->host, vault))) {
        sign_in->held = true;
        return;
    }
    ostrel_core::settings::Settings& s = core.settings;
    if (own && own->second == sign_in->host) {
        auto prefs = s.vault_prefs.find(own->first);
        if (prefs == s.vault_prefs.end() || !prefs->second.signin ||
            prefs->second.signin->host != sign_in->host || prefs->second.signin->refused)
            return;
        prefs->second.signin->refused = true;
    } else {
        auto site = s.git_signins.find(sign_in->host);
        if (site == s.git_signins.end() || site->second) return;
        site->second = true;
    }
    noted = true;
}

void Git::took_secret(Core& core, work::Done::Secret& d) {
    ostrel_core::settings::Settings& s = core.settings;
    const std::optional<Path> vault = d.vault ? std::optional<Path>(Path(*d.vault)) : std::nullopt;
    const std::string account = repo::account_for(d.site, vault);
    // A sign-in given again, or forgotten, replaces one held for want of a store that could keep it.
    unkept.erase(account);
    if (vault) std::erase_if(unkept_own, [&](const auto& h) { return h.first == *vault; });
    noted = noted || !d.error || d.op == op::sign_out;
    if (!d.error) {
        s.git_secrets.erase(account);
        if (d.op == op::sign_in && d.in_settings) s.git_secrets.insert_or_assign(account, d.secret);
        if (d.op == op::sign_in && !vault) {
            s.git_signins.insert_or_assign(d.site, false);
        } else if (d.op == op::sign_in) {
            s.vault_prefs[*vault].signin = ostrel_core::settings::VaultSignIn{d.site, false};
        } else if (!vault) {
            s.git_signins.erase(d.site);
        } else if (auto prefs = s.vault_prefs.find(*vault); prefs != s.vault_prefs.end()) {
            prefs->second.signin.reset();
        }
    } else if (d.op == op::sign_out) {
        s.git_secrets.erase(account);
    } else {
        // The store runs but cannot keep it (locked, no keyring): the sign-in is used all the same, from
        // memory, until the program ends; it is written nowhere.
        unkept.insert_or_assign(account, d.secret);
        if (vault) unkept_own.emplace_back(*vault, d.site);
    }
    d.secret.wipe();
    if (d.epoch != epoch) return;
    change.doing = op::none;
    ++rev_;
    if (!d.error) {
        if (d.op == op::sign_in) {
            if (!elsewhere) again_after(d.site);
            end(d.op, Outcome::kept(d.site, d.in_settings));
        } else {
            if (!elsewhere) change.unsigned_run.reset();
            end(d.op, Outcome::forgotten(d.site));
        }
        return;
    }
    if (d.op == op::sign_in) {
        if (!elsewhere) again_after(d.site);
        end(d.op, Outcome::held(d.site, *d.error));
        return;
    }
    std::string text =
        std::string(ostrel_core::i18n::tr("The password store could not be asked:")) + " " + *d.error;
    // What this run held is gone already, and a run that cannot reach the store finds nothing there.
    if (d.op == op::sign_out)
        text += " " + std::string(ostrel_core::i18n::tr(
                          "No sign-in is sent while the password store cannot be reached. Should it still "
                          "hold one, sign out again once it can be reached."));
    Problem p{Problem::Message{std::move(text)}};
    change.effects.push_back(ostrel_core::git::problem_effect(d.op, p));
    end(d.op, std::move(p));
}

void Git::again_after(const std::string& site) {
    std::optional<Unsigned> stopped = std::exchange(change.unsigned_run, std::nullopt);
    change.again.reset();
    if (!stopped || stopped->site != site || !stopped->destination) return;
    const net::Destination& to = *stopped->destination;
    net::Expect expect;
    expect.source = to.source;
    expect.shown = to.shown;
    expect.target = to.target;
    expect.address_hash = to.address_hash;
    if (stopped->parts) {
        expect.standing = std::move(stopped->parts->standing);
        expect.commit = std::move(stopped->parts->commit);
    }
    change.again = Again{std::move(expect), stopped->quiet, stopped->op};
}

}  // namespace ostrel_git
