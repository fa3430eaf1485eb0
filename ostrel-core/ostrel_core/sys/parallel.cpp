#include "ostrel_core/sys/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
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

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// The cpu.max of the process's own cgroup (version 2): from /proc/self/cgroup's "0::/path" line, below
// /sys/fs/cgroup; in a container whose cgroup namespace hides the path, its root's. Empty when there is
// none (version 1, or no cgroup file system).
std::string own_cpu_max() {
    std::istringstream lines(file_text("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) != 0) continue;
        std::string dir = line.substr(3);
        if (dir == "/") dir.clear();
        if (std::string text = file_text("/sys/fs/cgroup" + dir + "/cpu.max"); !text.empty()) return text;
    }
    return file_text("/sys/fs/cgroup/cpu.max");
}

}  // namespace

unsigned cores_within(unsigned allowed, std::string_view cpu_max) {
    allowed = std::max(1u, allowed);
    const std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return allowed;
    const std::string_view quota_text = cpu_max.substr(0, space);
    std::string_view period_text = cpu_max.substr(space + 1);
    while (!period_text.empty() && (period_text.back() == '\n' || period_text.back() == ' '))
        period_text.remove_suffix(1);
    unsigned long long quota = 0, period = 0;
    const auto q = std::from_chars(quota_text.data(), quota_text.data() + quota_text.size(), quota);
    const auto p = std::from_chars(period_text.data(), period_text.data() + period_text.size(), period);
    // "max" (no quota), or a line this does not know.
    if (q.ec != std::errc() || q.ptr != quota_text.data() + quota_text.size() || p.ec != std::errc() ||
        p.ptr != period_text.data() + period_text.size() || quota == 0 || period == 0)
        return allowed;
    const unsigned long long whole = (quota + period - 1) / period;
    return static_cast<unsigned>(std::clamp<unsigned long long>(whole, 1, allowed));
}

unsigned cores() {
    // The quota is read once: a process's cgroup rarely changes while it runs, its affinity may.
    static const std::string cpu_max = own_cpu_max();
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned allowed = std::max(1u, std::thread::hardware_concurrency());
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        allowed = static_cast<unsigned>(CPU_COUNT(&set));
    return cores_within(allowed, cpu_max);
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
