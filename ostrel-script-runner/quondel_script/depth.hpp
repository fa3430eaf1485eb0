// The run's depth limits: the interpreter's recursion limit, held at 1000; sources nested past 200 levels
// refused before they are compiled; and a guard for the C stack, which nested operations without a
// recursion check of their own can still exhaust: the run then ends with its `done` line instead of a crash
// (a fault anywhere else stays a crash).
#pragma once

#include <string_view>

namespace quondel_script::depth {

inline constexpr int kRecursionLimit = 1000;
inline constexpr int kNestingLimit = 200;
// Sources up to this size are compiled unchecked: they cannot nest past the limit's harm.
inline constexpr std::size_t kCheckedFrom = 4096;

// True when brackets and indentation together nest deeper than 200 levels somewhere in `source` (texts
// and comments are skipped).
bool too_deeply_nested(std::string_view source);

// Sets the recursion limit and makes sys.setrecursionlimit refuse any higher one (a raised limit lets deep
// recursion crash the process). False with the interpreter's error set when it cannot.
[[nodiscard]] bool cap_recursion();

// From now on a fault of the C stack (SIGSEGV in the main thread's stack, past its end) writes `done` with
// a RecursionError to `out` and ends the process with exit code 0; text printed but not yet sent is lost.
// Any other memory fault (SIGSEGV elsewhere, SIGBUS) ends the process by that signal: a crash of the
// runner, which the app tells as one.
[[nodiscard]] bool guard_stack(int out);

}  // namespace quondel_script::depth
