// A repository layer for the git worker's tests: it answers from values set before the worker starts,
// writes down every call, holds a reading of the folder "slow" until released, throws for the folder
// "throw", and walks a history of pages made up here.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel_git/work/job.hpp"
#include "ostrel_git/work/layer.hpp"

namespace ostrel_git_test {

namespace work = ostrel_git::work;
using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// Lets a test drive the git worker without a repository and compare what happened as text. Each
// override of the layer notes its call in one list, in the order the calls come, and then gives
// back a value the test set or a fixed one; told turns the worker's results into lines. The
// answers are read without a lock, so they must be set before the worker runs, while the call list
// and the flags that hold and release a slow reading share one mutex.
inline Problem message_problem(std::string text) {
    return Problem{Problem::Message{std::move(text)}};
}

// The notes hold the arguments that matter to a test, with "-" for most absent optional ones; the
// vault is written down by state alone.
class WorkLayer : public work::Layer {
  public:
    // The answers (set before any thread calls).
    std::expected<ostrel_core::git::Standing, Problem> standing_is =
        ostrel_core::git::Standing{"main", "h1", {}};
    // Empty means the check passes; a Problem set here is handed back by every call of stands, and
    // expected_is does the same for expected.
    std::optional<Problem> stands_is;
    std::optional<Problem> expected_is;
    std::pair<std::string, std::string> who_is{"Ann", "ann@example.org"};
    std::expected<ostrel_git::repo::Committed, Problem> commit_is =
        ostrel_git::repo::Committed{"c0ffee", "c0f", {}};
    std::optional<ostrel_git::repo::Pulled> merging_is;
    std::expected<ostrel_git::repo::MergeEnd, Problem> merge_is =
        ostrel_git::repo::MergeEnd{ostrel_git::repo::UpToDate{}};
    // Shared by identify, init and set_remote: a Problem set here makes all three fail.
    std::optional<Problem> setup_is;
    // Pages of the made-up history of generation `gen`: how many, and how many pause points before each.
    std::size_t pages = 3;
    // With 3 pages and 2 pauses a full walk makes 9 callbacks: pause, pause, page, three times
    // over.
    std::size_t pauses = 0;
    // Runs on the worker thread at every pause point of a walk, before the worker is asked (its number).
    std::function<void(std::size_t)> at_pause;
    // A fetch or push, and a pull: what the run does with its wire and gives back.
    std::function<ostrel_git::net::Ended(ostrel_git::net::Wire&)> run_is;
    // Neither this nor run_is has a default: a test whose job pulls, fetches or pushes must set
    // the one it needs, since calling an empty std::function throws std::bad_function_call.
    std::function<std::variant<ostrel_git::repo::Pulled, ostrel_git::net::Cancelled, Problem>(
        ostrel_git::net::Wire&)>
        pull_is;

    // A copy taken under the lock, so a test can look at it while the worker goes on adding calls.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The flag stays set, so later readings of "slow" pass straight through, and so does the first
    // one if this is called before it.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        gate_.notify_all();
    }
    // Waits until the worker is held in a reading of "slow".
    void wait_held() {
        std::unique_lock lock(mutex_);
        // held_ is never cleared: once a reading has been held, this returns at once, even after
        // the release.
        gate_.wait(lock, [&] { return held_; });
    }

