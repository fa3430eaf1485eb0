// A git service for tests of the core: it holds a state, an operation under way, a history, diffs and a
// report that the test sets, and writes every call it gets into the shared log ("git commit fix typo",
// "git sign_in example.org - user secret", ...), so a test sees what the core handed over and in which
// order.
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
    std::optional<ostrel_core::git::Suggestion> offered;
    std::map<Path, std::string> hosts_at;
    // What the last `expecting` set, and every expectation in order.
    std::vector<std::optional<ostrel_core::git::Expectation>> expectations;
    // Every question `read` was asked, in order.
    std::vector<ostrel_core::git::Query> queries;
    // Called with the core during each operation that receives it.
    std::function<void(Core&)> during_call;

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
    std::optional<ostrel_core::git::Progress> progress() const override { return std::nullopt; }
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
    void commit(Core& c, const std::string& message) override { call(c, "commit " + message); }
    void identify(Core& c, const std::string& n, const std::string& e) override {
        call(c, "identify " + n + " " + e);
    }
    void init(Core& c) override { call(c, "init"); }
    void set_remote(Core& c, const std::string& address) override { call(c, "set_remote " + address); }
    void merge(Core& c) override { call(c, "merge"); }
    void resolve(Core& c, const Path& p, bool keep_markers) override {
        call(c, "resolve " + p.bytes() + (keep_markers ? " markers" : ""));
    }
    void abort_merge(Core& c) override { call(c, "abort_merge"); }
    void fetch(Core& c) override { call(c, "fetch"); }
    void push(Core& c) override { call(c, "push"); }
    void pull(Core& c) override { call(c, "pull"); }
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
        return 7;
    }
    void expecting(std::optional<ostrel_core::git::Expectation> e) override {
        log_.push_back(name_ + (e ? " expecting" : " expecting nothing"));
        expectations.push_back(std::move(e));
    }
    void remote_planned(Core& c, ostrel_core::git::Ticket t) override {
        call(c, "remote_planned " + std::to_string(t));
    }
    std::optional<ostrel_core::git::Ticket> read(Core& c, const ostrel_core::git::Query& q) override {
        static constexpr const char* kinds[] = {"status", "stand", "in_conflict", "prepare",
                                                "diff",   "log",   "show"};
        queries.push_back(q);
        call(c, std::string("read ") + kinds[q.kind.index()]);
        return 9;
    }
    ostrel_core::git::ReadAnswer take_read(ostrel_core::git::Ticket) override {
        return {ostrel_core::git::ReadAnswer::Answer, "answer"};
    }
    void drop_read(ostrel_core::git::Ticket t) override {
        log_.push_back(name_ + " drop_read " + std::to_string(t));
    }
    void quietly(ostrel_core::git::Ticket t) override {
        log_.push_back(name_ + " quietly " + std::to_string(t));
    }

  private:
    void call(Core& c, const std::string& what) {
        log_.push_back(name_ + " " + what);
        if (during_call) during_call(c);
    }
};

using GitHostDouble = FakeGitHost;

}  // namespace ostrel_test
