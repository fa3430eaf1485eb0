// The git threads: the worker "ostrel-git", which runs the service's jobs one at a time in arrival order,
// drops those a newer job makes superfluous and pauses a history walk to serve the others; one
// "ostrel-git-remote" thread per fetch, pull or push; one "ostrel-git-secret" thread per sign-in kept or
// forgotten. Every result goes over a channel to the main thread, which the wake function then wakes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_core/secrets/store.hpp"
#include "ostrel_git/net/wire.hpp"
#include "ostrel_git/repo/log.hpp"
#include "ostrel_git/work/channel.hpp"
#include "ostrel_git/work/job.hpp"
#include "ostrel_git/work/layer.hpp"

namespace ostrel_git::work {

// Wakes the main thread's event loop; safe to call from any thread.
using Wake = std::function<void()>;

// The service's handle on the git threads. Dropping it closes the job channel, which ends the worker
// thread once it is idle.
struct Worker {
    Sender<Job> jobs;
    Receiver<Done> done;
    // The remote and secret threads' results: each thread gets a copy of the sending end.
    std::pair<Sender<Done>, Receiver<Done>> side;
    Wake wake;
    // The repository functions every thread of this worker calls.
    std::shared_ptr<Layer> layer;

    // Starts the worker thread ("ostrel-git", detached); the operating system's error when it cannot.
    // Without a layer the real one is used.
    static ostrel_core::errors::Result<Worker> start(Wake wake, std::shared_ptr<Layer> layer = nullptr);

    // Starts a detached "ostrel-git-remote" thread that runs `op` (7 fetch, 8 push, 9 pull) on the vault at
    // `root` and sends its progress, its destination and its result over the side channel.
    [[nodiscard]] ostrel_core::errors::Status remote(Doing op, Path root, std::uint64_t epoch, Cancel cancel,
                                                     net::Signs signs) const;

    // Starts a detached "ostrel-git-secret" thread that keeps (10) or forgets (11) the sign-in for `site`
    // (and the vault, when it has a sign-in of its own) in `store`, which must outlive the thread's result.
    // Every copy of the secret is wiped, whatever happens.
    [[nodiscard]] ostrel_core::errors::Status keep(Doing op, std::string site,
                                                   std::optional<std::string> vault,
                                                   ostrel_core::secrets::Secret secret, std::uint64_t epoch,
                                                   ostrel_core::secrets::Store& store) const;
};

// The sending end of the worker's results and the wake function. Dropped, it lets the sender go first
// (closing the channel) and then, when its thread ended abnormally, wakes the main thread so that it sees
// the closed channel at once.
struct Teller {
    std::optional<Sender<Done>> sender;
    Wake wake;
    bool abnormal = false;

    // Sends `done` and wakes the main thread; false when the result could not be sent (it is dropped).
    bool tell(Done done);

    Teller(Sender<Done> sender, Wake wake);
    Teller(Teller&&) = default;
    Teller& operator=(Teller&&) = delete;
    ~Teller();
};

// The worker thread's own state.
struct Inbox {
    Teller teller;
    // The jobs waiting to run, oldest first.
    std::deque<Job> queue;
    Receiver<Job> jobs;
    // The thread is to end: the job channel was closed or a result could not be sent.
    bool stop = false;
    std::shared_ptr<Layer> layer;
    // The walk under way: its generation, and whether its next page is its first.
    std::uint64_t gen = 0;
    bool first = true;

    // Between pages and at pause points of the walk of generation `gen`: serves the queued jobs that are
    // no walk's, and answers whether the walk goes on. `after_page`: a page was just sent, so the walk
    // waits for a `More` of its generation.
    bool between(std::uint64_t gen, bool after_page);
    // The callback a walk hands to repo::log.
    bool walk(repo::Step step);
    // Sends a job's result; false (and `stop` set) when it could not be sent.
    bool send(std::optional<Done> done);
};

// Drops from the inbox's queue every job `job` replaces, then appends it.
void queue(Inbox& inbox, Job job);

// The worker thread's loop, run until the job channel closes or a result cannot be sent.
void serve(Inbox& inbox);

// The guard of a remote or secret thread: dropped without its result sent, it sends `Finished` with
// "Git stopped working unexpectedly." for its operation, so that the service never waits for an operation
// whose thread is gone.
struct End {
    Sender<Done> side;
    Wake wake;
    std::uint64_t epoch = 0;
    Doing op = 0;
    bool sent = false;

    // Sends the thread's result (marking it sent) and wakes the main thread when it went.
    bool send(Done done);

    End(Sender<Done> side, Wake wake, std::uint64_t epoch, Doing op);
    End(const End&) = delete;
    End& operator=(const End&) = delete;
    ~End();
};

// The thread bodies, for the threads above (and for tests that run one on a thread of their own).
void run_remote(End& end, Layer& layer, Doing op, const Path& root, const Cancel& cancel, net::Signs signs);
void run_secret(End& end, Doing op, const std::string& site, const std::optional<std::string>& vault,
                ostrel_core::secrets::Secret& secret, ostrel_core::secrets::Store& store);

}  // namespace ostrel_git::work
