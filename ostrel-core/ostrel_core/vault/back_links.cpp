/*
 * Looks up a path's linking notes by hash, and lays out the flat arrays that hold them. The
 * builder's constructor fixes each run's place from the counts, `add` fills the runs through the
 * cursors in `next_`, and `finish` moves the table out. A run is complete only once as many notes
 * were added as were counted for its target.
 */
#include "ostrel_core/vault/back_links.hpp"

#include <bit>
#include <cassert>
#include <utility>

namespace ostrel_core::vault {

namespace {

// The half of a path's hash that picks nothing of the slot (the low bits place it).
std::uint32_t back_slot_hash(std::size_t h) {
    return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

std::string_view BackLinks::target(std::size_t k) const {
    const std::uint32_t begin = k == 0 ? 0 : text_ends_[k - 1];
    return std::string_view(texts_).substr(begin, text_ends_[k] - begin);
}

std::span<const std::uint32_t> BackLinks::from(std::size_t k) const {
    const std::uint32_t begin = k == 0 ? 0 : note_ends_[k - 1];
    return std::span<const std::uint32_t>(notes_).subspan(begin, note_ends_[k] - begin);
}

std::span<const std::uint32_t> BackLinks::of(const paths::Path& path) const {
    if (slots_.empty()) return {};
    const std::size_t h = paths::hash_value(path);
    const std::uint32_t high = back_slot_hash(h);
    const std::size_t mask = slots_.size() - 1;
    // Steps to the next slot, wrapping at the end, until an empty one proves the path absent; as
    // the table is at most half full, the loop ends.
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
        const Slot& s = slots_[at];
        if (s.target == 0) return {};
        // Equal hash halves only suggest a match; the path text decides.
        if (s.hash == high && paths::same_path_text(target(s.target - 1), path.bytes()))
            return from(s.target - 1);
    }
}

BackLinks::Builder::Builder(const std::vector<paths::Path>& targets, const std::vector<std::uint32_t>& counts)
    : next_(targets.size()) {
    assert(targets.size() == counts.size());
    std::size_t kept = 0;
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (counts[k] == 0) continue;
        ++kept;
        bytes += targets[k].bytes().size();
    }
    table_.text_ends_.reserve(kept);
    table_.note_ends_.reserve(kept);
    table_.texts_.reserve(bytes);
    // Three kept targets ask for 6 slots and get 8. With none kept there are no slots, and the
    // mask below goes unused.
    table_.slots_.resize(kept == 0 ? 0 : std::bit_ceil(kept * 2));
    const std::size_t mask = table_.slots_.size() - 1;
    std::uint32_t notes = 0;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        if (counts[k] == 0) continue;
        // Counts 2, 0, 3 give cursors 0 and 2 for the first and third targets and note ends 2 and
        // 5. `next_` keeps the caller's numbering, while the table numbers only kept targets, so
        // the third becomes number 1.
        next_[k] = notes;
        notes += counts[k];
        table_.note_ends_.push_back(notes);
        table_.texts_ += targets[k].bytes();
        table_.text_ends_.push_back(static_cast<std::uint32_t>(table_.texts_.size()));
        const std::size_t h = paths::hash_value(targets[k]);
        std::size_t at = h & mask;
        while (table_.slots_[at].target != 0) at = (at + 1) & mask;
        // The size after the push is the target's number plus one, which leaves 0 for empty slots.
        table_.slots_[at] = Slot{back_slot_hash(h), static_cast<std::uint32_t>(table_.text_ends_.size())};
    }
    table_.notes_.resize(notes);
}

BackLinks BackLinks::Builder::finish() {
    next_ = {};
    return std::move(table_);
}

}  // namespace ostrel_core::vault
