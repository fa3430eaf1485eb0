#include "ostrel_core/sys/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel_core::sys {

namespace {

std::atomic<int> refusals{0};

// What the calling thread and its helpers share. A helper that starts late finds every index taken and
// leaves without touching the caller's `work`.
struct Shared {
    explicit Shared(std::size_t n, const std::function<void(std::size_t)>& w) : count(n), work(&w) {}
    const std::size_t count;
    const std::function<void(std::size_t)>* work;
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::exception_ptr failure;

    void run() {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            std::exception_ptr thrown;
            try {
                (*work)(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            if (!thrown) continue;
            std::lock_guard hold(lock);
            if (!failure) failure = thrown;
        }
    }
};

}  // namespace

unsigned cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool start_detached(std::function<void()> body) {
    if (refusals.load() > 0) return false;
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::exception&) {
        return false;  // EAGAIN (no thread to be had now) or no memory for one
    }
}

void for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    // Helpers are joined, not left to end on their own: a process that forks right after this call (a
    // script run, a test's crash child) must find no helper still ending while it holds a lock of the
    // allocator, or the child would wait on that lock forever.
    auto shared = std::make_shared<Shared>(count, work);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads && refusals.load() == 0; ++t) {
        try {
            helpers.emplace_back([shared] { shared->run(); });
        } catch (const std::exception&) {
            break;  // EAGAIN or no memory: the ones running share the rest
        }
    }
    shared->run();
    for (std::thread& helper : helpers) helper.join();
    if (shared->failure) std::rethrow_exception(shared->failure);
}

NoThreads::NoThreads() {
    refusals.fetch_add(1);
}

NoThreads::~NoThreads() {
    refusals.fetch_sub(1);
}

}  // namespace ostrel_core::sys