    ostrel_git::repo::Read state(const Path& vault) override {
        // Noted before the throw and the hold, so a reading that fails or hangs is still in the
        // list.
        note("state " + vault.bytes());
        if (vault == Path("throw")) throw std::runtime_error("a reading that throws");
        if (vault == Path("slow")) {
            std::unique_lock lock(mutex_);
            held_ = true;
            // Wakes wait_held, which waits on the same condition variable. The wait below lets go
            // of the mutex, so release and calls can take it meanwhile.
            gate_.notify_all();
            gate_.wait(lock, [&] { return released_; });
        }
        return {};
    }
    std::expected<ostrel_core::git::FileDiff, Problem> diff(
        const Path&, const Path& file, const std::optional<std::string>& commit) override {
        note("diff " + file.bytes() + " " + commit.value_or("-"));
        return ostrel_core::git::FileDiff{};
    }
    void log(const Path&, const std::optional<Path>& file,
             const std::function<bool(ostrel_git::repo::Step)>& callback) override {
        const std::string name = file ? file->bytes() : "";
        note("log " + name);
        for (std::size_t page = 0; page < pages; ++page) {
            for (std::size_t pause = 0; pause < pauses; ++pause) {
                // The number starts again at 0 for each page, so an action meant for one page has
                // to count for itself.
                if (at_pause) at_pause(pause);
                if (!callback({ostrel_git::repo::Step::Pause{}})) return stopped(name, callback);
            }
            ostrel_git::repo::Page made;
            // One commit a page, marked with the file and page number: the second page of a.md has
            // "a.md#1", and that of the whole history "#1".
            made.commits.push_back(
                ostrel_core::git::Commit{name + "#" + std::to_string(page), "", "", "", 0});
            // With 3 pages this is true for pages 0 and 1 and false for page 2.
            made.more = page + 1 < pages;
            // The callback is asked first, so the last page is delivered too; a refusal of that
            // page does not count as a stop, as nothing is left to walk.
            if (!callback({std::move(made)}) && page + 1 < pages) return stopped(name, callback);
        }
        // "walked" marks a walk that reached its end, "ended" one that was stopped. With no pages
        // the walk comes here without a single callback.
        note("walked " + name);
    }
    ostrel_git::suggest::Described describe(const Path&, const Path& inside,
                                            std::span<const ostrel_core::git::Changes::Entry> files,
                                            const std::optional<std::string>& extra,
                                            std::optional<std::uint64_t> last) override {
        note("describe " + inside.bytes() + " " + std::to_string(files.size()) + " " + extra.value_or("-") +
             " " + (last ? std::to_string(*last) : "-"));
        return {"text", 7};
    }
    ostrel_core::git::ReadAnswer answer(const Path&, const ostrel_core::git::Query&, std::size_t limit,
                                        const std::atomic<bool>& cancel) override {
        // The flag is read once, on entry: the note shows whether the query was already cancelled
        // when it got here.
        note("answer " + std::to_string(limit) + (cancel.load() ? " cancelled" : ""));
        return {ostrel_core::git::ReadAnswer::Answer, "answered"};
    }
    std::expected<std::pair<ostrel_git::net::Expect, std::string>, Problem> plan(const Path&,
                                                                                 std::uint8_t op) override {
        note("plan " + std::to_string(op));
        return std::pair{ostrel_git::net::Expect{}, std::string("the plan")};
    }
    std::expected<ostrel_core::git::Standing, Problem> standing(const Path&) override {
        note("standing");
        return standing_is;
    }
    std::optional<Problem> stands(const Path&, const std::optional<ostrel_core::git::Standing>& s) override {
        // "-" stands both for no standing and for a standing without a head.
        note("stands " + (s && s->head ? *s->head : "-"));
        return stands_is;
    }
    std::optional<Problem> expected(const Path&, const std::optional<ostrel_core::git::Expectation>& e,
                                    const Path& file) override {
        note("expected " + file.bytes() + (e ? " agent=" + std::to_string(e->agent) : " -"));
        return expected_is;
    }
    std::pair<std::string, std::string> who(const Path&) override {
        note("who");
        return who_is;
    }
    std::expected<ostrel_git::repo::Committed, Problem> commit(const Path&, std::string_view message,
                                                               std::int64_t time) override {
        note("commit " + std::string(message) + " " + std::to_string(time));
        return commit_is;
    }
    std::optional<ostrel_git::repo::Pulled> merging(const Path&) override {
        note("merging");
        return merging_is;
    }
    std::expected<ostrel_git::repo::MergeEnd, Problem> merge(
        const Path&, std::int64_t time, const std::optional<ostrel_git::repo::Pulled>& p) override {
        note("merge " + std::to_string(time) + " " + (p ? p->upstream_id : "-"));
        return merge_is;
    }
    std::expected<ostrel_git::repo::Resolved, Problem> resolve(const Path&, const Path& file,
                                                               bool keep) override {
        note("resolve " + file.bytes() + (keep ? " keep" : ""));
        // Succeeds whatever keep is; the choice shows only in the note.
        return ostrel_git::repo::Resolved{file};
    }
    std::expected<ostrel_git::repo::Aborted, Problem> abort(const Path&) override {
        note("abort");
        return ostrel_git::repo::Aborted{};
    }
    std::optional<Problem> identify(const Path&, std::string_view name, std::string_view email) override {
        note("identify " + std::string(name) + " " + std::string(email));
        return setup_is;
    }
    std::optional<Problem> init(const Path&) override {
        note("init");
        return setup_is;
    }
    std::optional<Problem> set_remote(const Path&, std::string_view address) override {
        note("set_remote " + std::string(address));
        return setup_is;
    }
    ostrel_git::net::Ended fetch(const Path&, ostrel_git::net::Wire& wire) override {
        // Noted before the run and with the mutex free again, so a test sees the call while run_is
        // is still busy, and run_is may itself use calls.
        note("fetch");
        return run_is(wire);
    }
    ostrel_git::net::Ended push(const Path&, ostrel_git::net::Wire& wire) override {
        note("push");
        return run_is(wire);
    }
    std::variant<ostrel_git::repo::Pulled, ostrel_git::net::Cancelled, Problem> pull(
        const Path&, ostrel_git::net::Wire& wire) override {
        note("pull");
        return pull_is(wire);
    }

