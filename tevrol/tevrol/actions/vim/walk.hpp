// The word walker behind w, e, b, ge and their WORD forms: a position in the lines that moves word by
// word. The column may stand one past a row's last character.
#pragma once

#include <cstdint>

#include "tevrol/lines.hpp"

namespace tevrol::actions::vim {

// Character classes of the word motions; a position without a character (a row's end, an empty row)
// is blank. For WORDs only blank and non-blank count.
enum class CharClass : std::uint8_t { Blank, Word, Other };

CharClass class_of(char32_t c, bool big);
CharClass class_at(const Lines& lines, Position p, bool big);

struct Walk {
    const Lines& lines;
    Position pos;

    // Each moves `count` steps (at least one); the operator flag of fwd_word acts on the last step only
    // (it keeps the walk on its row), the stay flag of end_word on the first only (a cursor already on a
    // word's last character stays there).
    void fwd_word(std::size_t count, bool big, bool op);
    void end_word(std::size_t count, bool big, bool stay);
    void bck_word(std::size_t count, bool big);
    void bckend_word(std::size_t count, bool big);
    // Moves while the character at the position has the class; a non-blank class never crosses a row
    // end, the blank class does. Returns true when it ran off the end (or start) of the text.
    bool skip_class(CharClass cls, bool big, bool forward);

  private:
    // One position on in reading order; false at the end of the text.
    bool next();
    // One position back (from column 0 to one past the previous row's last character); false at the start.
    bool prev();
    bool at_row_end() const { return pos.col >= lines.len(pos.row); }
    bool last_row() const { return pos.row + 1 >= lines.size(); }
    void fwd_step(bool big, bool op);
    bool end_step(bool big, bool stay);
    bool bck_step(bool big);
    bool bckend_step(bool big);
};

}  // namespace tevrol::actions::vim
