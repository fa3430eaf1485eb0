/*
 * Draws an App into an in-memory termkit buffer, then checks the text on screen and what the App
 * remembers having drawn. Most tests prepare an App through AppSetup, call frame() and read back
 * quit_drawn or conflict_drawn, which drawing writes. The order matters: a question counts as seen
 * only after a frame, and a resize makes another frame necessary. The last test sends keys instead
 * and follows them to saving, quitting or dropping the quit question.
 */
#include "ostrel_tui/app/frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_tui/app/app.hpp"
#include "support/app_setup.hpp"

namespace frame_test {

using ostrel_core::paths::Path;
using ostrel_core::vault::write::Effect;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;

// The App is taken by non-const reference because drawing records in it which question appeared.
// Several tests call this for that effect alone and drop the buffer.
termkit::Buffer frame(App& a) {
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    ostrel_tui::draw::draw(a, buf);
    return buf;
}

std::string screen_text(const termkit::Buffer& buf) {
    std::string out;
    for (const std::string& row : buf.rows()) out += row + "\n";
    return out;
}

TEST(Frame, TabTitlesAndTheMessageLine) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    App& a = s.app();
    a.core.workspace.tabs.clear();
    for (const char* p : {"a.md", "b.md"}) {
        a.core.workspace.tabs.push_back(TabS::make(Tab::of_file(Path(p)), Mode::Live));
    }
    // The file name carries a raw escape byte, so the title check below proves that drawing strips
    // or replaces it.
    a.core.workspace.tabs.push_back(TabS::make(Tab::of_file(Path("x\x1b[31m.md")), Mode::Live));
    a.take_in({Effect::failed(Path("a.md"), "“a.md” could not be saved.")});
    const termkit::Buffer buf = frame(a);
    const std::vector<std::string> rows = buf.rows();
    // The length is counted in bytes, as substr needs: each “│” takes three bytes in UTF-8.
    EXPECT_EQ(rows.front().substr(0, std::string(" a │ b ").size()), " a │ b ");
    EXPECT_EQ(rows.front().find('\x1b'), std::string::npos);  // no escape reaches the terminal
    // The message stands in the status line, after the editor mode.
    EXPECT_NE(rows.back().find("“a.md” could not be saved."), std::string::npos) << rows.back();
    EXPECT_FALSE(a.quit_drawn);
    EXPECT_FALSE(a.conflict_drawn);
}

// The quit question counts as seen only with the stamp the frame drew; a resize or a new question voids it.
TEST(Frame, TheQuitQuestionIsRecordedAsDrawn) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    a.hold_quit(1, {"The changes to “a.md” could not be saved anywhere. They are kept here."});
    // Copied before drawing, because the resize below gives quit_stamp a new value.
    const std::uint64_t stamp = a.quit_stamp;
    const std::string text = screen_text(frame(a));
    EXPECT_NE(text.find("Quit held back"), std::string::npos);
    EXPECT_NE(text.find("could not be saved anywhere"), std::string::npos);
    EXPECT_EQ(a.quit_drawn, stamp);
    a.resize(100, 30);
    EXPECT_NE(a.quit_stamp, stamp);  // what was drawn at the old size no longer counts
    frame(a);
    EXPECT_EQ(a.quit_drawn, a.quit_stamp);
    a.end_quit_ask();
    EXPECT_FALSE(a.quit_kind);
    EXPECT_TRUE(a.quit_told.empty());
    frame(a);
    EXPECT_FALSE(a.quit_drawn);
}

TEST(Frame, TheChangedOnDiskQuestionIsAnswerableOnlyOnceConfirmedDrawn) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    App& a = s.app();
    // Two conflicts are held, and only the first is asked about; b.md serves as the wrong answer
    // further down.
    a.core.vault.held = {Path("a.md"), Path("b.md")};
    EXPECT_EQ(a.conflict_shown(), std::nullopt);  // nothing drawn yet
    frame(a);
    EXPECT_EQ(a.conflict_drawn, Path("a.md"));
    // conflict_shown() names a question that is drawn but not yet confirmed, so it is empty both
    // before the frame and after conflict_answerable() accepts the path.
    EXPECT_EQ(a.conflict_shown(), Path("a.md"));
    a.conflict_answerable(Path("b.md"));  // not the first conflict: no answer yet
    EXPECT_EQ(a.conflict_ready, std::nullopt);
    a.conflict_answerable(Path("a.md"));
    EXPECT_EQ(a.conflict_ready, Path("a.md"));
    EXPECT_EQ(a.conflict_shown(), std::nullopt);
    // A resize withdraws the readiness, and the question has to be drawn again before it can be
    // confirmed.
    a.resize(90, 30);
    EXPECT_EQ(a.conflict_ready, std::nullopt);
    frame(a);
    EXPECT_EQ(a.conflict_shown(), Path("a.md"));
    // The quit question lies over it: only that one is drawn.
    a.hold_quit(1, {});
    frame(a);
    EXPECT_EQ(a.conflict_drawn, std::nullopt);
    EXPECT_EQ(a.quit_drawn, a.quit_stamp);
}

TEST(Frame, ATooSmallScreenDrawsNoQuestion) {
    AppSetup s;
    App& a = s.app();
    a.hold_quit(1, {});
    // At 29 by 10 the question is left out, so quit_drawn stays empty and the held quit cannot
    // pass for seen.
    a.resize(29, 10);
    frame(a);
    EXPECT_FALSE(a.quit_drawn);
}

TEST(AppKeys, QuitAndTheQuitQuestion) {
    using termkit::KeyEvent;
    const KeyEvent q{termkit::KeyCode::Char, U'q', 0, {}, termkit::KeyKind::Press};
    const KeyEvent ctrl_c{
        termkit::KeyCode::Char, U'c', 0, {termkit::Modifiers::Ctrl}, termkit::KeyKind::Press};
    const KeyEvent x{termkit::KeyCode::Char, U'x', 0, {}, termkit::KeyKind::Press};
    for (const KeyEvent& key : {q, ctrl_c}) {
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        // The text is changed only in the vault, so finding it in the file shows that the key
        // saved it.
        a.core.vault.set_text(Path("a.md"), "kept");
        a.key(key);
        EXPECT_TRUE(a.quit);
        EXPECT_EQ(ostrel_test::file_bytes(s.dir / Path("a.md")), "kept");  // saved before quitting
    }
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    a.hold_quit(1, {"lost"});
    // A pending prefix shows whether a key was handled: the repeat leaves it at G, the press
    // resets it to None.
    a.prefix = ostrel_tui::views::Prefix::G;
    KeyEvent held = x;
    held.kind = termkit::KeyKind::Repeat;
    a.dirty = false;
    a.key(held);  // a key held down does nothing more than redraw
    EXPECT_TRUE(a.quit_kind);
    EXPECT_TRUE(a.dirty);
    EXPECT_EQ(a.prefix, ostrel_tui::views::Prefix::G);
    a.key(x);  // any other key: the user stays
    EXPECT_FALSE(a.quit_kind);
    EXPECT_EQ(a.prefix, ostrel_tui::views::Prefix::None);
    EXPECT_FALSE(a.quit);
}

}  // namespace frame_test
