// A call table that runs a test's hook right before a chosen rename, so that a test can play another
// program that changes, creates or deletes a file between two steps of an operation.
#pragma once

#include <cerrno>
#include <functional>
#include <string_view>

#include "ostrel_core/fs/calls.hpp"

namespace ostrel_test {

// While alive, `before(from, to)` runs right before every rename, exclusive rename and exchange through the
// layer.
class HookedCalls {
  public:
    using Hook = std::function<void(std::string_view from, std::string_view to)>;

    // Without `on_exchange`, an exchange runs unhooked (for a base that cannot exchange, whose attempt
    // changes nothing).
    explicit HookedCalls(Hook before, const ostrel_core::fs::Calls& base = ostrel_core::fs::real_calls(),
                         bool on_exchange = true)
        : scope_((state() = State{base, std::move(before), on_exchange}, table())) {}

  private:
    struct State {
        ostrel_core::fs::Calls base;
        Hook before;
        bool on_exchange = true;
    };
    static State& state() {
        static State s{ostrel_core::fs::real_calls(), {}, true};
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
        c.rename_exchange = [](const char* a, const char* b) {
            if (state().before && state().on_exchange) state().before(a, b);
            return state().base.rename_exchange(a, b);
        };
        return c;
    }

    ostrel_core::fs::CallsScope scope_;
};

// While alive, `after(from, to)` runs right after every rename, exclusive rename and exchange through the
// layer that succeeded: a test plays another program that acts the moment a file was put in place.
class AfterRenames {
  public:
    using Hook = std::function<void(std::string_view from, std::string_view to)>;

    explicit AfterRenames(Hook after, const ostrel_core::fs::Calls& base = ostrel_core::fs::real_calls())
        : scope_((state() = State{base, std::move(after)}, table())) {}

  private:
    struct State {
        ostrel_core::fs::Calls base;
        Hook after;
    };
    static State& state() {
        static State s{ostrel_core::fs::real_calls(), {}};
        return s;
    }
    static int then(int result, const char* a, const char* b) {
        const int code = errno;
        if (result == 0 && state().after) state().after(a, b);
        errno = code;
        return result;
    }
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls c = state().base;
        c.rename = [](const char* a, const char* b) { return then(state().base.rename(a, b), a, b); };
        c.rename_noreplace = [](const char* a, const char* b) {
            return then(state().base.rename_noreplace(a, b), a, b);
        };
        c.rename_exchange = [](const char* a, const char* b) {
            return then(state().base.rename_exchange(a, b), a, b);
        };
        return c;
    }

    ostrel_core::fs::CallsScope scope_;
};

}  // namespace ostrel_test
