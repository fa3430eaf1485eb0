// A call table that runs a test's hook right before a chosen rename, so that a test can play another
// program that changes, creates or deletes a file between two steps of an operation.
#pragma once

#include <functional>
#include <string_view>

#include "ostrel_core/fs/calls.hpp"

namespace ostrel_test {

// While alive, `before(from, to)` runs right before every rename and exclusive rename through the layer.
class HookedCalls {
  public:
    using Hook = std::function<void(std::string_view from, std::string_view to)>;

    explicit HookedCalls(Hook before, const ostrel_core::fs::Calls& base = ostrel_core::fs::real_calls())
        : scope_((state() = State{base, std::move(before)}, table())) {}

  private:
    struct State {
        ostrel_core::fs::Calls base;
        Hook before;
    };
    static State& state() {
        static State s{ostrel_core::fs::real_calls(), {}};
        return s;
    }
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls c = state().base;
        c.rename = [](const char* a, const char* b) {
            if (state().before) state().before(a, b);
            return state().base.rename(a, b);
        };
        c.rename_noreplace = [](const char* a, const char* b) {
            if (state().before) state().before(a, b);
            return state().base.rename_noreplace(a, b);
        };
        return c;
    }

    ostrel_core::fs::CallsScope scope_;
};

}  // namespace ostrel_test
