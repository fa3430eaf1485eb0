// The git worker's requests (`Job`) and results (`Done`), and the flag that stops a run under way. Jobs
// and results carry the service's epoch, ticket, generation or sequence number where the service needs
// them to drop answers that came too late; the results keep the repository functions' own values, which
// the service turns into what the core is told.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_git/net/destination.hpp"
#include "ostrel_git/net/ended.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/log.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/settle.hpp"
#include "ostrel_git/suggest/describe.hpp"

namespace ostrel_git::work {

class Layer;

using ostrel_core::git::Expectation;
using ostrel_core::git::Problem;
using ostrel_core::git::Standing;
using ostrel_core::git::Ticket;
using ostrel_core::paths::Path;

// A git operation by its number, the same everywhere (jobs, results, the core's reports).
using Doing = std::uint8_t;
namespace doing {
inline constexpr Doing kCommit = 0;
inline constexpr Doing kIdentify = 1;
inline constexpr Doing kInit = 2;
inline constexpr Doing kSetRemote = 3;
inline constexpr Doing kMerge = 4;
inline constexpr Doing kResolve = 5;
inline constexpr Doing kAbort = 6;
inline constexpr Doing kFetch = 7;
inline constexpr Doing kPush = 8;
inline constexpr Doing kPull = 9;
inline constexpr Doing kKeep = 10;
inline constexpr Doing kForget = 11;
}  // namespace doing

// A flag shared by the main thread and one run: setting it asks the run (a remote operation, an agent's
// question) to stop. Copies share the flag.
class Cancel {
  public:
    Cancel() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void set() const { flag_->store(true); }
    bool is_set() const { return flag_->load(); }
    const std::atomic<bool>& flag() const { return *flag_; }

  private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// How a changing operation went when it did not fail: the values of the repository functions, and the
// three that have none of their own.
struct Identified {
    friend bool operator==(const Identified&, const Identified&) = default;
};
struct Initialized {
    friend bool operator==(const Initialized&, const Initialized&) = default;
};
struct RemoteSet {
    friend bool operator==(const RemoteSet&, const RemoteSet&) = default;
};
using Outcome = std::variant<repo::Committed, Identified, Initialized, RemoteSet, repo::UpToDate,
                             repo::Updated, repo::Merged, repo::Stopped, repo::Resolved, repo::Aborted,
                             net::Fetched, net::Pushed, net::NothingToPush, net::Rejected, net::Cancelled>;

struct Done;

// One request to the worker. The variant's index is the job's number.
struct Job {
    // 0: read the repository's state.
    struct State {
        Path root;
        std::uint64_t epoch = 0;
        Ticket ticket = 0;
    };
    // 1: walk the history of a file, page by page.
    struct Log {
        Path root;
        Path path;
        std::uint64_t gen = 0;
    };
    // 2: the walk of this generation goes on with its next page.
    struct More {
        std::uint64_t gen = 0;
    };
    // 3: a walk in progress ends.
    struct Stop {};
    // 4: a file's diff; without a commit, its uncommitted changes.
    struct Diff {
        Path root;
        Path path;
        std::optional<std::string> commit;
        Ticket ticket = 0;
    };
    // 5: describe the changes for a commit message; `fingerprint` is the last description's, used when
    // `reuse` is set.
    struct Suggest {
        bool reuse = false;
        std::uint64_t fingerprint = 0;
        Path root;
        Path inside;
        std::vector<ostrel_core::git::Changes::Entry> files;
        std::optional<std::string> head;
        std::uint64_t epoch = 0;
        std::uint64_t seq = 0;
    };
    // 6: an agent's read-only question; `limit` bounds the answer in bytes.
    struct Query {
        ostrel_core::git::Query query;
        Path root;
        Cancel cancel;
        Ticket ticket = 0;
        std::optional<std::size_t> limit;
    };
    // 7: the plan of a fetch, push or pull.
    struct Plan {
        Path root;
        Ticket ticket = 0;
        Doing op = doing::kFetch;
    };
    // 8 to 14: the changing operations; an absent expectation checks nothing. `time` is seconds since 1970,
    // taken when the user asked.
    struct Commit {
        Path root;
        std::string message;
        std::optional<Expectation> expect;
        std::uint64_t epoch = 0;
        std::int64_t time = 0;
    };
    struct Merge {
        Path root;
        std::optional<repo::Pulled> pulled;
        std::optional<Expectation> expect;
        std::uint64_t epoch = 0;
        std::int64_t time = 0;
    };
    struct Resolve {
        Path root;
        Path path;
        std::optional<Expectation> expect;
        std::uint64_t epoch = 0;
        bool keep = false;
    };
    struct Abort {
        Path root;
        std::optional<Expectation> expect;
        std::uint64_t epoch = 0;
    };
    struct Identify {
        Path root;
        std::string name;
        std::string email;
        std::uint64_t epoch = 0;
    };
    struct Init {
        Path root;
        std::uint64_t epoch = 0;
    };
    struct SetRemote {
        Path root;
        std::string address;
        std::uint64_t epoch = 0;
    };

