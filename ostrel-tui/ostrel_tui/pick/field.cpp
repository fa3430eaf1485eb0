/*
 * Edits a UTF-8 text whose cursor counts characters, not bytes, and zeroes the old buffer whenever
 * the text is replaced. An edit turns the cursor into a byte offset, builds the new text in a
 * separate string and swaps it in through replace(). While `fresh` is set the text acts as if
 * wholly selected: typing replaces it and a deletion clears it.
 */
#include "ostrel_tui/pick/field.hpp"

#include <string.h>

#include <utility>

#include "termkit/unicode.hpp"

namespace ostrel_tui::pick {

using termkit::KeyCode;

// Uses explicit_bzero because a plain memset on bytes that are not read again may be optimised
// away.
void zero(std::string& s) noexcept {
    // The whole buffer: a short string keeps its bytes inside the object, a moved-from one may keep stale
    // bytes past its new length.
    if (s.capacity() > 0) explicit_bzero(s.data(), s.capacity());
    s.clear();
}

// The cursor starts at the end. chars() reads text, so the class must declare text before cursor.
Field::Field(std::string_view t) : text(t), cursor(chars()) {}

// Copies and then wipes the source, since moving a short string could leave its bytes behind in
// the old object.
Field::Field(Field&& other) noexcept : text(other.text), cursor(other.cursor), fresh(other.fresh) {
    other.wipe();
}

Field& Field::operator=(const Field& other) {
    if (this != &other) {
        replace(other.text);
        cursor = other.cursor;
        fresh = other.fresh;
    }
    return *this;
}

Field& Field::operator=(Field&& other) noexcept {
    // Without this check a self-move would end in wipe() and lose the text.
    if (this != &other) {
        replace(other.text);
        cursor = other.cursor;
        fresh = other.fresh;
        other.wipe();
    }
    return *this;
}

Field::~Field() {
    zero(text);
}

void Field::wipe() noexcept {
    zero(text);
    cursor = 0;
    fresh = false;
}

// The argument is a string of its own, complete before text is zeroed, so callers may build it
// from text. After the swap it carries the zeroed buffer away.
void Field::replace(std::string next) noexcept {
    zero(text);
    text.swap(next);
}

// Gives the byte offset of a character: in "aéb" index 2 is byte 3. An index past the end gives
// the end.
std::size_t Field::byte(std::string_view t, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < t.size(); ++i) termkit::decode_utf8(t, pos);
    return pos;
}

std::size_t Field::chars() const {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) termkit::decode_utf8(text, pos);
    return n;
}

void Field::insert(std::string_view s) {
    const std::size_t added = Field(s).cursor;
    if (fresh) {
        replace(std::string(s));
        cursor = added;
        fresh = false;
        return;
    }
    const std::size_t at = byte(text, cursor);
    std::string next;
    // Reserving the full size keeps the appends from reallocating, which would free a buffer of
    // text without zeroing it.
    next.reserve(text.size() + s.size());
    next.append(text, 0, at);
    next.append(s);
    next.append(text, at);
    replace(std::move(next));
    cursor += added;
}

namespace {

// The text without the bytes [from, to).
std::string cut_out(const std::string& text, std::size_t from, std::size_t to) {
    std::string next;
    next.reserve(text.size() - (to - from));
    next.append(text, 0, from);
    next.append(text, to);
    return next;
}

char32_t lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

}  // namespace

// Returns whether the text changed, so cursor moves return false. They still end `fresh`, while a
// key that does nothing here puts it back through nothing().
bool Field::key(const termkit::KeyEvent& k) {
    const bool was_fresh = fresh;
    fresh = false;
    const std::size_t n = chars();
    const bool ctrl = k.mods.ctrl();
    const bool alt = k.mods.alt();
    const char32_t c = lower(k.ch);
    auto ctrl_is = [&](char32_t letter) { return k.code == KeyCode::Char && ctrl && !alt && c == letter; };
    auto nothing = [&] {
        fresh = was_fresh;
        return false;
    };
    auto clear_all = [&] {
        const bool changed = !text.empty();
        wipe();
        return changed;
    };

    if (k.code == KeyCode::Left && !ctrl && !alt) {
        if (cursor > 0) --cursor;
        return false;
    }
    if (k.code == KeyCode::Right && !ctrl && !alt) {
        if (cursor < n) ++cursor;
        return false;
    }
    if ((k.code == KeyCode::Home && !ctrl && !alt) || ctrl_is(U'a')) {
        cursor = 0;
        return false;
    }
    if ((k.code == KeyCode::End && !ctrl && !alt) || ctrl_is(U'e')) {
        cursor = n;
        return false;
    }
    if ((k.code == KeyCode::Backspace && !ctrl && !alt) || ctrl_is(U'h')) {
        if (was_fresh) return clear_all();
        if (cursor == 0) return false;
        replace(cut_out(text, byte(text, cursor - 1), byte(text, cursor)));
        --cursor;
        return true;
    }
    if ((k.code == KeyCode::Delete && !ctrl && !alt) || ctrl_is(U'd')) {
        if (was_fresh) return clear_all();
        if (cursor >= n) return false;
        replace(cut_out(text, byte(text, cursor), byte(text, cursor + 1)));
        return true;
    }
    if (ctrl_is(U'k')) {
        const std::size_t at = byte(text, cursor);
        if (at == text.size()) return nothing();
        replace(cut_out(text, at, text.size()));
        return true;
    }
    if (ctrl_is(U'u')) {
        const std::size_t at = byte(text, cursor);
        if (at == 0) return nothing();
        cursor = 0;
        replace(cut_out(text, 0, at));
        return true;
    }
    if (ctrl_is(U'w')) {
        // Back over blanks, then back over non-blanks; only U+0020 separates words.
        const std::size_t to = byte(text, cursor);
        // `from` counts bytes and `start` characters, and both step back together. With "one two
        // " and the cursor at 9, blanks take start to 7, the word takes it to 4, and "one " stays.
        std::size_t from = to;
        std::size_t start = cursor;
        while (start > 0 && text[from - 1] == ' ') --from, --start;
        while (start > 0) {
            const std::size_t prev = byte(text, start - 1);
            if (text[prev] == ' ') break;
            from = prev;
            --start;
        }
        if (from == to) return nothing();
        cursor = start;
        replace(cut_out(text, from, to));
        return true;
    }
    if (k.code == KeyCode::Char && !ctrl && !alt) {
        // A scalar value UTF-8 cannot carry is no character.
        if (k.ch > 0x10FFFF || (k.ch >= 0xD800 && k.ch <= 0xDFFF)) return nothing();
        std::string s;
        termkit::append_utf8(s, k.ch);
        // Typing "a" over a fresh "a" leaves the same text, so it reports no change.
        const bool changed = !was_fresh || text != s;
        // insert() reads `fresh` to choose between replacing and splicing, so the flag cleared at
        // the top must be back first.
        fresh = was_fresh;
        insert(s);
        zero(s);
        return changed;
    }
    return nothing();
}

}  // namespace ostrel_tui::pick
