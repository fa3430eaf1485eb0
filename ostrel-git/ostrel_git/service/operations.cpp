// The changing operations: each checks that it may run, gets the worker, marks the operation as under way
// and hands over its job, or starts a thread of its own for a remote run or a sign-in. A request that may
// not run now is dropped without a word (the views offer only what can run); what it carried is freed.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "ostrel_git/repo/address.hpp"
#include "ostrel_git/service/git.hpp"

namespace ostrel_git {

namespace op = ostrel_core::git::op;
using ostrel_core::secrets::Secret;

bool Git::may_change() const {
    return folder && state_.repo() != nullptr && change.doing == op::none;
}

// The worker is got before anything begins: a worker that cannot start leaves no operation under way.
work::Worker* Git::ready(Core& core) {
    return may_change() ? worker(core.wake) : nullptr;
}

void Git::commit(Core& core, const std::string& message) {
    work::Worker* w = ready(core);
    if (w == nullptr) return;
    std::optional<Expectation> e = std::exchange(expect, std::nullopt);
    begin_op(op::commit);
    change.waits = Waits{Waits::Commit{message, e}};
    w->jobs.send(
        work::Job{work::Job::Commit{*folder, message, std::move(e), epoch, ostrel_core::clock::unix_now()}});
}

void Git::identify(Core& core, const std::string& name, const std::string& email) {
    work::Worker* w = ready(core);
    if (w == nullptr) return;
    begin_op(op::identify);
    w->jobs.send(work::Job{work::Job::Identify{*folder, name, email, epoch}});
}

void Git::init(Core& core) {
    if (!folder || change.doing != op::none) return;
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return;
    begin_op(op::init);
    w->jobs.send(work::Job{work::Job::Init{*folder, epoch}});
}

void Git::set_remote(Core& core, const std::string& address) {
    work::Worker* w = ready(core);
    if (w == nullptr) return;
    begin_op(op::set_remote);
    w->jobs.send(work::Job{work::Job::SetRemote{*folder, address, epoch}});
}

void Git::resolve(Core& core, const Path& path, bool keep_markers) {
    work::Worker* w = ready(core);
    if (w == nullptr) return;
    std::optional<Expectation> e = std::exchange(expect, std::nullopt);
    begin_op(op::resolve);
    w->jobs.send(work::Job{work::Job::Resolve{*folder, path, std::move(e), epoch, keep_markers}});
}

void Git::abort_merge(Core& core) {
    work::Worker* w = ready(core);
    if (w == nullptr) return;
    std::optional<Expectation> e = std::exchange(expect, std::nullopt);
    begin_op(op::abort_merge);
    w->jobs.send(work::Job{work::Job::Abort{*folder, std::move(e), epoch}});
}

void Git::merge(Core& core) {
    if (!may_change()) return;
    merge_of(core, std::nullopt);
}

void Git::merge_of(Core& core, std::optional<repo::Pulled> pulled) {
    if (!folder) return;
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return;
    begin_op(!pulled || pulled->plain ? op::merge : op::pull);
    const bool again = std::exchange(merge_again, false);
    std::optional<Expectation> e = std::exchange(expect, std::nullopt);
    change.waits = Waits{Waits::Merge{pulled, e}};
    ++rev_;
    // A first run checks nothing; only a run again after the identity was given must find the repository
    // as the first run left it.
    std::optional<Expectation> checked = again ? std::move(e) : std::nullopt;
    w->jobs.send(work::Job{work::Job::Merge{*folder, std::move(pulled), std::move(checked), epoch,
                                            ostrel_core::clock::unix_now()}});
}

void Git::fetch(Core& core) {
    if (may_change()) remote(core, op::fetch, std::nullopt);
}

void Git::push(Core& core) {
    if (may_change()) remote(core, op::push, std::nullopt);
}

void Git::pull(Core& core) {
    if (may_change()) remote(core, op::pull, std::nullopt);
}

void Git::remote_planned(Core& core, Ticket ticket) {
    if (!may_change()) return;
    auto found = std::ranges::find_if(plans, [&](const Plan& p) { return p.ticket == ticket; });
    if (found == plans.end()) return;
    Plan taken = std::move(*found);
    plans.erase(found);
    remote(core, taken.op, std::move(taken.expect));
}

void Git::remote(Core& core, std::uint8_t operation, std::optional<net::Expect> given) {
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return;
    // The run gets a flag of its own, not yet set; `cancel` sets it.
    cancel_ = work::Cancel{};
    net::Signs signs;
    for (const auto& [account, secret] : core.settings.git_secrets) signs.secrets.emplace(account, secret);
    // Typed in this run of the program, so newer than anything the settings hold.
    for (const auto& [account, secret] : unkept) signs.secrets.insert_or_assign(account, secret);
    own.reset();
    if (core.vault.folder() != nullptr) {
        const Path key = core.vault.key();
        auto prefs = core.settings.vault_prefs.find(key);
        auto kept_here = std::ranges::find_if(unkept_own, [&](const auto& h) { return h.first == key; });
        if (kept_here != unkept_own.end()) {
            signs.own = {kept_here->second, repo::account_for(kept_here->second, key)};
            own = {key, kept_here->second};
        } else if (prefs != core.settings.vault_prefs.end() && prefs->second.signin) {
            const std::string& site = prefs->second.signin->host;
            signs.own = {site, repo::account_for(site, key)};
            own = {key, site};
        }
    }
    std::optional<RunExpect> parts;
    if (given && given->planned) parts = RunExpect{given->standing, given->commit};
    signs.expect = std::move(given);
    signs.store = &store();
    auto started = w->remote(operation, *folder, epoch, cancel_, std::move(signs));
    if (!started) {
        change.effects.push_back(
            ostrel_core::git::problem_effect(operation, Problem{Problem::Message{started.error().text()}}));
        return;
    }
    begin_op(operation);
    change.run_expect = std::move(parts);
    change.waits.reset();
    change.unsigned_run.reset();
    progress_.emplace();
    progress_->op = operation;
    ++rev_;
}

void Git::sign_in(Core& core, const std::string& host, const std::optional<Path>& vault,
                  const std::string& user, Secret password) {
    Secret kept = repo::kept_secret(user, password);
    password.wipe();
    keep(core, op::sign_in, host, vault, std::move(kept));
}

void Git::sign_out(Core& core, const std::string& host, const std::optional<Path>& vault) {
    keep(core, op::sign_out, host, vault, Secret{});
}

void Git::keep(Core& core, std::uint8_t operation, const std::string& site, const std::optional<Path>& vault,
               Secret secret) {
    // The secret is wiped on every way out: `Secret` zeroes its bytes when it is dropped.
    if (change.doing != op::none || (!folder && !vault)) return;
    const Path* open = core.vault.folder();
    elsewhere = vault && (open == nullptr || !(*vault == core.vault.key()));
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return;
    std::optional<std::string> vault_text;
    if (vault) vault_text = vault->bytes();
    auto started = w->keep(operation, site, std::move(vault_text), std::move(secret), epoch, store());
    if (!started) {
        change.effects.push_back(
            ostrel_core::git::problem_effect(operation, Problem{Problem::Message{started.error().text()}}));
        return;
    }
    keeping.emplace_back(operation, site);
    begin_op(operation);
}

ostrel_core::secrets::Store& Git::store() {
    if (store_ != nullptr) return *store_;
    // One store for the process: the sign-in threads may still use it after a service is dropped.
    static const std::unique_ptr<ostrel_core::secrets::Store> system = ostrel_core::secrets::store();
    return *system;
}

void Git::expecting(std::optional<Expectation> expectation) {
    expect = std::move(expectation);
}

}  // namespace ostrel_git
