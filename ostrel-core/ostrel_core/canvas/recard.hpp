// Rewriting the file references of a board after files of the vault moved: file cards (and any card with
// a "file") follow their file, and the links inside text cards are retargeted. The vault hands in its
// link rewrite for the move as `Moves`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::canvas {

// What one move does to paths and link texts.
class Moves {
  public:
    virtual ~Moves() = default;
    // The new path of the file a vault-relative path text names, when that path moved or lies below a
    // moved folder; none otherwise.
    virtual std::optional<paths::Path> moved(std::string_view file) const = 0;
    // The text of a file that lived at `owner` with its links retargeted; none when no link changes.
    virtual std::optional<std::string> text(const paths::Path& owner, std::string_view text) const = 0;
};

// Rewrites the board at `board_path` (its place before the move) in place: each card's `file` that moved
// becomes the new path's vault text, and the `text` of each card of type exactly "text" gets its links
// retargeted. True when a card changed. A new path whose vault text would not name it (bytes that are not
// UTF-8, a backslash) leaves the card as it was rather than point it at no file.
bool recard(Doc& board, const paths::Path& board_path, const Moves& moves);

}  // namespace ostrel_core::canvas
