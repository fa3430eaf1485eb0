// The vault's back links as one compact table: per linked path, the positions of the notes that link to
// it. Built by `Vault::back_index` from the notes' resolved links and read by the side list, the counts and
// the unlinked mentions; a vault of 10,000 notes keeps hundreds of thousands of them, so the table is a few
// flat arrays instead of a map of lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {

// Targets with their linking notes: the targets' bytes in one block, the note positions of all targets in
// one array (each target's run ascending), and an open-addressing table of the targets by path.
class BackLinks {
  public:
    BackLinks() = default;

    // The positions of the notes that link to `target`, ascending; empty when none does. Paths are
    // matched as paths ("a//b.md" finds "a/b.md"), as `Path`'s equality does.
    std::span<const std::uint32_t> of(const paths::Path& target) const;

    // The targets in the order they were added, each with at least one linking note.
    std::size_t size() const { return text_ends_.size(); }
    bool empty() const { return text_ends_.empty(); }
    std::string_view target(std::size_t k) const;
    std::span<const std::uint32_t> from(std::size_t k) const;

    // Fills a table in two steps: each target with the number of notes that will link to it, then the
    // linking notes in ascending position.
    class Builder;

  private:
    // Where the k-th target's bytes and notes end in `texts_` and `notes_` (each begins where the one
    // before ends).
    std::vector<std::uint32_t> text_ends_;
    std::vector<std::uint32_t> note_ends_;
    std::string texts_;
    std::vector<std::uint32_t> notes_;
    // A power of two of slots, at most half full: a target's number plus one (0 for an empty slot), beside
    // the high half of its path's hash so that most probes compare no bytes.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t target = 0;
    };
    std::vector<Slot> slots_;
};

class BackLinks::Builder {
  public:
    // `targets` and `counts` side by side; a target counted 0 is left out of the table. Targets must be
    // distinct as paths.
    Builder(const std::vector<paths::Path>& targets, const std::vector<std::uint32_t>& counts);
    // Note `note` links to target `k` (as numbered in the constructor's list); notes come in
    // ascending order, each at most once per target.
    void add(std::size_t k, std::uint32_t note) { table_.notes_[next_[k]++] = note; }
    // The table; the builder is spent.
    BackLinks finish();

  private:
    BackLinks table_;
    // Per target given, where its next note goes in the table's array.
    std::vector<std::uint32_t> next_;
};

}  // namespace ostrel_core::vault
