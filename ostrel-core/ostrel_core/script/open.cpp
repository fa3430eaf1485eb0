/*
 * Texts enter through show or edit, and both draw a fresh number from next_rev, so an unchanged
 * revision means an unchanged text. show unifies line ends and gives a new revision even to an
 * equal text, while edit stores its text untouched and renumbers only on a difference. reload goes
 * through show, and a rename changes just the key.
 */
#include "ostrel_core/script/open.hpp"

#include <atomic>
#include <utility>

#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/paths/relations.hpp"

namespace ostrel_core::script {

std::uint64_t next_rev() {
    static std::atomic<std::uint64_t> counter{1};
    // Relaxed order is enough: callers need distinct numbers, which the atomic add gives, and no
    // other memory is published through the counter.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

void Open::show(const paths::Path& path, std::string_view text) {
    std::optional<std::string> lf = md::unify(text, false);
    // When unify gives no text, the one passed in is copied as it is.
    held_.insert_or_assign(path, Held{lf ? std::move(*lf) : std::string(text), next_rev()});
}

std::optional<std::string> Open::text(const paths::Path& path) const {
    auto it = held_.find(path);
    if (it == held_.end()) return std::nullopt;
    return it->second.text;
}

std::optional<std::uint64_t> Open::rev(const paths::Path& path) const {
    auto it = held_.find(path);
    if (it == held_.end()) return std::nullopt;
    return it->second.rev;
}

bool Open::edit(const paths::Path& path, std::string text) {
    auto it = held_.find(path);
    // An equal text keeps its revision, so an editor comparing revisions sees no change.
    if (it == held_.end() || it->second.text == text) return false;
    it->second = Held{std::move(text), next_rev()};
    return true;
}

void Open::reload(const paths::Path& path, std::string_view text) {
    if (is_open(path)) show(path, text);
}

bool Open::is_open(const paths::Path& path) const {
    return held_.contains(path);
}

void Open::release(const paths::Path& path) {
    held_.erase(path);
}

void Open::forget(const paths::Path& path) {
    std::erase_if(held_, [&](const auto& entry) { return entry.first.starts_with(path); });
}

void Open::moved(const vault::write::MoveFn& map) {
    paths::rekey(held_, map);
}

std::vector<paths::Path> Open::paths() const {
    std::vector<paths::Path> out;
    out.reserve(held_.size());
    for (const auto& entry : held_) out.push_back(entry.first);
    return out;
}

void Open::clear() {
    held_.clear();
}

}  // namespace ostrel_core::script
