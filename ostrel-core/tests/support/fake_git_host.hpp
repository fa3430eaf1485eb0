// A git service for tests of the core and of the agent: it holds a state, an operation under way, a
// history, diffs and a report that the test sets, and writes every call it gets into the shared log ("git
// commit fix typo", "git sign_in example.org - user secret", ...), so a test sees what the core handed over
// and in which order. Read-only questions can be scripted: an answer (or a failure) per question that is
// there only after a number of pumps, as the git worker's would be.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/git/host.hpp"
#include "ostrel_core/git/ops.hpp"
#include "support/host_doubles.hpp"

namespace ostrel_test {

class FakeGitHost : public HostDouble<ostrel_core::git::Host> {
  public:
    using Path = ostrel_core::paths::Path;
    using Core = ostrel_core::app::Core;

    FakeGitHost(std::string name, HostLog& log) : HostDouble(std::move(name), log) {}

    ostrel_core::git::State now{ostrel_core::git::Repo{}};
    std::uint8_t busy_with = ostrel_core::git::op::none;
    std::optional<ostrel_core::git::Log> held_log;
    std::map<std::pair<Path, std::optional<std::string>>, ostrel_core::git::Diff> diffs;
    std::optional<ostrel_core::git::Report> report;
    // The number of the last operation started and the one the report belongs to (`finish` sets it).
    std::uint64_t op_seq = 0;
    std::optional<std::uint64_t> told_op;
    // Whether the state `now` counts as read after the report (a test of the wait for that reading clears
    // it).
    bool read_since = true;
    std::optional<ostrel_core::git::Suggestion> offered;
    std::map<Path, std::string> hosts_at;
    // What the last `expecting` set, and every expectation in order.
    std::vector<std::optional<ostrel_core::git::Expectation>> expectations;
    // Every question `read` was asked, in order.
    std::vector<ostrel_core::git::Query> queries;
    // Called with the core during each operation that receives it.
    std::function<void(Core&)> during_call;

    // A scripted answer to `read`: the first script whose question equals the one asked gives the question
    // a ticket of its own (from 100 up), answered `after` pumps later (`NotYet` until then) and then
    // forgotten. A question no script names gets ticket 9, always answered "answer"; with `refuse_reads`
    // no question gets a ticket, as without a read repository.
    struct Script {
        ostrel_core::git::Query query;
        ostrel_core::git::ReadAnswer answer;
        std::size_t after = 0;
    };
    std::vector<Script> scripts;
    bool refuse_reads = false;
    // The ticket `plan` gives; none: the plan cannot be made now.
    std::optional<ostrel_core::git::Ticket> plan_ticket = 7;
    // The pumps so far.
    std::size_t pumps = 0;
    // With `starts`, every changing operation it is asked for starts as the real service's would: the
    // operation's number goes up and the service is busy with it until `finish`.
    bool starts = false;

    void pump(Core& core, Instant now, ostrel_core::vault::write::Docs& docs,
              ostrel_core::effects::Effects& out) override {
        HostDouble::pump(core, now, docs, out);
        ++pumps;
    }

    // Ends an operation: its outcome (or problem) becomes the report, numbered one above the last.
    void finish(std::uint8_t op, std::variant<ostrel_core::git::Outcome, ostrel_core::git::Problem> result) {
        report = ostrel_core::git::Report{op, std::move(result), (report ? report->number : 0) + 1};
        told_op = op_seq;
        busy_with = ostrel_core::git::op::none;
    }
    // A merge stopped with these files in conflict; the merge head is `head`.
    void conflicted(std::string head, const std::vector<Path>& files) {
        repo().merge_head = std::move(head);
        std::vector<ostrel_core::git::Changes::Entry> entries = repo().changes.entries;
        for (const Path& file : files) entries.push_back({file, ostrel_core::git::Changes::conflicted});
        repo().changes = ostrel_core::git::Changes::of(std::move(entries));
    }

    ostrel_core::git::Repo& repo() { return std::get<ostrel_core::git::Repo>(now.kind); }

    std::uint64_t rev() const override { return 0; }
    const ostrel_core::git::State& state() const override { return now; }
    std::uint8_t doing() const override { return busy_with; }
    const ostrel_core::git::Log* log() const override { return held_log ? &*held_log : nullptr; }
    const ostrel_core::git::Diff* diff(const Path& path,
                                       const std::optional<std::string>& rev) const override {
        auto found = diffs.find({path, rev});
        return found == diffs.end() ? nullptr : &found->second;
    }
    const ostrel_core::git::Report* outcome() const override { return report ? &*report : nullptr; }
    // The progress `progress` reports.
    std::optional<ostrel_core::git::Progress> moving;
    std::optional<ostrel_core::git::Progress> progress() const override { return moving; }
    std::uint64_t op() const override { return op_seq; }
    std::optional<std::uint64_t> outcome_op() const override { return told_op; }
    bool read_since_outcome() const override { return read_since; }
    const ostrel_core::git::Suggestion* suggestion() const override { return offered ? &*offered : nullptr; }
    std::optional<std::string> remote_host_at(const Path& folder) override {
        log_.push_back(name_ + " remote_host_at " + folder.bytes());
        auto found = hosts_at.find(folder);
        return found == hosts_at.end() ? std::nullopt : std::optional(found->second);
    }