  private:
    // Takes the mutex itself, which is not recursive: a caller must not hold it, and so state
    // notes its call before it locks.
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void stopped(const std::string& name, const std::function<bool(ostrel_git::repo::Step)>& callback) {
        // After a refusal the callback gets this one further step, and its answer is ignored.
        callback({ostrel_git::repo::Step::Stopped{}});
        note("ended " + name);
    }

    mutable std::mutex mutex_;
    std::condition_variable gate_;
    bool held_ = false;
    bool released_ = false;
    std::vector<std::string> calls_;
};

// A result in a line, for comparing sequences of results.
inline std::string told(const work::Done& done) {
    using D = work::Done;
    // Indexed by the position of the alternative in work::Outcome, so index 4 prints "UpToDate";
    // the names must follow that variant's order and number.
    static const char* const outcomes[] = {"Committed",     "Identified", "Initialized", "RemoteSet",
                                           "UpToDate",      "Updated",    "Merged",      "Stopped",
                                           "Resolved",      "Aborted",    "Fetched",     "Pushed",
                                           "NothingToPush", "Rejected",   "Cancelled"};
    // A message is put in quotes to keep it apart from the names of outcomes; any kind but Message
    // and NoIdentity prints as "SignIn".
    auto problem = [](const Problem& p) {
        const auto* m = std::get_if<Problem::Message>(&p.kind);
        return m ? "\"" + m->text + "\""
                 : std::string(std::holds_alternative<Problem::NoIdentity>(p.kind) ? "NoIdentity" : "SignIn");
    };
    if (const auto* d = std::get_if<D::State>(&done.kind)) return "state " + std::to_string(d->ticket);
    if (const auto* d = std::get_if<D::Page>(&done.kind)) {
        // Generation 2 with the commits x and y gives "page 2 x y", and " first" after it when the
        // page is marked so.
        std::string line = "page " + std::to_string(d->gen);
        for (const auto& c : d->page.commits) line += " " + c.id;
        return line + (d->first ? " first" : "");
    }
    if (const auto* d = std::get_if<D::Finished>(&done.kind)) {
        std::string line = "finished " + std::to_string(d->op) + " ";
        if (const auto* o = std::get_if<work::Outcome>(&d->result))
            line += outcomes[o->index()];
        else
            line += problem(std::get<Problem>(d->result));
        if (!d->name.empty() || !d->email.empty()) line += " who=" + d->name + "/" + d->email;
        // A standing with head h1 and a pull of upstream u2 give " again=h1+u2"; without the pull
        // " again=h1", and without a head "-" in its place.
        if (d->again) {
            line += " again=" + d->again->first.head.value_or("-");
            if (d->again->second) line += "+" + d->again->second->upstream_id;
        }
        return line;
    }
    if (const auto* d = std::get_if<D::Pulled>(&done.kind)) return "pulled " + d->pulled.upstream_id;
    if (const auto* d = std::get_if<D::Secret>(&done.kind))
        return "secret " + std::to_string(d->op) + " " + d->site + " " + d->vault.value_or("-") + " " +
               std::string(d->secret.view()) + " " + d->error.value_or("-") +
               (d->in_settings ? " in settings" : "");
    if (const auto* d = std::get_if<D::Report>(&done.kind))
        return "report " + (d->destination ? d->destination->shown : std::string("-"));
    if (const auto* d = std::get_if<D::Described>(&done.kind)) return "described " + std::to_string(d->seq);
    if (const auto* d = std::get_if<D::Answer>(&done.kind))
        return "answer " + std::to_string(d->ticket) + " " + d->result.text;
    if (const auto* d = std::get_if<D::Planned>(&done.kind))
        return "planned " + std::to_string(d->ticket) + " " + std::to_string(d->op);
    if (const auto* d = std::get_if<D::Progress>(&done.kind))
        return "progress " + std::to_string(d->progress.done) + "/" + std::to_string(d->progress.total);
    // The last kind left: std::get throws std::bad_variant_access for a result no branch above
    // handles, so a new kind needs its own branch.
    return "diff " + std::to_string(std::get<D::Diff>(done.kind).ticket);
}

}  // namespace ostrel_git_test
