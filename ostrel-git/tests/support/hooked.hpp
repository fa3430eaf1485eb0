// Another program acting in the middle of an operation: the test's action runs at one hook point of the
// writing operations (test builds only) for the life of the guard.
#pragma once

#include <functional>
#include <utility>

#include "ostrel_git/repo/hooks.hpp"

namespace ostrel_git_test {

struct Hooked {
    Hooked(ostrel_git::repo::hooks::At at, std::function<void()> action) {
        ostrel_git::repo::hooks::hook() = [at, action = std::move(action)](ostrel_git::repo::hooks::At now) {
            if (now == at) action();
        };
    }
    ~Hooked() { ostrel_git::repo::hooks::hook() = nullptr; }
    Hooked(const Hooked&) = delete;
    Hooked& operator=(const Hooked&) = delete;
};

}  // namespace ostrel_git_test
