/*
 * Keeps one atomic count of live bytes and tests it at two points. The hooks handed to the
 * interpreter ask before allocating and return null past the soft limit, while added() tests the
 * hard limit once the bytes are counted and ends the process there. The raw hooks leave counting
 * to the malloc they call; arenas come straight from mmap, so their hooks count them. Both limits
 * start out unlimited, so nothing is refused until set_limits runs.
 */
#include "quondel_script/memory.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace quondel_script::memory {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// Signed, so that a block released before it was counted (made before the count began) cannot wrap it.
constinit std::atomic<std::int64_t> live_bytes{0};
constinit std::atomic<std::uint64_t> soft_limit{kUnlimited};
constinit std::atomic<std::uint64_t> hard_limit{kUnlimited};

// Compares by subtracting, which cannot wrap: with b = 10, an a above kUnlimited - 10 gives
// kUnlimited.
std::uint64_t saturated_add(std::uint64_t a, std::uint64_t b) {
    return a > kUnlimited - b ? kUnlimited : a + b;
}

std::uint64_t live_now() {
    const std::int64_t n = live_bytes.load(std::memory_order_relaxed);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// Without allocating: the allocator itself calls this.
[[noreturn]] void end_past_hard_limit(std::uint64_t would_be) {
    // Lifted first, so that an allocation counted from here on cannot enter this function again
    // through added().
    hard_limit.store(kUnlimited, std::memory_order_relaxed);
    constexpr std::string_view kStart = "quondel-script: memory hard limit passed (";
    char line[128];
    std::size_t at = 0;
    for (const char c : kStart) line[at++] = c;
    char digits[24];
    std::size_t count = 0;
    // Digits come out lowest first (120 gives 0, 2, 1) and are copied back reversed; the test at
    // the end lets zero still print one digit.
    do {
        digits[count++] = static_cast<char>('0' + would_be % 10);
        would_be /= 10;
    } while (would_be != 0);
    while (count != 0) line[at++] = digits[--count];
    for (const char c : std::string_view(" bytes would be live)\n")) line[at++] = c;
    (void)!::write(2, line, at);
    ::_exit(kExitCode);
}

// The interpreter's own requests: refused past the soft limit, so that it raises MemoryError.
bool python_may_take(std::size_t bytes) {
    return saturated_add(live_now(), bytes) <= soft_limit.load(std::memory_order_relaxed);
}

void* raw_malloc(void*, std::size_t size) {
    if (!python_may_take(size)) return nullptr;
    // A request for zero bytes takes one, since the interpreter reads null as a failure.
    return std::malloc(size != 0 ? size : 1);
}

void* raw_calloc(void*, std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || !python_may_take(bytes)) return nullptr;
    return count == 0 || size == 0 ? std::calloc(1, 1) : std::calloc(count, size);
}

// Only growth is tested: a block with 100 usable bytes resized to 150 asks for 50, and shrinking
// passes even beyond the soft limit. After a refusal the old block is untouched and still the
// caller's.
void* raw_realloc(void*, void* block, std::size_t size) {
    const std::size_t held = block != nullptr ? ::malloc_usable_size(block) : 0;
    if (size > held && !python_may_take(size - held)) return nullptr;
    return std::realloc(block, size != 0 ? size : 1);
}

void raw_free(void*, void* block) {
    std::free(block);
}

void* arena_alloc(void*, std::size_t size) {
    if (!python_may_take(size)) return nullptr;
    void* made = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED) return nullptr;
    added(size);
    return made;
}

void arena_free(void*, void* block, std::size_t size) {
    ::munmap(block, size);
    removed(size);
}

}  // namespace

void added(std::size_t bytes) {
    // fetch_add returns the count before the addition, so the bytes are added again to get this
    // call's own total.
    const std::int64_t now =
        live_bytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed) +
        static_cast<std::int64_t>(bytes);
    if (now > 0 && static_cast<std::uint64_t>(now) > hard_limit.load(std::memory_order_relaxed)) {
        end_past_hard_limit(static_cast<std::uint64_t>(now));
    }
}

void removed(std::size_t bytes) {
    live_bytes.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

void system_allocation_failed(std::size_t bytes) {
    end_past_hard_limit(saturated_add(live_now(), bytes));
}

std::uint64_t live() {
    return live_now();
}

// Small objects reach the limit through the arenas, larger ones through the raw domain. CPython
// copies both structs, so locals suffice.
void install_interpreter_allocators() {
    PyMemAllocatorEx raw{nullptr, raw_malloc, raw_calloc, raw_realloc, raw_free};
    PyMem_SetAllocator(PYMEM_DOMAIN_RAW, &raw);
    PyObjectArenaAllocator arenas{nullptr, arena_alloc, arena_free};
    PyObject_SetArenaAllocator(&arenas);
    // One arena of the C library's for every thread would hold memory the count sees only in pieces.
    ::mallopt(M_ARENA_MAX, 1);
}

void set_limits(std::uint64_t memory) {
    // With 10 MiB live and a memory of 50 MiB, soft is 60 MiB, hard 64 MiB and the address space
    // 1088 MiB.
    const std::uint64_t soft = saturated_add(live_now(), memory);
    const std::uint64_t hard = saturated_add(soft, kHeadroom);
    hard_limit.store(hard, std::memory_order_relaxed);
    soft_limit.store(soft, std::memory_order_relaxed);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    const std::uint64_t space = saturated_add(hard, std::uint64_t{1} << 30);
    const rlimit limit{space == kUnlimited ? RLIM_INFINITY : space,
                       space == kUnlimited ? RLIM_INFINITY : space};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

// Saves the soft limit in force, so nested instances restore correctly when destroyed in reverse
// order.
Headroom::Headroom() : soft_(soft_limit.load(std::memory_order_relaxed)) {
    soft_limit.store(hard_limit.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

Headroom::~Headroom() {
    soft_limit.store(soft_, std::memory_order_relaxed);
}

}  // namespace quondel_script::memory
