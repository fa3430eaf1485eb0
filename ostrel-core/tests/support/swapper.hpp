// Another program that keeps swapping names in one step: each pair (a note or folder of the vault and a
// hidden link beside it that leads out of the vault) is exchanged by renameat2 with RENAME_EXCHANGE every
// half millisecond, on a thread of its own, for a bounded time. At the end the vault's own entries are back
// in place.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace ostrel_test {

class Swapper {
  public:
    using Pair = std::pair<std::filesystem::path, std::filesystem::path>;

    // `every`: the pause between two rounds; from a millisecond on, it is one, two or three of them in
    // turn, so that the swaps fall at every moment of what the vault does.
    Swapper(std::vector<Pair> pairs, std::chrono::milliseconds span,
            std::chrono::microseconds every = std::chrono::microseconds(500))
        : pairs_(std::move(pairs)),
          until_(std::chrono::steady_clock::now() + span),
          every_(every),
          thread_([this] { run(); }) {}
    ~Swapper() { thread_.join(); }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    bool running() const { return !done_.load(); }
    // Ends the swapping before its time (the entries are put back as at the end of the span).
    void stop() { stop_ = true; }
    // How many swaps were made.
    std::size_t swaps() const { return swaps_.load(); }

  private:
    void run() {
        while (!stop_.load() && std::chrono::steady_clock::now() < until_) {
            for (const auto& [a, b] : pairs_) {
                if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
            }
            const bool spread = every_ >= std::chrono::milliseconds(1);
            std::this_thread::sleep_for(spread ? every_ * static_cast<long>(1 + ++rounds_ % 3) : every_);
        }
        for (const auto& [a, b] : pairs_) {
            std::error_code ec;
            if (std::filesystem::is_symlink(a, ec))
                (void)::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }
        done_ = true;
    }

    std::vector<Pair> pairs_;
    std::chrono::steady_clock::time_point until_;
    std::chrono::microseconds every_;
    std::size_t rounds_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> swaps_{0};
    std::thread thread_;
};

}  // namespace ostrel_test
