/*
 * Translates between string literals and editor states or key presses, so that tests can be
 * written as plain text. An Editor takes its rows and cursor from parse_marked, and marked writes
 * them back in the same notation for comparison. Typed keys pass through parse_keys to the handler
 * one by one, and the handler lives as long as the Editor. Positions count code points, not bytes.
 */
#include "support/marked.hpp"

#include <stdexcept>

#include "tevrol/helper/unicode.hpp"

namespace tevrol::testing {

using events::key::KeyInput;
using events::key::Special;

// A bar is never part of the text; if there are several, the last one sets the cursor. Empty input
// still gives one empty row.
Marked parse_marked(std::string_view text) {
    Marked m;
    std::vector<Line> rows(1);
    auto u = helper::to_u32(text);
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c == U'\n') {
            rows.emplace_back();
        } else if (c == U'|') {
            m.cursor = {rows.size() - 1, rows.back().size()};
            // "|>" and a number place the cursor past the end of a row: "abcd|>9" gives column 9
            // on four characters.
            if (i + 1 < u.size() && u[i + 1] == U'>') {
                std::size_t col = 0;
                for (i += 2; i < u.size() && u[i] >= U'0' && u[i] <= U'9'; ++i)
                    col = col * 10 + (u[i] - U'0');
                // The digit loop stops on the character after the number; stepping back keeps the
                // outer loop from skipping it.
                --i;
                m.cursor.col = col;
            }
        } else {
            rows.back().push_back(c);
        }
    }
    m.lines = Lines(std::move(rows));
    return m;
}

std::string marked(const state::EditorState& s) {
    std::string out;
    for (std::size_t r = 0; r < s.lines.size(); ++r) {
        if (r) out += '\n';
        const Line& l = s.lines[r];
        if (r != s.cursor.row) {
            out += helper::to_utf8(l);
        } else if (s.cursor.col <= l.size()) {
            out += helper::to_utf8(l.substr(0, s.cursor.col)) + "|" + helper::to_utf8(l.substr(s.cursor.col));
        } else {
            out += helper::to_utf8(l) + "|>" + std::to_string(s.cursor.col);
        }
    }
    // A cursor below the text gets a line of its own: {5, 5} under the single row "ab" prints
    // "ab", then "|row>5>5". parse_marked does not read the "row>" form back.
    if (s.cursor.row >= s.lines.size()) {
        if (!s.lines.empty()) out += '\n';
        out += "|";
        if (s.cursor.row > s.lines.size()) out += "row>" + std::to_string(s.cursor.row);
        if (s.cursor.col) out += ">" + std::to_string(s.cursor.col);
    }
    return out;
}

std::vector<KeyInput> parse_keys(std::string_view keys) {
    static const std::pair<std::string_view, Special> names[] = {
        {"Esc", Special::Esc},           {"Enter", Special::Enter}, {"BS", Special::Backspace},
        {"Del", Special::Delete},        {"Tab", Special::Tab},     {"Up", Special::Up},
        {"Down", Special::Down},         {"Left", Special::Left},   {"Right", Special::Right},
        {"Home", Special::Home},         {"End", Special::End},     {"PageUp", Special::PageUp},
        {"PageDown", Special::PageDown},
    };
    std::vector<KeyInput> out;
    auto u = helper::to_u32(keys);
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] != U'<') {
            out.push_back(KeyInput{u[i], false, false, false}.normalize_shift());
            continue;
        }
        auto close = u.find(U'>', i + 1);
        if (close == std::u32string::npos) throw std::invalid_argument("unclosed < in keys");
        std::string name = helper::to_utf8(u.substr(i + 1, close - i - 1));
        i = close;
        KeyInput k{U' ', false, false, false};
        // Takes off "C-" and "A-" in any order. The length check leaves at least one character to
        // serve as the key.
        while (name.size() > 2 && name[1] == '-' && (name[0] == 'C' || name[0] == 'A')) {
            (name[0] == 'C' ? k.ctrl : k.alt) = true;
            name = name.substr(2);
        }
        bool found = false;
        for (const auto& [n, s] : names) {
            if (n == name) {
                k.key = s;
                found = true;
            }
        }
        if (!found) {
            // A plain "<" opens a key name, so the character itself has to be written "<lt>".
            if (name == "lt") name = "<";
            auto c = helper::to_u32(name);
            if (c.size() != 1) throw std::invalid_argument("unknown key name " + name);
            k.key = c[0];
            k.shift = events::key::input::is_upper_letter(c[0]);
        }
        out.push_back(k);
    }
    return out;
}

Editor::Editor(std::string_view text) : state(Lines{}) {
    auto m = parse_marked(text);
    state.lines = std::move(m.lines);
    state.cursor = m.cursor;
}

void Editor::type(std::string_view keys) {
    // The whole string is parsed before the first key is sent, so a malformed one throws without
    // touching the state.
    for (const auto& k : parse_keys(keys)) handler.key_handler.on_event(k, state);
}

}  // namespace tevrol::testing