    std::variant<State, Log, More, Stop, Diff, Suggest, Query, Plan, Commit, Merge, Resolve, Abort, Identify,
                 Init, SetRemote>
        kind;

    // Runs the job against the repository functions of `layer` (the real ones by default). `Log`, `More`
    // and `Stop` are the worker's own and give no result. Never fails as a job: a repository's failure is
    // the Problem inside the result.
    std::optional<Done> run(Layer& layer) const;
    std::optional<Done> run() const;

    // Whether the new job `fresh` makes the queued job `queued` superfluous: only readings that a newer one
    // repeats; changing operations, plans and questions are never replaced.
    static bool replaces(const Job& fresh, const Job& queued);
};

// One result, sent to the main thread.
struct Done {
    // 0: the reading of the repository.
    struct State {
        repo::Read read;
        std::uint64_t epoch = 0;
        Ticket ticket = 0;
    };
    // 1: a page of a history; `first` on the first page of its walk.
    struct Page {
        repo::Page page;
        std::uint64_t gen = 0;
        bool first = false;
    };
    // 2: a changing operation ended. `name`, `email` and `again` are set only after a commit or merge that
    // failed with `NoIdentity` (what git would use now, and the standing read before the job, with the
    // merge's source for a merge), and for `Identify` (the name and address it was given).
    struct Finished {
        std::string name;
        std::string email;
        std::optional<std::pair<Standing, std::optional<repo::Pulled>>> again;
        std::variant<Outcome, Problem> result;
        std::uint64_t epoch = 0;
        Doing op = doing::kCommit;
    };
    // 3: the fetch of a pull is done; the service merges it.
    struct Pulled {
        repo::Pulled pulled;
        std::uint64_t epoch = 0;
    };
    // 4: a sign-in kept or forgotten. `error` says why the password store failed; `in_settings` that a
    // store this system does not have was passed over, so the service keeps the sign-in in the settings.
    struct Secret {
        std::string site;
        ostrel_core::secrets::Secret secret;
        std::optional<std::string> vault;
        std::optional<std::string> error;
        std::uint64_t epoch = 0;
        Doing op = doing::kKeep;
        bool in_settings = false;
    };
    // 5: where a remote run went (none when it ended before its checks); sent before its result.
    struct Report {
        std::optional<net::Destination> destination;
        std::uint64_t epoch = 0;
    };
    // 6: the description for a commit message.
    struct Described {
        std::expected<suggest::Described, Problem> result;
        std::uint64_t epoch = 0;
        std::uint64_t seq = 0;
    };
    // 7: the answer to an agent's question (the answer, or the failure told as the tool's error).
    struct Answer {
        ostrel_core::git::ReadAnswer result;
        Ticket ticket = 0;
    };
    // 8: a plan: what the confirmed run must still find and the text the user confirms.
    struct Planned {
        std::expected<std::pair<net::Expect, std::string>, Problem> result;
        Ticket ticket = 0;
        Doing op = doing::kFetch;
    };
    // 9: the progress of a remote run.
    struct Progress {
        ostrel_core::git::Progress progress;
        std::uint64_t epoch = 0;
    };
    // 10: a file's diff.
    struct Diff {
        std::expected<ostrel_core::git::FileDiff, Problem> result;
        Ticket ticket = 0;
    };

    std::variant<State, Page, Finished, Pulled, Secret, Report, Described, Answer, Planned, Progress, Diff>
        kind;
};

}  // namespace ostrel_git::work
