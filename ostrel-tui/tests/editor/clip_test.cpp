/*
 * Checks the clipboard shared by the editors and the App, and the OSC 52 sequences it queues for
 * the terminal. Text arrives from an editor through set_text or from the App through copy; it is
 * kept for later puts and, unless held back, encoded and queued. The queue and the count of
 * refused texts are emptied by being read. Editors and the App differ in one point that matters
 * here: a leading line feed means whole rows only when it comes from an editor.
 */
#include "ostrel_tui/editor/clip.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/editor/ed.hpp"

namespace clip_test {

using ostrel_core::paths::Path;
using ostrel_tui::editor::Clip;
using ostrel_tui::editor::Ed;
using ostrel_tui::editor::osc52;
using Key = tevrol::events::key::KeyInput;

// The borrow of the state ends with each statement, so the next key, or a reader such as text_of,
// can borrow it again.
void type(Ed& e, std::u32string_view keys) {
    for (char32_t c : keys) e.keys.on_key_event(Key{c}.normalize_shift(), *e.state.borrow_mut());
}

std::string text_of(const Ed& e) {
    return e.state.borrow()->lines.text();
}

TEST(Osc52, ExactBytes) {
    struct Case {
        std::string_view text;
        std::string_view bytes;
    };
    // The sequence is ESC, "]52;c;", the text in Base64 and BEL. One, two and three bytes cover
    // both kinds of padding and none. The last case gives its length because a NUL would end the
    // literal, and its bytes 00 FF FE encode to "AP/+", which uses the last two characters of the
    // alphabet.
    const Case cases[] = {
        {"", "\x1b]52;c;\a"},
        {"f", "\x1b]52;c;Zg==\a"},
        {"fo", "\x1b]52;c;Zm8=\a"},
        {"foo", "\x1b]52;c;Zm9v\a"},
        {"foob", "\x1b]52;c;Zm9vYg==\a"},
        {"ü\n", "\x1b]52;c;w7wK\a"},
        {std::string_view("\0\xff\xfe", 3), "\x1b]52;c;AP/+\a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(osc52(c.text), c.bytes);
    }
    // No line breaks however long.
    EXPECT_EQ(osc52(std::string(300, 'a')).find('\n'), std::string::npos);
}

// What the editors and the App put in, what is queued for the terminal and how `p` puts it afterwards.
TEST(ClipQueue, YanksCopiesAndPuts) {
    struct Case {
        std::string name;
        std::u32string keys;   // typed into the editor over "abc def\nxyz"
        std::string app_copy;  // or, when not empty, the App's own copy
        std::vector<std::string> queued;
        std::string after_put;  // the editor's text after `p` on the first row
    };
    // Put after the first character, "abc " turns "abc def" into "aabc bc def", while a yanked row
    // goes below the current one. The App's "\nq" is split into the row at the cursor instead,
    // although an editor's text of that form would be a row.
    const Case cases[] = {
        {"yy sends the row with its line feed after it",
         U"yy",
         "",
         {osc52("abc def\n")},
         "abc def\nabc def\nxyz"},
        {"yw sends the word alone, put character-wise", U"yw", "", {osc52("abc ")}, "aabc bc def\nxyz"},
        {"dd sends the row it cut", U"dd", "", {osc52("abc def\n")}, "xyz\nabc def"},
        {"the App's copy that starts with a line feed is put character-wise",
         U"",
         "\nq",
         {osc52("\nq")},
         "a\nqbc def\nxyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed e(Path("a.md"), "abc def\nxyz", 1, clip);
        if (!c.app_copy.empty()) clip.copy(c.app_copy);
        type(e, c.keys);
        EXPECT_EQ(clip.take_queue(), c.queued);
        // A second read finds nothing, so a text isn't sent to the terminal twice.
        EXPECT_TRUE(clip.take_queue().empty());
        // Yanks and cuts may leave the cursor elsewhere; the put is checked from the start of the
        // text.
        e.state.borrow_mut()->cursor = {0, 0};
        type(e, U"p");
        EXPECT_EQ(text_of(e), c.after_put);
    }
}

TEST(ClipQueue, QuietKeepsEditorTextsFromTheTerminalButNotTheAppsCopy) {
    Clip clip;
    clip.copy("kept");
    (void)clip.take_queue();
    // The App's copy sets this flag, and the editor's text below clears it with its leading line
    // feed.
    EXPECT_TRUE(clip.charwise());
    clip.set_quiet(true);
    clip.set_text("\nline");
    EXPECT_TRUE(clip.take_queue().empty());
    EXPECT_EQ(clip.get_text(), "\nline");
    EXPECT_FALSE(clip.charwise());
    clip.copy("app");
    EXPECT_EQ(clip.take_queue(), std::vector<std::string>{osc52("app")});
    clip.set_quiet(false);
    clip.set_text("x");
    // Only the new text is queued: what was held back while quiet isn't sent later.
    EXPECT_EQ(clip.take_queue(), std::vector<std::string>{osc52("x")});
}

// Only the pair CR LF is replaced; the lone CR between "b" and "c" stays.
TEST(ClipQueue, GetTextMakesCrLfLf) {
    Clip clip;
    clip.copy("a\r\nb\rc\r\n");
    EXPECT_EQ(clip.get_text(), "a\nb\rc\n");
}

// A text too large for one terminal write is kept for the editors and counted, not sent.
TEST(ClipQueue, TooLargeIsKeptButNotSent) {
    using ostrel_tui::editor::osc52_max_text;
    struct Case {
        std::size_t size;
        bool app;
        std::size_t queued;
        std::size_t refused;
    };
    // The limit itself is still allowed and is measured on the plain text, before Base64 makes it
    // longer. One byte more is refused from an editor and from the App alike.
    const Case cases[] = {
        {osc52_max_text, false, 1, 0},
        {osc52_max_text + 1, false, 0, 1},
        {osc52_max_text + 1, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.app ? " app" : " editor"));
        Clip clip;
        const std::string text(c.size, 'z');
        c.app ? clip.copy(text) : clip.set_text(text);
        EXPECT_EQ(clip.take_queue().size(), c.queued);
        EXPECT_EQ(clip.take_refused(), c.refused);
        // Reading the count sets it back to zero.
        EXPECT_EQ(clip.take_refused(), 0u);
        EXPECT_EQ(clip.get_text().size(), c.size);
    }
}

}  // namespace clip_test
