#include "ostrel_git/work/worker.hpp"

#include <pthread.h>

#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_git/repo/address.hpp"

namespace ostrel_git::work {

namespace {

using ostrel_core::errors::Error;
using ostrel_core::errors::Status;

constexpr std::string_view kGitStopped = "Git stopped working unexpectedly.";

// Linux keeps 15 bytes of a thread's name; a name that cannot be set is no reason to fail the thread.
void name_thread(std::string_view name) {
    std::string kept(name.substr(0, 15));
    pthread_setname_np(pthread_self(), kept.c_str());
}

// Starts `body` on a detached thread; the operating system's error when no thread can be started (the
// body, and all it holds, is dropped then).
template <class Body>
Status detached(Body body) {
    try {
        std::thread(std::move(body)).detach();
        return {};
    } catch (const std::system_error& e) {
        return std::unexpected(Error::os(e.code().value()));
    }
}

bool is_walk_end(const Job& job) {
    return std::holds_alternative<Job::Log>(job.kind) || std::holds_alternative<Job::Stop>(job.kind);
}

// Takes every job already waiting on the channel; a closed channel sets `stop`.
void take_waiting(Inbox& inbox) {
    while (true) {
        auto taken = inbox.jobs.try_receive();
        if (!taken.value) {
            if (taken.closed) inbox.stop = true;
            return;
        }
        queue(inbox, std::move(*taken.value));
    }
}

// What a fetch or push ended with, as a result of the remote thread.
std::variant<Outcome, Problem> result_of(net::Ended ended) {
    return std::visit(
        [](auto& end) -> std::variant<Outcome, Problem> {
            if constexpr (std::is_same_v<std::decay_t<decltype(end)>, Problem>)
                return std::move(end);
            else
                return Outcome(std::move(end));
        },
        ended);
}

}  // namespace

Teller::Teller(Sender<Done> sender, Wake wake) : sender(std::move(sender)), wake(std::move(wake)) {}

Teller::~Teller() {
    sender.reset();
    if (abnormal && wake) wake();
}

bool Teller::tell(Done done) {
    if (!sender || !sender->send(std::move(done))) return false;
    wake();
    return true;
}

bool Inbox::send(std::optional<Done> done) {
    if (!done) return true;
    if (teller.tell(std::move(*done))) return true;
    stop = true;
    return false;
}

void queue(Inbox& inbox, Job job) {
    std::erase_if(inbox.queue, [&](const Job& queued) { return Job::replaces(job, queued); });
    inbox.queue.push_back(std::move(job));
}

bool Inbox::between(std::uint64_t walked, bool after_page) {
    bool want = !after_page;
    while (true) {
        take_waiting(*this);
        if (stop) return false;
        while (!queue.empty()) {
            Job& front = queue.front();
            if (const auto* more = std::get_if<Job::More>(&front.kind)) {
                if (more->gen == walked) want = true;
                queue.pop_front();
                continue;
            }
            if (is_walk_end(front)) return false;
            Job job = std::move(front);
            queue.pop_front();
            if (!send(job.run(*layer)) || stop) return false;
        }
        if (want) return true;
        auto job = jobs.receive();
        if (!job) {
            stop = true;
            return false;
        }
        work::queue(*this, std::move(*job));
    }
}

bool Inbox::walk(repo::Step step) {
    if (auto* page = std::get_if<repo::Page>(&step.kind)) {
        bool more = page->more;
        Done done{Done::Page{std::move(*page), gen, first}};
        first = false;
        if (!send(std::move(done))) return false;
        return more && !stop && between(gen, true);
    }
    if (std::holds_alternative<repo::Step::Pause>(step.kind)) return between(gen, false);
    return false;
}

void serve(Inbox& inbox) {
    while (true) {
        if (inbox.queue.empty()) {
            auto job = inbox.jobs.receive();
            if (!job) return;
            inbox.queue.push_back(std::move(*job));
        }
        take_waiting(inbox);
        if (inbox.queue.empty() || inbox.stop) return;
        Job job = std::move(inbox.queue.front());
        inbox.queue.pop_front();
        if (const auto* log = std::get_if<Job::Log>(&job.kind)) {
            inbox.gen = log->gen;
            inbox.first = true;
            inbox.layer->log(log->root, log->path,
                             [&inbox](repo::Step step) { return inbox.walk(std::move(step)); });
            if (inbox.stop) return;
            continue;
        }
        if (!inbox.send(job.run(*inbox.layer)) || inbox.stop) return;
    }
}

End::End(Sender<Done> side, Wake wake, std::uint64_t epoch, Doing op)
    : side(std::move(side)), wake(std::move(wake)), epoch(epoch), op(op) {}

bool End::send(Done done) {
    sent = true;
    if (!side.send(std::move(done))) return false;
    wake();
    return true;
}

End::~End() {
    if (sent) return;
    try {
        Problem problem{Problem::Message{std::string(ostrel_core::i18n::tr(kGitStopped))}};
        send(Done{Done::Finished{{}, {}, std::nullopt, std::move(problem), epoch, op}});
    } catch (...) {
        // Nothing more can be told: the service learns of the thread no other way.
    }
}

void run_remote(End& end, Layer& layer, Doing op, const Path& root, const Cancel& cancel, net::Signs signs) {
    auto report = [&end](const ostrel_core::git::Progress& progress) {
        if (end.side.send(Done{Done::Progress{progress, end.epoch}})) end.wake();
    };
    net::Wire wire(root, cancel.flag(), net::steady(), report, std::move(signs), false);
    std::optional<Done> result;
    auto finished = [&](std::variant<Outcome, Problem> told) {
        return Done{Done::Finished{{}, {}, std::nullopt, std::move(told), end.epoch, op}};
    };
    if (op == doing::kPull) {
        auto pulled = layer.pull(root, wire);
        if (auto* merge = std::get_if<repo::Pulled>(&pulled))
            result = Done{Done::Pulled{std::move(*merge), end.epoch}};
        else if (std::holds_alternative<net::Cancelled>(pulled))
            result = finished(Outcome(net::Cancelled{}));
        else
            result = finished(std::move(std::get<Problem>(pulled)));
    } else {
        result = finished(result_of(op == doing::kPush ? layer.push(root, wire) : layer.fetch(root, wire)));
    }
    end.side.send(Done{Done::Report{wire.signs.destination, end.epoch}});
    end.send(std::move(*result));
}

void run_secret(End& end, Doing op, const std::string& site, const std::optional<std::string>& vault,
                ostrel_core::secrets::Secret& secret, ostrel_core::secrets::Store& store) {
    auto account = repo::account_for(site, vault ? std::optional<Path>(Path(*vault)) : std::nullopt);
    std::optional<std::string> error;
    bool in_settings = false;
    if (op == doing::kForget) {
        // Without any password store the sign-in was only ever kept in the settings.
        auto forgotten = ostrel_core::secrets::forget(store, account);
        if (!forgotten) {
            if (forgotten.error().kind() == ostrel_core::errors::ErrorKind::Unavailable)
                in_settings = true;
            else
                error = forgotten.error().text();
        }
    } else {
        auto saved = ostrel_core::secrets::save(store, account, secret.view(), true);
        if (saved)
            in_settings = *saved;
        else
            error = saved.error().text();
    }
    end.send(
        Done{Done::Secret{site, std::move(secret), vault, std::move(error), end.epoch, op, in_settings}});
}

ostrel_core::errors::Result<Worker> Worker::start(Wake wake, std::shared_ptr<Layer> layer) {
    if (!layer) layer = real_layer();
    auto jobs = channel<Job>();
    auto done = channel<Done>();
    Inbox inbox{Teller(std::move(done.first), wake), {}, std::move(jobs.second), false, layer};
    auto started = detached([inbox = std::move(inbox)]() mutable {
        name_thread("ostrel-git");
        try {
            serve(inbox);
        } catch (...) {
            inbox.teller.abnormal = true;
        }
    });
    if (!started) return std::unexpected(started.error());
    return Worker{std::move(jobs.first), std::move(done.second), channel<Done>(), std::move(wake),
                  std::move(layer)};
}

Status Worker::remote(Doing op, Path root, std::uint64_t epoch, Cancel cancel, net::Signs signs) const {
    return detached([side = side.first, wake = wake, layer = layer, op, root = std::move(root), epoch,
                     cancel = std::move(cancel), signs = std::move(signs)]() mutable {
        name_thread("ostrel-git-remote");
        End end(std::move(side), std::move(wake), epoch, op);
        try {
            run_remote(end, *layer, op, root, cancel, std::move(signs));
        } catch (...) {
            // The guard tells the service.
        }
    });
}

Status Worker::keep(Doing op, std::string site, std::optional<std::string> vault,
                    ostrel_core::secrets::Secret secret, std::uint64_t epoch,
                    ostrel_core::secrets::Store& store) const {
    return detached([side = side.first, wake = wake, op, site = std::move(site), vault = std::move(vault),
                     secret = std::move(secret), epoch, &store]() mutable {
        name_thread("ostrel-git-secret");
        End end(std::move(side), std::move(wake), epoch, op);
        try {
            run_secret(end, op, site, vault, secret, store);
        } catch (...) {
            // The guard tells the service.
        }
        secret.wipe();
    });
}

}  // namespace ostrel_git::work
