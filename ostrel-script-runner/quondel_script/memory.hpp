// The runner's count of live memory and its two limits. Every allocation of the process is counted (the
// program replaces the malloc family, or a sanitizer's hooks report them) together with the interpreter's
// mmapped arenas. The interpreter's own requests fail past the soft limit (a MemoryError the script sees);
// anything past the hard limit, 4 MiB above it, ends the process with exit code 65 and one line on standard
// error, as does a failed system allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quondel_script::memory {

// What the hard limit's end writes and returns.
inline constexpr int kExitCode = 65;
inline constexpr std::uint64_t kHeadroom = 4'194'304;

// Called by the allocator for every block made or released (its usable size).
void added(std::size_t bytes);
void removed(std::size_t bytes);
// A system allocation failed: the process ends as past the hard limit.
[[noreturn]] void system_allocation_failed(std::size_t bytes);

// Bytes live now.
std::uint64_t live();

// Routes the interpreter's raw allocations and its arenas through the soft limit; before Py_PreInitialize.
void install_interpreter_allocators();

// Fixes the limits above what is live now (the interpreter started): soft = live + `memory`, hard = soft +
// 4 MiB, each saturating at the largest u64, which is no limit. Also bounds the address space (hard + 1 GiB)
// for memory the count cannot see, where no sanitizer needs its shadow.
void set_limits(std::uint64_t memory);

// While alive, the interpreter may use the headroom up to the hard limit: a MemoryError's display text is
// made in it.
class Headroom {
  public:
    Headroom();
    ~Headroom();
    Headroom(const Headroom&) = delete;
    Headroom& operator=(const Headroom&) = delete;

  private:
    std::uint64_t soft_;
};

}  // namespace quondel_script::memory
