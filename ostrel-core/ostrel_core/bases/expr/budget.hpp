// How much work one formula evaluation, and one view run of many evaluations, may do. A base file is outside
// input: a formula such as `reduce(acc + acc, 'x')`, nested maps over big lists or values nested thousands
// deep would otherwise fill the memory, hang the thread or overflow its stack. Every piece of evaluation
// (the evaluator core and every function and method) charges its work here and stops with
// "formula needs too much work" once a limit is passed.
//
// How to charge, for code that computes a value:
// - `charge(n)` for n steps of work that make nothing big (one step is about one node evaluated);
// - before building a text of n bytes: `charge_text(n)` (refuses texts over `kMaxTextBytes`);
// - before building a list of n elements: `charge_list(n)` (refuses lists over `kMaxListItems`);
// - before keeping or copying a value whose size is not known (an element, a property, a built list):
//   `admit(v)`, which walks it, refuses a text, list or nesting past the limits and charges its size.
// Each returns `errors::Status`: on failure return its error as the evaluation's error.
// Once spent, a budget stays spent until the next evaluation starts: every later charge fails too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

class Value;

// The one error text of every budget.
inline constexpr std::string_view kTooMuchWork = "formula needs too much work";

// Steps one evaluation of one formula may take (formula references inside it included).
inline constexpr std::uint64_t kEvalSteps = 1'000'000;
// Steps a view run may take in all: this many, or `kRowSteps` per row when that is more.
inline constexpr std::uint64_t kRunSteps = 50'000'000;
inline constexpr std::uint64_t kRowSteps = 2'000;
// The longest text and the longest list one value may hold, and the deepest nesting of lists and objects
// (a list of numbers is nested 1 deep).
inline constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxListItems = 1'000'000;
inline constexpr std::size_t kMaxValueNesting = 256;
// What one step buys when values are made or copied: this many bytes of text or this many values.
inline constexpr std::size_t kBytesPerStep = 64;
inline constexpr std::size_t kValuesPerStep = 1;

// The steps left to a whole view run, shared by its evaluations (one thread).
class RunBudget {
  public:
    // The budget of a run over `rows` rows: `kRunSteps`, or `kRowSteps` per row when that is more.
    explicit RunBudget(std::size_t rows);
    // Takes `steps`; false, and nothing left from then on, when fewer are left.
    bool take(std::uint64_t steps) {
        if (steps > left_) {
            left_ = 0;
            return false;
        }
        left_ -= steps;
        return true;
    }
    std::uint64_t left() const { return left_; }

  private:
    std::uint64_t left_;
};

// The budget of one evaluation, drawing on a run's budget too when it has one. `Env` holds one and starts it
// again at each outermost `Env::eval`.
class Budget {
  public:
    explicit Budget(RunBudget* run = nullptr) : run_(run) {}

    // A new evaluation: its own steps start from nothing again (the run's do not).
    void start() {
        used_ = 0;
        spent_ = false;
    }
    // Every node evaluated takes a step: the common case, steps left, stays in the caller.
    [[gnu::always_inline]] errors::Status charge(std::uint64_t steps) {
        if (spent_ || steps > kEvalSteps - used_ || (run_ && !run_->take(steps))) return refuse();
        used_ += steps;
        return {};
    }
    // Texts are made and copied all the time: the common case stays in the caller too.
    [[gnu::always_inline]] errors::Status charge_text(std::size_t bytes) {
        if (bytes > kMaxTextBytes) return refuse_text();
        return charge(bytes / kBytesPerStep);
    }
    errors::Status charge_list(std::size_t items);
    errors::Status admit(const Value& value);
    // The steps this evaluation has taken.
    std::uint64_t used() const { return used_; }

  private:
    // The budget's error; spent from now on (all steps taken, when it was not spent before).
    std::unexpected<errors::Error> refuse();
    // The error of a text past `kMaxTextBytes`; spent from now on.
    std::unexpected<errors::Error> refuse_text();

    RunBudget* run_;
    std::uint64_t used_ = 0;
    bool spent_ = false;
};

// The budget's error, ready to return from a function that gives `std::expected`.
std::unexpected<errors::Error> too_much_work();

}  // namespace ostrel_core::bases::expr
