// Large memory pages for the process's heap. Opening a vault allocates its notes' texts and what is read
// from them by the tens of megabytes; the kernel fills fresh memory page by page on first use, and with
// 4 KiB pages that filling is most of the opening's time. The C library's allocator can back its heap
// with transparent huge pages, but it reads that setting from the environment only when a program
// starts: a program that opens vaults calls `restart_with_large_pages` first thing in `main`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::sys {

// The number of heaps ("arenas") the allocator keeps for the threads of a machine of `cores` cores: one
// per two cores, at least two. Each heap fills its huge pages one at a time and leaves part of its last
// one unused while the threads that share it work; two threads to a heap halve that part and seldom
// wait for each other.
unsigned heap_arenas(unsigned cores);

// The value of GLIBC_TUNABLES that asks the allocator for huge pages, given the current one (none when
// unset): the current settings with the large-page ones, the size up to which blocks come from the heap
// and the heap count for `cores` added (a size or a count the user gave stands). None when the current value
// already says whether to use huge pages (a user's choice stands) or is too long to extend.
std::optional<std::string> tunables_with_large_pages(std::optional<std::string_view> current, unsigned cores);

// Starts the running program again (the same file, arguments and environment) with the large-page
// settings in GLIBC_TUNABLES, when the environment does not already say whether to use huge pages.
// Returns only when nothing was to be done or the restart failed; the environment is then as it was.
// `argv` as `main` received it. Call it before any thread starts or any file is opened for keeps.
void restart_with_large_pages(char** argv);

}  // namespace ostrel_core::sys
