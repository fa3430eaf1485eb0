#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/events.hpp"
#include "support/app_setup.hpp"
#include "support/fake_agent.hpp"

namespace app_frame_test {

using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;

termkit::Buffer frame(App& a) {
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    ostrel_tui::frame::draw(a, buf);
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
    a.core.workspace.tabs.push_back(TabS::make(Tab::of_file(Path("x\x1b[31m.md")), Mode::Live));
    a.take_in({Effect::failed(Path("a.md"), "“a.md” could not be saved.")});
    const termkit::Buffer buf = frame(a);
    const std::vector<std::string> rows = buf.rows();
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
    const std::uint64_t stamp = a.quit_stamp;
    const std::string text = screen_text(frame(a));
    EXPECT_NE(text.find("Not quit: not all could be saved"), std::string::npos);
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
    a.core.vault.held = {Path("a.md"), Path("b.md")};
    EXPECT_EQ(a.conflict_shown(), std::nullopt);  // nothing drawn yet
    frame(a);
    EXPECT_EQ(a.conflict_drawn, Path("a.md"));
    EXPECT_EQ(a.conflict_shown(), Path("a.md"));
    a.conflict_answerable(Path("b.md"));  // not the first conflict: no answer yet
    EXPECT_EQ(a.conflict_ready, std::nullopt);
    a.conflict_answerable(Path("a.md"));
    EXPECT_EQ(a.conflict_ready, Path("a.md"));
    EXPECT_EQ(a.conflict_shown(), std::nullopt);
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

// The App's open question reaches the screen with what it names; a chat offer without an agent has no y.
TEST(Frame, TheOpenQuestionIsDrawn) {
    using ostrel_tui::app::Overlay;
    using ostrel_tui::app::Question;
    struct Case {
        Question question;
        std::vector<std::string> shown;
        std::string absent;
    };
    const Case cases[] = {
        {Question::Delete, {"Delete file", "Move “a.md” to the vault's trash?", "y Delete    n Cancel"}, ""},
        {Question::RemoveProp, {"Remove property", "Remove the property “tags” of “a.md”?"}, ""},
        {Question::Problem, {"Push rejected", "The remote moved on.", "n Close"}, "y Start chat"},
        {Question::AbortMerge, {"Abort the merge?", "y Abort merge    n Keep merging"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.front());
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        Overlay o = Overlay::asking(c.question);
        o.path = Path("a.md");
        o.name = "tags";
        o.title = "Push rejected";
        o.text = "The remote moved on.";
        a.overlay = o;
        const std::string text = screen_text(frame(a));
        for (const std::string& want : c.shown)
            EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        if (!c.absent.empty()) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
    }
}

// A chat offer says why no chat can start: not set up without an endpoint; with one that does not answer,
// the agent's own notice, and never that it is not set up.
TEST(Frame, AChatOfferSaysWhyTheAgentCannotBeAsked) {
    using ostrel_tui::app::Overlay;
    using ostrel_tui::app::Question;
    struct Case {
        const char* what;
        std::string base_url;
        std::optional<std::string> notice;
        std::string shown;
        std::string absent;
    };
    const Case cases[] = {
        {"not set up", "", "The agent is not set up: give it an endpoint in the settings.",
         "The agent is not set up", "The agent is not available"},
        {"not answering", "https://api.example/v1",
         "The agent is not available: its endpoint does not answer. It is looked for again every few "
         "seconds.\nConnection reset",
         "The agent is not available", "not set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        auto fake = std::make_unique<ostrel_tui::testing::FakeAgent>();
        fake->shown.endpoint.base_url = c.base_url;
        fake->shown.notice = c.notice;
        a.core.agent = std::move(fake);
        Overlay o = Overlay::asking(Question::Problem);
        o.title = "Push rejected";
        o.text = "The remote moved on.";
        a.overlay = o;
        const std::string text = screen_text(frame(a));
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        EXPECT_EQ(text.find("y Start chat"), std::string::npos) << text;
    }
}

TEST(Frame, ATooSmallScreenDrawsNoQuestion) {
    AppSetup s;
    App& a = s.app();
    a.hold_quit(1, {});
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
        a.core.vault.set_text(Path("a.md"), "kept");
        ostrel_tui::input::on_key(a, key);
        EXPECT_TRUE(a.quit);
        EXPECT_EQ(ostrel_test::file_bytes(s.dir / Path("a.md")), "kept");  // saved before quitting
    }
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    a.hold_quit(1, {"lost"});
    a.prefix = ostrel_tui::views::Prefix::G;
    KeyEvent held = x;
    held.kind = termkit::KeyKind::Repeat;
    a.dirty = false;
    // A key held down does nothing more than redraw, but the question came since the prefix was typed:
    // the prefix is dropped.
    ostrel_tui::input::on_key(a, held);
    EXPECT_TRUE(a.quit_kind);
    EXPECT_TRUE(a.dirty);
    EXPECT_EQ(a.prefix, ostrel_tui::views::Prefix::None);
    ostrel_tui::input::on_key(a, x);  // any other key: the user stays
    EXPECT_FALSE(a.quit_kind);
    EXPECT_EQ(a.prefix, ostrel_tui::views::Prefix::None);
    EXPECT_FALSE(a.quit);
}

// The main pane shows the note's reading page, or its editor once the tab is edited.
TEST(Frame, TheMainPaneShowsTheEditorOrThePage) {
    AppSetup s;
    s.start({"b.md"});
    s.write("a.md", "# Head\nbody text\n");
    App& a = s.app();
    a.take_in(a.core.rescan(a.docs));
    s.open("a.md");
    std::string text = screen_text(frame(a));
    EXPECT_NE(text.find("Head"), std::string::npos) << text;
    EXPECT_EQ(text.find("# Head"), std::string::npos) << text;

    ostrel_tui::editor::Ed ed(Path("a.md"), "# Head\nbody text\n", 0, a.clip);
    ed.editing = true;
    a.editors.emplace(s.current_id(), std::move(ed));
    text = screen_text(frame(a));
    EXPECT_NE(text.find("# Head"), std::string::npos) << text;
    EXPECT_EQ(a.editors.at(s.current_id()).state.borrow()->highlights.size(), 1u);  // the heading
}

// A copy too large for one terminal write stays in the clipboard; the message line says it did not go out.
TEST(Frame, ACopyTooLargeForTheTerminalIsSaidOnTheMessageLine) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    // Wide enough for the message beside the note's counts.
    a.resize(100, 24);
    a.clip.set_text(std::string(ostrel_tui::editor::osc52_max_text + 1, 'x'));
    a.dirty = false;
    a.tick(s.clock.instant_time);
    EXPECT_TRUE(a.dirty);
    EXPECT_TRUE(a.clip.take_queue().empty());
    const std::vector<std::string> rows = frame(a).rows();
    EXPECT_NE(rows.back().find("Copied here only: too large for the system clipboard."), std::string::npos)
        << rows.back();
    a.tick(s.clock.instant_time);  // said once
    EXPECT_EQ(a.clip.take_refused(), 0u);
}

}  // namespace app_frame_test