    void follow(Core& c, const Path& p) override { call(c, "follow " + p.bytes()); }
    void more(Core& c) override { call(c, "more"); }
    void compare(Core& c, const Path& p, const std::optional<std::string>& rev) override {
        call(c, "compare " + p.bytes() + " " + rev.value_or("-"));
    }
    void keep_diffs(const std::vector<ostrel_core::workspace::Tab>& tabs) override {
        log_.push_back(name_ + " keep_diffs " + std::to_string(tabs.size()));
    }
    void commit(Core& c, const std::string& message) override {
        call(c, "commit " + message);
        started(ostrel_core::git::op::commit);
    }
    void identify(Core& c, const std::string& n, const std::string& e) override {
        call(c, "identify " + n + " " + e);
    }
    void init(Core& c) override { call(c, "init"); }
    void set_remote(Core& c, const std::string& address) override { call(c, "set_remote " + address); }
    void merge(Core& c) override { call(c, "merge"); }
    void resolve(Core& c, const Path& p, bool keep_markers) override {
        call(c, "resolve " + p.bytes() + (keep_markers ? " markers" : ""));
        started(ostrel_core::git::op::resolve);
    }
    void abort_merge(Core& c) override {
        call(c, "abort_merge");
        started(ostrel_core::git::op::abort_merge);
    }
    void fetch(Core& c) override {
        call(c, "fetch");
        started(ostrel_core::git::op::fetch);
    }
    void push(Core& c) override {
        call(c, "push");
        started(ostrel_core::git::op::push);
    }
    void pull(Core& c) override {
        call(c, "pull");
        started(ostrel_core::git::op::pull);
    }
    void cancel(Core& c) override { call(c, "cancel"); }
    void suggest(Core& c, bool forced) override { call(c, forced ? "suggest forced" : "suggest"); }
    void unwanted() override { log_.push_back(name_ + " unwanted"); }
    void sign_in(Core& c, const std::string& host, const std::optional<Path>& vault, const std::string& user,
                 ostrel_core::secrets::Secret secret) override {
        call(c, "sign_in " + host + " " + (vault ? vault->bytes() : "-") + " " + user + " " +
                    std::string(secret.view()));
    }
    void sign_out(Core& c, const std::string& host, const std::optional<Path>& vault) override {
        call(c, "sign_out " + host + " " + (vault ? vault->bytes() : "-"));
    }
    std::optional<ostrel_core::git::Ticket> plan(Core& c, std::uint8_t op) override {
        call(c, "plan " + std::to_string(op));
        return plan_ticket;
    }
    void expecting(std::optional<ostrel_core::git::Expectation> e) override {
        log_.push_back(name_ + (e ? " expecting" : " expecting nothing"));
        expectations.push_back(std::move(e));
    }
    void remote_planned(Core& c, ostrel_core::git::Ticket t) override {
        call(c, "remote_planned " + std::to_string(t));
        started(ostrel_core::git::op::fetch);  // a remote operation: which one the plan knows
    }
    std::optional<ostrel_core::git::Ticket> read(Core& c, const ostrel_core::git::Query& q) override {
        static constexpr const char* kinds[] = {"status", "stand", "in_conflict", "prepare",
                                                "diff",   "log",   "show"};
        queries.push_back(q);
        call(c, std::string("read ") + kinds[q.kind.index()]);
        if (refuse_reads) return std::nullopt;
        for (const Script& script : scripts) {
            if (!(script.query == q)) continue;
            const ostrel_core::git::Ticket ticket = next_ticket_++;
            waiting_.emplace(ticket, Waiting{script.answer, pumps + script.after});
            return ticket;
        }
        return 9;
    }
    ostrel_core::git::ReadAnswer take_read(ostrel_core::git::Ticket ticket) override {
        if (ticket == 9) return {ostrel_core::git::ReadAnswer::Answer, "answer"};
        auto found = waiting_.find(ticket);
        if (found == waiting_.end()) {
            return {ostrel_core::git::ReadAnswer::Failure,
                    "Nothing was read: the vault was closed meanwhile, or git stopped working. Ask again."};
        }
        if (pumps < found->second.at) return {ostrel_core::git::ReadAnswer::NotYet, {}};
        ostrel_core::git::ReadAnswer answer = std::move(found->second.answer);
        waiting_.erase(found);
        return answer;
    }
    void drop_read(ostrel_core::git::Ticket t) override {
        log_.push_back(name_ + " drop_read " + std::to_string(t));
        waiting_.erase(t);
    }
    void quietly(ostrel_core::git::Ticket t) override {
        log_.push_back(name_ + " quietly " + std::to_string(t));
    }

  private:
    struct Waiting {
        ostrel_core::git::ReadAnswer answer;
        std::size_t at = 0;  // the pump from which it is there
    };
    std::map<ostrel_core::git::Ticket, Waiting> waiting_;
    ostrel_core::git::Ticket next_ticket_ = 100;

    void started(std::uint8_t op) {
        if (!starts) return;
        ++op_seq;
        busy_with = op;
    }
    void call(Core& c, const std::string& what) {
        log_.push_back(name_ + " " + what);
        if (during_call) during_call(c);
    }
};

using GitHostDouble = FakeGitHost;

}  // namespace ostrel_test
