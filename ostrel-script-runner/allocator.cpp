// The program's malloc family: the C library's own, with every block counted by the runner's memory limits
// (quondel_script/memory.hpp). The executable's definitions take the place of the C library's for every
// library loaded, the interpreter and its extension modules included. A sanitizer build keeps the
// sanitizer's allocator and counts through its hooks instead.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "quondel_script/memory.hpp"

namespace memory = quondel_script::memory;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// The sanitizers' allocator interface (its header is not installed with the compiler here).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*made)(const volatile void*, std::size_t),
                                              void (*released)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}

namespace {

void counted_made(const volatile void*, std::size_t size) {
    memory::added(size);
}

void counted_released(const volatile void* block) {
    memory::removed(__sanitizer_get_allocated_size(block));
}

// Blocks made before the hooks count as released memory below zero, which the count ignores.
__attribute__((constructor)) void count_through_the_sanitizer() {
    __sanitizer_install_malloc_and_free_hooks(counted_made, counted_released);
}

}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

void* counted(void* block, std::size_t asked) {
    if (block == nullptr) memory::system_allocation_failed(asked);
    memory::added(::malloc_usable_size(block));
    return block;
}

void release(void* block) {
    if (block == nullptr) return;
    memory::removed(::malloc_usable_size(block));
    __libc_free(block);
}

bool power_of_two(std::size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    return counted(__libc_malloc(size), size);
}

void free(void* block) {
    release(block);
}

void* calloc(std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return counted(__libc_calloc(count, size), bytes);
}

void* realloc(void* block, std::size_t size) {
    if (block == nullptr) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const std::size_t held = ::malloc_usable_size(block);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) memory::system_allocation_failed(size);
    memory::removed(held);
    memory::added(::malloc_usable_size(moved));
    return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size), size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (!power_of_two(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
    *out = memalign(alignment, size);
    return 0;
}

void* valloc(std::size_t size) {
    return memalign(static_cast<std::size_t>(::getpagesize()), size);
}

void* pvalloc(std::size_t size) {
    const auto page = static_cast<std::size_t>(::getpagesize());
    return memalign(page, (size + page - 1) / page * page);
}

}  // extern "C"

#endif
