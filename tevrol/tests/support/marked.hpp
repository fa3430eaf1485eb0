// Test helpers: texts with the cursor marked by "|" ("hel|lo"), key strings ("3d2w", "i<Esc>", "<C-r>")
// and a small editor fixture that runs keys through the vim handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tevrol/events/events.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::testing {

struct Marked {
    Lines lines;
    Position cursor;
};

// Lines split at "\n"; the one "|" marks the cursor and is not part of the text.
Marked parse_marked(std::string_view text);
// The lines joined by "\n" with "|" at the cursor; a column past the line's end is written "|>N" at the
// line's end, and a row past the last line as a last line of its own.
std::string marked(const state::EditorState& s);

// Keys as text: characters stand for themselves (upper-case letters with Shift); names in angle brackets
// are special keys and chords: <Esc> <Enter> <BS> <Del> <Tab> <Up> <Down> <Left> <Right> <Home> <End>
// <PageUp> <PageDown> <lt> (the "<" key), <C-x> <A-x> <C-Right>.
std::vector<events::key::KeyInput> parse_keys(std::string_view keys);

// An editor over a marked text with the vim handler.
struct Editor {
    explicit Editor(std::string_view text);
    void type(std::string_view keys);
    std::string text() const { return marked(state); }

    state::EditorState state;
    events::EditorEventHandler handler;
};

}  // namespace tevrol::testing
