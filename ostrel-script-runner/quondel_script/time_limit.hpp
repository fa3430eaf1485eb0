// The run's time limit, counted in execution time only: a clock that stops while the runner waits for an
// answer, sleeps or imports a vault module. A watchdog thread raises TimeoutError in the script once the
// budget is spent (a signal to the main thread, so that the interpreter notices between any two
// instructions, and again every 100 ms, so that a caught one rises again), and one second of execution
// later ends the run itself with its `done` line, for code that never lets the interpreter look.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "quondel_script/wire.hpp"

namespace quondel_script::time_limit {

// Starts the watchdog for a budget of `seconds` (0 included: no time at all), before the filter and the
// process limit; the clock stands still until `start_clock`. The error is the system's description.
[[nodiscard]] std::expected<void, std::string> start_watchdog(std::uint64_t seconds, Wire& wire);

// Makes the interpreter raise the TimeoutError when told to, and time.sleep sleep at most 10 s off the
// clock (after the interpreter started, before the script runs).
[[nodiscard]] bool arm_interpreter();

// Starts the clock: the script begins. Also bounds the process's CPU time (the budget and 5 s) as the
// last resort.
void start_clock();

// Stops the clock for good: the script has ended, and a TimeoutError due raises no more.
void stop_clock();

// Whether the budget is spent: the TimeoutError is due, or was raised.
bool spent();

// The TimeoutError's display text for a run stopped past its budget.
std::string timeout_display();

// The clock stands still while one is alive (nested ones too), and a TimeoutError due is not raised: what
// runs then is the runner's own work.
class Paused {
  public:
    Paused();
    ~Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
};

}  // namespace quondel_script::time_limit
