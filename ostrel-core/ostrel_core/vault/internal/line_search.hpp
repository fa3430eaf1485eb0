// The line search over the notes' texts behind `Vault::search_lines`. A large vault is read on a few threads
// at once: each reads its own share of the notes (nothing else of the vault) and the shares are joined in
// note order, so the result is the same for any number of threads.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

// The hits of `query` in `notes` (positions index `notes`), read on up to `threads` threads.
Vault::LineHits search_notes(std::span<const note::Note> notes, std::string_view query, std::size_t threads);

// The hits of `query` when the hits `before` are those of a query that `query` contains, over the same
// notes: a line or name holding `query` holds the earlier query too, so only the notes and lines found
// before are read again. Gives what `search_notes` gives.
Vault::LineHits refine_hits(std::span<const note::Note> notes, const Vault::LineHits& before,
                            std::string_view query);

// How many threads a search over `notes` is worth: one for each few megabytes of text, at most as many as
// the machine runs at once, and never more than four (on a machine shared with other work, more threads
// mostly wait for their turn).
std::size_t search_threads(std::span<const note::Note> notes);

}  // namespace ostrel_core::vault
