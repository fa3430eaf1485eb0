/*
 * Each Secret is the sole owner of its buffer, and wipe is the one place that releases it, reached
 * from the destructor and both assignments. Copies allocate anew; moves hand over the pointer and
 * empty the source, so no second copy of the bytes arises. The bytes carry no terminating NUL, so
 * they must be read together with the size.
 */
#include "ostrel_core/secrets/secret.hpp"

#include <string.h>

#include <atomic>
#include <cstring>

namespace ostrel_core::secrets {

namespace {

std::atomic<detail::ReleaseHook> release_hook{nullptr};

char* copy_of(std::string_view text) {
    // An empty text owns no buffer: null data always goes with size 0.
    if (text.empty()) return nullptr;
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    return data;
}

}  // namespace

namespace detail {
void set_release_hook(ReleaseHook hook) {
    release_hook.store(hook);
}
}  // namespace detail

Secret::Secret(std::string_view text) : data_(copy_of(text)), size_(text.size()) {}

Secret::Secret(const Secret& other) : data_(copy_of(other.view())), size_(other.size_) {}

Secret::Secret(Secret&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        // Copied before the wipe, so that a failed allocation throws with the old secret still in
        // place.
        char* fresh = copy_of(other.view());
        wipe();
        data_ = fresh;
        size_ = other.size_;
    }
    return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    // Without this check a self-move would wipe the very bytes it is meant to keep.
    if (this != &other) {
        wipe();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

Secret::~Secret() {
    wipe();
}

void Secret::wipe() noexcept {
    if (data_ != nullptr) {
        // explicit_bzero is never optimised away, unlike a memset before delete.
        ::explicit_bzero(data_, size_);
        // The hook gets zeroed bytes that are still allocated; it must not keep the pointer, which
        // is freed next.
        if (auto hook = release_hook.load()) hook(data_, size_);
        delete[] data_;
    }
    // Makes a second wipe, such as the destructor's after an explicit one, do nothing.
    data_ = nullptr;
    size_ = 0;
}

}  // namespace ostrel_core::secrets
