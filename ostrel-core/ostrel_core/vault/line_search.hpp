// The line search over the notes' texts behind `Vault::search_lines`.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

// The hits of `query` in `notes` (positions index `notes`).
Vault::LineHits search_notes(std::span<const note::Note> notes, std::string_view query);

}  // namespace ostrel_core::vault
