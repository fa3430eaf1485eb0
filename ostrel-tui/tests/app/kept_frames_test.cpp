/*
 * Checks that frames drawn with a draw::Kept match frames drawn without one. Each case starts its
 * own app on a three-note vault with alpha.md open in Insert mode and one right-hand view showing.
 * Two frames through the same Kept first show that unchanged side panes are copied. The case's
 * change is then applied, and the next kept frame is compared with a fresh one, then searched for
 * the text that should have appeared or gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/draw/kept.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/events.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace kept_frames_test {

using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::press;
using RightView = ostrel_tui::views::RightView;

// The buffer takes the app's size at the time of the call, so a frame after a resize has the new
// dimensions. A null kept selects the draw that keeps nothing, which gives the reference picture.
termkit::Buffer frame(App& a, ostrel_tui::draw::Kept* kept) {
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    if (kept != nullptr) {
        ostrel_tui::frame::draw(a, buf, *kept);
    } else {
        ostrel_tui::frame::draw(a, buf);
    }
    return buf;
}

std::string text_of(const termkit::Buffer& buf) {
    std::string out;
    for (const std::string& row : buf.rows()) out += row + "\n";
    return out;
}

// Typing in the editor and changes to the vault reach the side panes of the program's frames, which keep
// the panes from frame to frame: each frame after a change is the frame drawn afresh, and shows the change.
TEST(KeptFrames, ChangesMadeWhileTypingShowInTheSidePanes) {
    struct Case {
        const char* name;
        RightView view;
        std::function<void(App&)> change;
        const char* shows;
        const char* gone;  // a text no longer shown, or empty
    };
    auto type = [](App& a, std::u32string_view keys) {
        for (char32_t c : keys) ostrel_tui::input::on_key(a, press(c));
    };
    const Case cases[] = {
        {"a link typed shows among the outgoing links", RightView::Outgoing,
         [&](App& a) { type(a, U" [[gamma]]"); }, "gamma", "No links in this note."},
        {"a heading typed shows in the outline", RightView::Outline,
         [&](App& a) {
             // Enter comes first because a # makes a heading only at the start of a row.
             ostrel_tui::input::on_key(a, press(termkit::KeyCode::Enter));
             type(a, U"# Fresh heading");
         },
         "Fresh heading", "No headings in this note."},
        {"a tag typed shows among the tags", RightView::Tags, [&](App& a) { type(a, U" #fresh"); }, "#fresh",
         ""},
        {"a backlink written in another note shows among the backlinks", RightView::Backlinks,
         [](App& a) {
             a.take_in(a.core.run(Command{Command::SetText{Path("beta.md"), "See [[alpha]].\n"}}, a.docs));
         },
         "See [[alpha]].", "No backlinks found."},
        {"a note added shows in the tree", RightView::Backlinks,
         [](App& a) { a.take_in(a.core.run(Command{Command::NewFolder{Path()}}, a.docs)); }, "Untitled", ""},
        {"a renamed note shows its new name in the tree", RightView::Backlinks,
         [](App& a) {
             // The search covers the whole screen, so "beta" must be absent from every pane, not
             // just the tree.
             a.take_in(a.core.run(Command{Command::Rename{Path("beta.md"), "delta"}}, a.docs));
         },
         "delta", "beta"},
        {"a smaller screen", RightView::Backlinks, [](App& a) { a.resize(110, 20); }, "alpha", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"alpha.md", "beta.md", "gamma.md"});
        s.write("alpha.md", "Alpha text\n");
        App& a = s.app();
        // The text was written after the start, so the vault reloads before the note is opened.
        a.take_in(a.core.run(Command{Command::Reload{}}, a.docs));
        s.open("alpha.md");
        a.resize(120, 24);
        a.right_shown = true;
        a.right_view = c.view;
        a.core.workspace.tabs[a.core.workspace.current].mode = ostrel_core::workspace::Mode::Live;
        type(a, U"i");  // the editor, in Insert mode
        ostrel_tui::draw::Kept kept;
        // This frame only fills kept; its picture is dropped, and the next frame has panes to
        // copy.
        frame(a, &kept);
        const termkit::Buffer same = frame(a, &kept);
        EXPECT_EQ(kept.copied, 2u);  // nothing changed: both panes copied
        EXPECT_EQ(same.cells(), frame(a, nullptr).cells());
        c.change(a);
        const termkit::Buffer after = frame(a, &kept);
        // Texts are compared as well as cells because a mismatch in rows is readable in the
        // failure output.
        EXPECT_EQ(text_of(after), text_of(frame(a, nullptr)));
        EXPECT_EQ(after.cells(), frame(a, nullptr).cells());
        EXPECT_NE(text_of(after).find(c.shows), std::string::npos) << text_of(after);
        // An empty string is found at position 0 of any text, so without this guard cases with
        // nothing to lose would fail.
        if (*c.gone != '\0') {
            EXPECT_EQ(text_of(after).find(c.gone), std::string::npos) << text_of(after);
        }
    }
}

}  // namespace kept_frames_test
