/*
 * One mutex guards both the entries and the planned failure, so a call sees either the failure or
 * a working store, never a mix. While a failure is set, get and set return a copy of it before
 * touching the entries, which are therefore intact once it is lifted.
 */
#include "ostrel_core/secrets/memory_store.hpp"

namespace ostrel_core::secrets {

Result<std::optional<Secret>> MemoryStore::get(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.empty()) return std::optional<Secret>();
    return std::optional<Secret>(it->second);
}

Status MemoryStore::set(std::string_view name, std::string_view value) {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    if (value.empty()) {
        // Erasing through the iterator lets the transparent comparison look the name up without
        // building a std::string.
        if (auto it = entries_.find(name); it != entries_.end()) entries_.erase(it);
    } else {
        entries_.insert_or_assign(std::string(name), Secret(value));
    }
    return {};
}

void MemoryStore::fail_with(std::optional<std::string> failure, errors::ErrorKind kind) {
    std::lock_guard lock(mutex_);
    if (failure) {
        failure_ = Error::own(kind, std::move(*failure));
    } else {
        failure_.reset();
    }
}

// Counts the entries even while a failure is set.
std::size_t MemoryStore::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace ostrel_core::secrets
