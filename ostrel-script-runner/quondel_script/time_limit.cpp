#include "quondel_script/time_limit.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "ostrel_script/proto/proto.hpp"
#include "quondel_script/py_ref.hpp"

namespace quondel_script::time_limit {
namespace {

using Clock = std::chrono::steady_clock;

// A century: a budget beyond it is as good as none, and stays clear of the clock's range.
constexpr std::uint64_t kLongest = 100ULL * 365 * 24 * 3600;
constexpr auto kAgain = std::chrono::milliseconds(100);
constexpr auto kGrace = std::chrono::seconds(1);

struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;  // the watchdog's thread runs its own code
    bool running = false;  // the script has begun
    int paused = 0;
    Clock::time_point since;  // when the clock last went on
    Clock::duration used{};   // execution time before `since`
    std::uint64_t seconds = 0;
    Clock::duration budget{};
    // The main thread's id as the kernel knows it: the C library's own record of it is the one of the
    // process that started the runner, which shares its memory (sandbox.hpp), so pthread_kill would miss.
    pid_t main = 0;
    Wire* wire = nullptr;
};

// Made once and never destroyed: the watchdog may still wait on it while the process exits.
Watch& watch() {
    static Watch* const made = new Watch;
    return *made;
}

constinit std::atomic<bool> budget_spent{false};
constinit std::atomic<bool> ended{false};
constinit std::atomic<int> pausing{0};

std::string timeout_text(bool inside_long_operation) {
    std::string text =
        "the script ran longer than its time limit (" + std::to_string(watch().seconds) + " s)";
    if (inside_long_operation) text += " and was stopped inside a long operation";
    return text;
}

// Raises the TimeoutError once the budget is spent; before that a stray signal changes nothing. Only into
// Python code: the runner's own C work (a display text's traceback, which looks for signals between frames)
// goes on.
bool raise_if_spent() {
    if (!budget_spent.load() || ended.load() || pausing.load() != 0 || PyEval_GetFrame() == nullptr) {
        return false;
    }
    PyErr_SetString(PyExc_TimeoutError, timeout_text(false).c_str());
    return true;
}

PyObject* timeout_handler(PyObject*, PyObject*) {
    if (raise_if_spent()) return nullptr;
    Py_RETURN_NONE;
}
PyMethodDef timeout_handler_def = {"timeout", timeout_handler, METH_VARARGS, nullptr};

int timeout_pending(void*) {
    return raise_if_spent() ? -1 : 0;
}

// time.sleep: at most 10 s each, off the script's clock.
constexpr double kLongestSleep = 10.0;

PyObject* capped_sleep(PyObject*, PyObject* length) {
    double seconds = PyFloat_AsDouble(length);
    if (seconds == -1.0 && PyErr_Occurred()) return nullptr;
    if (std::isnan(seconds)) {
        PyErr_SetString(PyExc_ValueError, "Invalid value NaN (not a number)");
        return nullptr;
    }
    if (seconds < 0) {
        PyErr_SetString(PyExc_ValueError, "sleep length must be non-negative");
        return nullptr;
    }
    seconds = std::min(seconds, kLongestSleep);
    const Paused sleeping;
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    const auto whole = static_cast<time_t>(seconds);
    until.tv_sec += whole;
    until.tv_nsec += static_cast<long>((seconds - static_cast<double>(whole)) * 1e9);
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1'000'000'000;
    }
    Py_BEGIN_ALLOW_THREADS;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    Py_END_ALLOW_THREADS;
    Py_RETURN_NONE;
}
PyMethodDef capped_sleep_def = {"sleep", capped_sleep, METH_O, nullptr};

void watchdog() {
    Watch& w = watch();
    std::unique_lock held(w.lock);
    w.started = true;
    w.changed.notify_all();
    while (true) {
        if (!w.running) {
            w.changed.wait(held);
            continue;
        }
        // The clock only slows while paused, so the budget cannot be spent before this wait ends: going on
        // after a pause needs no wake-up (a call's round trip stays free of one).
        const Clock::duration used = w.used + (w.paused != 0 ? Clock::duration{} : Clock::now() - w.since);
        if (used < w.budget) {
            w.changed.wait_for(held, w.budget - used);
            continue;
        }
        if (w.paused != 0) {
            w.changed.wait_for(held, kAgain);
            continue;
        }
        budget_spent.store(true);
        if (used >= w.budget + kGrace) {
            held.unlock();
            const std::string line = ostrel_script::proto::line_of(ostrel_script::proto::FromWorker{
                ostrel_script::proto::FromWorker::Done{"TimeoutError: " + timeout_text(true)}});
            w.wire->last_word(line);
        }
        ::syscall(SYS_tgkill, ::getpid(), w.main, SIGUSR1);
        Py_AddPendingCall(timeout_pending, nullptr);
        w.changed.wait_for(held, kAgain);
    }
}

}  // namespace

std::expected<void, std::string> start_watchdog(std::uint64_t seconds, Wire& wire) {
    Watch& w = watch();
    w.seconds = seconds;
    w.budget = std::chrono::seconds(std::min(seconds, kLongest));
    w.main = static_cast<pid_t>(::syscall(SYS_gettid));
    w.wire = &wire;
    try {
        std::thread(watchdog).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("the time limit's thread: ") + error.what());
    }
    // A new thread makes calls of its own before its code runs (the C library registers it with the
    // kernel); the filter loaded after this would refuse them, and the C library ends the process when that
    // fails. So the thread must be running before this returns, however late the machine lets it start.
    std::unique_lock held(w.lock);
    if (!w.changed.wait_for(held, std::chrono::seconds(30), [&w] { return w.started; }))
        return std::unexpected(std::string("the time limit's thread did not start"));
    return {};
}

bool arm_interpreter() {
    Ref module(PyImport_ImportModule("_signal"));
    Ref handler(module ? PyCFunction_New(&timeout_handler_def, nullptr) : nullptr);
    Ref previous(handler ? PyObject_CallMethod(module.get(), "signal", "iO", SIGUSR1, handler.get())
                         : nullptr);
    Ref time(previous ? PyImport_ImportModule("time") : nullptr);
    Ref sleep(time ? PyCFunction_NewEx(&capped_sleep_def, nullptr, Ref(PyUnicode_FromString("time")).get())
                   : nullptr);
    return sleep && PyObject_SetAttrString(time.get(), "sleep", sleep.get()) == 0;
}

void start_clock() {
    Watch& w = watch();
    {
        const std::lock_guard held(w.lock);
        w.running = true;
        w.since = Clock::now();
    }
    w.changed.notify_all();
    const std::uint64_t cpu = std::min(w.seconds, kLongest) + 5;
    const rlimit limit{cpu, cpu};
    ::setrlimit(RLIMIT_CPU, &limit);
}

void stop_clock() {
    ended.store(true);
    Watch& w = watch();
    {
        const std::lock_guard held(w.lock);
        w.running = false;
    }
    w.changed.notify_all();
}

bool spent() {
    return budget_spent.load();
}

std::string timeout_display() {
    return "TimeoutError: " + timeout_text(false);
}

Paused::Paused() {
    pausing.fetch_add(1);
    Watch& w = watch();
    const std::lock_guard held(w.lock);
    if (w.paused++ == 0 && w.running) w.used += Clock::now() - w.since;
}

Paused::~Paused() {
    Watch& w = watch();
    const std::lock_guard held(w.lock);
    if (--w.paused == 0) w.since = Clock::now();
    pausing.fetch_sub(1);
}

}  // namespace quondel_script::time_limit
