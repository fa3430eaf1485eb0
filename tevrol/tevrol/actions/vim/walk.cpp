/*
 * Moves a position word by word over rows of text, telling runs apart by character class. Each
 * counted method repeats its own step method up to the clamped count and stops early when a step
 * can't go on. The end-of-word walks then return to where the last full step ended, since their
 * steps move the position before they fail. A row's end is a position of its own and counts as
 * blank, so a row break separates words.
 */
#include "tevrol/actions/vim/walk.hpp"

#include <algorithm>

#include "tevrol/helper/unicode.hpp"

namespace tevrol::actions::vim {

CharClass class_of(char32_t c, bool big) {
    if (helper::is_blank(c)) return CharClass::Blank;
    if (big) return CharClass::Word;
    if (c == U'_' || helper::is_alphabetic(c) || helper::is_numeric(c)) return CharClass::Word;
    return CharClass::Other;
}

CharClass class_at(const Lines& lines, Position p, bool big) {
    auto c = lines.at(p);
    return c ? class_of(*c, big) : CharClass::Blank;
}

bool Walk::next() {
    if (pos.col < lines.len(pos.row)) {
        ++pos.col;
        return true;
    }
    if (last_row()) return false;
    pos = {pos.row + 1, 0};
    return true;
}

bool Walk::prev() {
    if (pos.col > 0) {
        // The min brings a column beyond the row's end back into the row.
        pos.col = std::min(pos.col - 1, lines.len(pos.row));
        return true;
    }
    if (pos.row == 0) return false;
    --pos.row;
    pos.col = lines.len(pos.row);
    return true;
}

bool Walk::skip_class(CharClass cls, bool big, bool forward) {
    while (class_at(lines, pos, big) == cls) {
        if (cls == CharClass::Blank) {
            if (!(forward ? next() : prev())) return true;
        } else if (forward) {
            ++pos.col;
            // Non-blank runs end at the row's end, so only the last row means the text ran out.
            if (at_row_end()) return last_row();
        } else {
            if (pos.col == 0) return pos.row == 0;
            --pos.col;
        }
    }
    return false;
}

void Walk::fwd_step(bool big, bool op) {
    // The class is read before moving, as it names the run to leave. In foo bar from column 0, the
    // walk passes the run to column 3, then the blank to column 4.
    const CharClass cls = class_at(lines, pos, big);
    if (!at_row_end()) {
        ++pos.col;
        if (at_row_end() && (op || last_row())) return;
    } else {
        if (last_row()) return;
        pos = {pos.row + 1, 0};
        if (op) return;
    }
    if (cls != CharClass::Blank) {
        while (!at_row_end() && class_at(lines, pos, big) == cls) ++pos.col;
        if (at_row_end() && op) return;
    }
    while (true) {
        if (!at_row_end()) {
            if (class_at(lines, pos, big) != CharClass::Blank) return;
            ++pos.col;
            continue;
        }
        // An empty row counts as a word, so the walk stops there.
        if (lines.len(pos.row) == 0) return;
        if (op || last_row()) return;
        pos = {pos.row + 1, 0};
    }
}

void Walk::fwd_word(std::size_t count, bool big, bool op) {
    if (lines.empty()) return;
    count = std::clamp<std::size_t>(count, 1, max_count);
    for (std::size_t i = 0; i < count; ++i) {
        const Position before = pos;
        fwd_step(big, op && i + 1 == count);
        // No progress means no later step can move either, so a large count needn't run out.
        if (pos == before) break;
    }
}

bool Walk::end_step(bool big, bool stay) {
    const CharClass first = class_at(lines, pos, big);
    if (!next()) return false;
    if (at_row_end() && last_row()) return false;
    CharClass cls = class_at(lines, pos, big);
    if (first == CharClass::Blank || cls != first) {
        // From b in ab cd, next reaches the blank. With stay the walk steps back onto b; otherwise
        // it skips to c, runs one past d and steps back onto d.
        if (stay && first != CharClass::Blank) {
            prev();
            return true;
        }
        while (class_at(lines, pos, big) == CharClass::Blank)
            if (!next()) return false;
        cls = class_at(lines, pos, big);
    }
    while (!at_row_end() && class_at(lines, pos, big) == cls) ++pos.col;
    prev();
    return true;
}

void Walk::end_word(std::size_t count, bool big, bool stay) {
    if (lines.empty()) return;
    count = std::clamp<std::size_t>(count, 1, max_count);
    for (std::size_t i = 0; i < count; ++i) {
        const Position before = pos;
        if (!end_step(big, stay && i == 0)) {
            pos = before;
            break;
        }
    }
}

bool Walk::bck_step(bool big) {
    if (!prev()) return false;
    while (true) {
        // An empty row is a stop for the backward walk too.
        if (lines.len(pos.row) == 0) {
            pos.col = 0;
            return true;
        }
        if (class_at(lines, pos, big) != CharClass::Blank) break;
        if (!prev()) {
            // Only blanks lay before, so the walk ends at the start of the text.
            pos = {0, 0};
            return true;
        }
    }
    const CharClass cls = class_at(lines, pos, big);
    while (pos.col > 0 && class_at(lines, {pos.row, pos.col - 1}, big) == cls) --pos.col;
    return true;
}

void Walk::bck_word(std::size_t count, bool big) {
    if (lines.empty()) return;
    count = std::clamp<std::size_t>(count, 1, max_count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!bck_step(big)) break;
    }
}

bool Walk::bckend_step(bool big) {
    const CharClass cls = class_at(lines, pos, big);
    if (!prev()) return false;
    if (cls != CharClass::Blank) {
        // Leaves the current run first; the blanks are skipped next, so the walk lands on the
        // previous run's last character.
        while (class_at(lines, pos, big) == cls)
            if (!prev()) return false;
    }
    while (true) {
        if (lines.len(pos.row) == 0) {
            pos.col = 0;
            return true;
        }
        if (class_at(lines, pos, big) != CharClass::Blank) return true;
        if (!prev()) return false;
    }
}

void Walk::bckend_word(std::size_t count, bool big) {
    if (lines.empty()) return;
    count = std::clamp<std::size_t>(count, 1, max_count);
    for (std::size_t i = 0; i < count; ++i) {
        const Position before = pos;
        if (!bckend_step(big)) {
            pos = before;
            break;
        }
    }
}

}  // namespace tevrol::actions::vim
