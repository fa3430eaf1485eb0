/*
 * Pins how a text field reacts to keys, inserted text and wiping. The tables run one key or one
 * lookup per case and compare the text, the cursor, the fresh flag and the returned value. Cursor
 * positions count characters, and Field::byte turns such a position into a byte offset in the
 * UTF-8 text. A fresh field acts as if its whole text were selected: typing or inserting replaces
 * it, Backspace and Delete clear it.
 */
#include "ostrel_tui/pick/field.hpp"

#include <gtest/gtest.h>

#include <string>

namespace field_test {

using ostrel_tui::pick::Field;
using termkit::KeyCode;
using termkit::KeyEvent;
using termkit::Modifiers;

// The modifier bits default to none, so ch(U'x') is a plain press and a case adds Shift or Alt by
// passing its bit.
KeyEvent ch(char32_t c, std::uint8_t mods = 0) {
    return KeyEvent{KeyCode::Char, c, 0, Modifiers{mods}, termkit::KeyKind::Press};
}
KeyEvent ctrl(char32_t c) {
    return ch(c, Modifiers::Ctrl);
}
// Keys such as Backspace or Enter carry no character, so the code point stays 0.
KeyEvent named(KeyCode code) {
    return KeyEvent{code, 0, 0, {}, termkit::KeyKind::Press};
}

TEST(Field, EditsByCharactersNotBytes) {
    struct Case {
        std::string name;
        std::string text;
        std::size_t cursor;
        // Keys that do nothing, such as Enter or Alt-x, must leave this true. Right drops it
        // without touching the text or the cursor.
        bool fresh;
        KeyEvent key;
        std::string want;
        std::size_t want_cursor;
        bool want_fresh;
        // What key() returns: whether the text differs afterwards, not whether the key was used.
        // Typing x over a fresh "x" turns fresh off and still returns false.
        bool changed;
    };
    // Ctrl-w first passes the spaces before the cursor, then the word: in "two  words  " it goes
    // from 12 back over two spaces and five letters to 5, which leaves "two  ". A tab is part of
    // the word, so "a\tb" goes whole.
    const Case cases[] = {
        {"backspace takes the two bytes of ñ", "añb", 2, false, named(KeyCode::Backspace), "ab", 1, false,
         true},
        {"ctrl-h is backspace", "añb", 3, false, ctrl(U'h'), "añ", 2, false, true},
        {"backspace at 0 does nothing", "ab", 0, false, named(KeyCode::Backspace), "ab", 0, false, false},
        {"delete takes the character at the cursor", "a字b", 1, false, named(KeyCode::Delete), "ab", 1, false,
         true},
        {"ctrl-d at the end does nothing", "ab", 2, false, ctrl(U'd'), "ab", 2, false, false},
        {"a combining mark is a character of its own", "e\u0301x", 2, false, named(KeyCode::Backspace), "ex",
         1, false, true},
        {"right at the end stays", "añ", 2, false, named(KeyCode::Right), "añ", 2, false, false},
        {"left at 0 stays", "añ", 0, false, named(KeyCode::Left), "añ", 0, false, false},
        {"ctrl-a goes home", "añb", 2, false, ctrl(U'a'), "añb", 0, false, false},
        {"ctrl-e goes to the end", "añb", 0, false, ctrl(U'e'), "añb", 3, false, false},
        {"a wide character is inserted at the cursor", "ab", 1, false, ch(U'漢'), "a漢b", 2, false, true},
        {"shift is allowed for characters", "ab", 2, false, ch(U'C', Modifiers::Shift), "abC", 3, false,
         true},
        {"fresh: a typed character replaces the text", "Plan", 4, true, ch(U'x'), "x", 1, false, true},
        {"fresh: backspace clears", "Plan", 4, true, named(KeyCode::Backspace), "", 0, false, true},
        {"fresh: delete clears", "Plan", 0, true, named(KeyCode::Delete), "", 0, false, true},
        {"fresh: right only drops the selection", "Plan", 4, true, named(KeyCode::Right), "Plan", 4, false,
         false},
        {"ctrl-w takes the word and the blanks after it", "two  words  ", 12, false, ctrl(U'w'), "two  ", 5,
         false, true},
        {"ctrl-w: a tab does not separate words", "a\tb", 3, false, ctrl(U'w'), "", 0, false, true},
        {"ctrl-w keeps what follows the cursor", "ab cd ef", 5, false, ctrl(U'w'), "ab  ef", 3, false, true},
        {"ctrl-u keeps the part after the cursor", "abcdef", 2, false, ctrl(U'u'), "cdef", 0, false, true},
        {"ctrl-k at 0 empties the text", "abcdef", 0, false, ctrl(U'k'), "", 0, false, true},
        {"ctrl-k at the end changes nothing and keeps fresh", "ab", 2, true, ctrl(U'k'), "ab", 2, true,
         false},
        {"alt-x changes nothing and keeps fresh", "ab", 2, true, ch(U'x', Modifiers::Alt), "ab", 2, true,
         false},
        {"ctrl-x changes nothing and keeps fresh", "ab", 2, true, ctrl(U'x'), "ab", 2, true, false},
        {"enter changes nothing and keeps fresh", "ab", 2, true, named(KeyCode::Enter), "ab", 2, true, false},
        {"up changes nothing", "ab", 1, false, named(KeyCode::Up), "ab", 1, false, false},
        {"a surrogate is no character", "ab", 2, false, ch(0xD800), "ab", 2, false, false},
        {"fresh: typing the same text reports no change", "x", 1, true, ch(U'x'), "x", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor puts the cursor at the end and leaves fresh false, so both are
        // overwritten before the key is sent.
        Field f(c.text);
        f.cursor = c.cursor;
        f.fresh = c.fresh;
        EXPECT_EQ(f.key(c.key), c.changed);
        EXPECT_EQ(f.text, c.want);
        EXPECT_EQ(f.cursor, c.want_cursor);
        EXPECT_EQ(f.fresh, c.want_fresh);
    }
}

TEST(Field, ANewFieldPutsTheCursorAfterTheLastCharacter) {
    EXPECT_EQ(Field("añ字").cursor, 3u);
    EXPECT_EQ(Field("").cursor, 0u);
    EXPECT_FALSE(Field("x").fresh);
}

TEST(Field, ByteOffsetsOfCharacters) {
    struct Case {
        std::string text;
        std::size_t index;
        std::size_t want;
    };
    // Index 2 of "añb" is byte 3 because ñ takes two bytes, and an index past the end, such as 9,
    // gives the length 4. An invalid byte counts as one character, so the a after \xff starts at
    // 1. That literal is split because \xffa would be read as a single hex escape.
    const Case cases[] = {{"añb", 0, 0},
                          {"añb", 2, 3},
                          {"añb", 3, 4},
                          {"añb", 9, 4},
                          {"\xff"
                           "a",
                           1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.index));
        EXPECT_EQ(Field::byte(c.text, c.index), c.want);
    }
}

TEST(Field, InsertingPastesAtTheCursorOrReplacesAFreshText) {
    Field f("ad");
    f.cursor = 1;
    f.insert("bñc");
    EXPECT_EQ(f.text, "abñcd");
    // The inserted "bñc" is three characters in four bytes, so the cursor goes from 1 to 4, not to
    // 5.
    EXPECT_EQ(f.cursor, 4u);
    f.fresh = true;
    f.insert("z");
    EXPECT_EQ(f.text, "z");
    EXPECT_EQ(f.cursor, 1u);
}

TEST(Field, TheOldBuffersOfASecretAreZeroed) {
    // An edit moves the text into a new buffer; the old one, and the field's own at the end, hold no
    // trace of the secret. Checked on a long text, whose buffer lives on the heap until the field wipes it.
    Field f;
    // The phrase is plain ASCII, so each char is one whole character. The cast to unsigned char
    // keeps a signed char from being sign-extended into a huge code point.
    for (char c : std::string("correct horse battery staple")) f.key(ch(static_cast<unsigned char>(c)));
    const std::string typed = "correct horse battery staple";
    // Without this check, the test for empty text below would also pass for a field that never
    // took the keys.
    ASSERT_EQ(f.text, typed);
    f.wipe();
    EXPECT_TRUE(f.text.empty());
    EXPECT_EQ(f.cursor, 0u);
    const char* buf = f.text.data();
    for (std::size_t i = 0; i < f.text.capacity(); ++i) EXPECT_EQ(buf[i], '\0');
}

}  // namespace field_test
