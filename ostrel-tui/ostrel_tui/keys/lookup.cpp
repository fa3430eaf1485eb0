/*
 * Answers questions about the key table by scanning it. An event goes through find_row, which
 * tries the context's own rows first and then a fixed chain of other contexts; lookup hands back
 * the act of the row found. In the other direction, key_of finds a key for an act, while help
 * gathers the rows by context and markdown prints those groups. The spelling of keys comes from
 * key_name throughout.
 */
#include "ostrel_tui/keys/lookup.hpp"

#include <array>
#include <utility>

#include "termkit/unicode.hpp"

namespace ostrel_tui::keys {

using C = Ctx::Kind;

namespace lookup_rows {

using termkit::KeyCode;
using termkit::Modifiers;

// Compares only the field that belongs to the code: the character for Char, the number for F. For
// other keys the code is enough.
bool same_code(const Key& row, const termkit::KeyEvent& e) {
    if (row.code != e.code) return false;
    if (row.code == KeyCode::Char) return row.ch == e.ch;
    if (row.code == KeyCode::F) return row.fn == e.fn;
    return true;
}

// Shift plays no part for a character (it is in the character already) and for BackTab (which is
// Shift-Tab); every other key must agree on all six flags.
std::uint8_t normal_mods(KeyCode code, Modifiers m) {
    if (code == KeyCode::Char || code == KeyCode::BackTab) return m.bits & ~Modifiers::Shift;
    return m.bits;
}

// Both sides are normalised, so a G reported with the Shift flag still matches the row for G,
// which has none. The first matching row wins.
const Binding* first_in(Ctx ctx, const termkit::KeyEvent& e) {
    const std::uint8_t mods = normal_mods(e.code, e.mods);
    for (const Binding& b : table()) {
        if (b.ctx == ctx && same_code(b.key, e) && normal_mods(b.key.code, b.key.mods) == mods) return &b;
    }
    return nullptr;
}

bool lists(Ctx::Kind k) {
    return k == C::Tree || k == C::Note || k == C::Sidebar || k == C::Results || k == C::Bookmarks ||
           k == C::Base || k == C::Recovery;
}

std::string_view code_name(KeyCode code) {
    switch (code) {
        case KeyCode::Enter:
            return "Enter";
        case KeyCode::Left:
            return "←";
        case KeyCode::Right:
            return "→";
        case KeyCode::Up:
            return "↑";
        case KeyCode::Down:
            return "↓";
        case KeyCode::Home:
            return "Home";
        case KeyCode::End:
            return "End";
        case KeyCode::PageUp:
            return "PgUp";
        case KeyCode::PageDown:
            return "PgDn";
        case KeyCode::Tab:
            return "Tab";
        case KeyCode::BackTab:
            return "Shift-Tab";
        case KeyCode::Esc:
            return "Esc";
        case KeyCode::Backspace:
            return "Backspace";
        case KeyCode::Delete:
            return "Delete";
        case KeyCode::Insert:
            return "Insert";
        case KeyCode::Char:
        case KeyCode::F:
            // key_name writes these two itself, from the character or the number.
            break;
    }
    return {};
}

std::vector<HelpGroup> build_help() {
    std::vector<HelpGroup> groups;
    for (const Binding& b : table()) {
        HelpGroup* group = nullptr;
        for (HelpGroup& g : groups) {
            if (g.ctx == b.ctx) group = &g;
        }
        // Adding a group may move the earlier ones, so the pointer is looked up afresh for each
        // row and never kept.
        if (group == nullptr) group = &groups.emplace_back(HelpGroup{b.ctx, {}});
        const std::string name = key_name(b.key);
        HelpEntry* entry = nullptr;
        for (HelpEntry& e : group->entries) {
            if (e.text == b.text) entry = &e;
        }
        if (entry != nullptr) {
            // Rows merge even when others stand between them: in the Question context n, Esc and
            // Ctrl-c become "n / Esc / Ctrl-c".
            entry->keys += " / " + name;
        } else {
            group->entries.push_back(HelpEntry{name, b.text});
        }
    }
    return groups;
}

}  // namespace lookup_rows

// In the file tree, h is found in the tree's own rows, j in Movement and q in Everywhere. Because
// the own rows come first, a context can give a shared key another meaning.
const Binding* find_row(Ctx ctx, const termkit::KeyEvent& event) {
    if (event.kind == termkit::KeyKind::Release) return nullptr;
    if (const Binding* b = lookup_rows::first_in(ctx, event)) return b;
    const C k = ctx.kind;
    // Help gets Movement but not Everywhere, so j scrolls there while Tab finds nothing.
    if (lookup_rows::lists(k) || k == C::Help) {
        if (const Binding* b = lookup_rows::first_in(C::Movement, event)) return b;
    }
    if (lookup_rows::lists(k) || k == C::Everywhere) return lookup_rows::first_in(C::Everywhere, event);
    // Enter takes the offer through Completion's own row; Ctrl-s has none there and still saves
    // through the insert mode row.
    if (k == C::Completion) return lookup_rows::first_in(Ctx::editor(EditorMode::Insert), event);
    return nullptr;
}

std::optional<Act> lookup(Ctx ctx, const termkit::KeyEvent& event) {
    if (const Binding* b = find_row(ctx, event)) return b->act;
    return std::nullopt;
}

std::string key_name(const Key& key) {
    std::string out;
    // Shift is not written: a capital shows it by itself, and BackTab has it in its name.
    if (key.mods.ctrl()) out += "Ctrl-";
    if (key.mods.alt()) out += "Alt-";
    if (key.code == termkit::KeyCode::Char) {
        if (key.ch == U' ') {
            out += "Space";
        } else {
            termkit::append_utf8(out, key.ch);
        }
    } else if (key.code == termkit::KeyCode::F) {
        out += "F" + std::to_string(key.fn);
    } else {
        out += lookup_rows::code_name(key.code);
    }
    return out;
}

std::string key_of(const Act& act) {
    // The order decides which key is shown: the next tab gives "]" from Everywhere, although "gt"
    // is bound too. The prefix is the text of the key typed before.
    static const std::array<std::pair<Ctx, std::string_view>, 6> searched{{
        {C::Everywhere, ""},
        {C::Note, ""},
        {C::Movement, ""},
        {C::AfterZ, "z"},
        {C::AfterG, "g"},
        {C::AfterCtrlW, "Ctrl-w "},
    }};
    for (const auto& [ctx, prefix] : searched) {
        for (const Binding& b : table()) {
            if (b.ctx == ctx && b.act == act) return std::string(prefix) + key_name(b.key);
        }
    }
    return {};
}

// The entries view the texts of the rows, which stay valid because the table is static as well.
const std::vector<HelpGroup>& help() {
    static const std::vector<HelpGroup> groups = lookup_rows::build_help();
    return groups;
}

std::string markdown() {
    std::string out;
    for (const HelpGroup& g : help()) {
        out += "\n### ";
        out += title(g.ctx);
        out += "\n\n";
        if (const std::string_view n = note(g.ctx); !n.empty()) {
            out += n;
            out += "\n\n";
        }
        out += "| Keys | What they do |\n| --- | --- |\n";
        for (const HelpEntry& e : g.entries) {
            out += "| ";
            std::string_view keys = e.keys;
            bool first = true;
            while (true) {
                // Splits the joined keys again: "S / /" gives S, then a remainder of "/" with no
                // separator, which ends the loop. On that last turn substr takes the whole rest.
                const std::size_t at = keys.find(" / ");
                if (!first) out += ", ";
                first = false;
                out += '`';
                out += keys.substr(0, at);
                out += '`';
                if (at == std::string_view::npos) break;
                keys.remove_prefix(at + 3);
            }
            out += " | ";
            for (const char c : e.text) {
                // A bare | would end the table cell.
                if (c == '|') out += '\\';
                out += c;
            }
            out += " |\n";
        }
    }
    return out;
}

}  // namespace ostrel_tui::keys
