// Which points of a crash or fault matrix a run takes. A matrix checks what reaches the disk when a process
// dies, or a call fails, at each point of an operation. A test run takes every point, under the sanitizers;
// a spread sample (the first point, the last, and every n-th from an offset) is for a quicker run by hand.
//
// The environment variable QUONDEL_KILL_POINTS chooses for one run ("all", "<n>" or "<n>+<offset>", e.g.
// QUONDEL_KILL_POINTS=6+3 build/test/ostrel-core/ostrel_core_tests --gtest_filter='MergeThenOpen.*').
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/one_thread.hpp"

namespace ostrel_test {

// Every n-th point from an offset, and the first and the last (which the walk adds).
struct KillSample {
    std::uint64_t every = 1;
    std::uint64_t offset = 0;

    bool takes(std::uint64_t k) const { return k == 1 || k % every == offset % every; }

    // "all", "<n>" or "<n>+<offset>"; anything else (or n = 0) means all.
    static KillSample parse(std::string_view text) {
        KillSample s;
        const char* end = text.data() + text.size();
        auto [at, ec] = std::from_chars(text.data(), end, s.every);
        if (ec != std::errc() || s.every == 0) return {};
        if (at != end && *at == '+') {
            auto [rest, ec2] = std::from_chars(at + 1, end, s.offset);
            if (ec2 != std::errc() || rest != end) return {};
        } else if (at != end) {
            return {};
        }
        return s;
    }
};

// The sample this run takes: the environment's, or every point.
inline KillSample kill_sample() {
    const char* chosen = std::getenv("QUONDEL_KILL_POINTS");
    return chosen != nullptr ? KillSample::parse(chosen) : KillSample{};
}

// What a run at point k did: died (or failed) there, or got through having passed `points` points.
struct KillRun {
    bool ended = false;
    std::uint64_t points = 0;
};

// Walks the points 1, 2, … of a matrix whose number is known only once a run gets past the last one: the
// sampled points in order, then, once a run got through, the last point if the sample passed over it.
//
//   for (KillWalk walk; !walk.done(); walk.next(run)) { run = <the operation, stopped at walk.k()>; … }
class KillWalk {
  public:
    explicit KillWalk(KillSample sample = kill_sample()) : sample_(sample) {}

    // The point to run now.
    std::uint64_t k() const { return k_; }
    bool done() const { return k_ == 0; }

    void next(const KillRun& run) {
        if (!run.ended && k_ != last_) {
            died_ = k_;
            do ++k_;
            while (!sample_.takes(k_));
        } else if (run.ended && last_ == 0 && run.points > died_ && run.points < k_) {
            k_ = last_ = run.points;
        } else {
            k_ = 0;
        }
    }

  private:
    KillSample sample_;
    std::uint64_t k_ = 1;
    std::uint64_t died_ = 0;  // the latest point run that stopped the operation
    std::uint64_t last_ = 0;  // the last point, once known and still to run
};

// A count a forked child leaves for its parent: one shared anonymous page for as long as it lives.
class SharedCount {
  public:
    SharedCount()
        : at_(static_cast<std::uint64_t*>(::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE,
                                                 MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
        if (at_ == MAP_FAILED) std::abort();
        *at_ = 0;
    }
    ~SharedCount() { ::munmap(at_, sizeof(std::uint64_t)); }
    SharedCount(const SharedCount&) = delete;
    SharedCount& operator=(const SharedCount&) = delete;

    void set(std::uint64_t n) { *at_ = n; }
    std::uint64_t get() const { return *at_; }

  private:
    std::uint64_t* at_;
};

}  // namespace ostrel_test
