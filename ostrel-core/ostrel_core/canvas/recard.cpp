/*
 * Goes over a board's cards once, first repointing `file`, then retargeting the links of text
 * cards; one card can take both steps, and either one sets the returned flag.
 */
#include "ostrel_core/canvas/recard.hpp"

#include <utility>

#include "ostrel_core/paths/forms.hpp"

namespace ostrel_core::canvas {

bool recard(Doc& board, const paths::Path& board_path, const Moves& moves) {
    bool changed = false;
    for (Node& n : board.nodes) {
        if (n.file) {
            if (std::optional<paths::Path> to = moves.moved(*n.file)) {
                std::string shown = paths::rel_str(*to);
                // `shown` must parse back to exactly `*to`, and a text equal to the current one
                // counts as no change.
                if (paths::Path(shown) == *to && shown != *n.file) {
                    n.file = std::move(shown);
                    changed = true;
                }
            }
        }
        if (n.type == "text" && n.text) {
            if (std::optional<std::string> t = moves.text(board_path, *n.text)) {
                n.text = std::move(*t);
                changed = true;
            }
        }
    }
    return changed;
}

}  // namespace ostrel_core::canvas
