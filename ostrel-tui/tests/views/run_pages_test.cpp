// The pages of a script, of a script's output and of the chat: head rows, hints by state, the script's
// framed listing with its line rows and marks, and Markdown bodies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/chat_page.hpp"
#include "ostrel_tui/read/listing.hpp"
#include "ostrel_tui/read/output_page.hpp"
#include "ostrel_tui/read/script_page.hpp"
#include "support/app_setup.hpp"
#include "support/page_rows.hpp"

namespace run_pages_test {

using ostrel_core::paths::Path;
using ostrel_tui::read::Page;
using ostrel_tui::read::RunView;
namespace read = ostrel_tui::read;
namespace look = ostrel_tui::look;

using ostrel_tui::testing::no_texts;
using ostrel_tui::testing::rows_of;
using ostrel_tui::testing::times;

TEST(ScriptPage, FramedListing) {
    struct Case {
        std::string name;
        std::string text;
        bool running;
        std::size_t width;
        std::vector<std::string> rows;
        // Pairs of a script line and the page row where it starts, both counted from 0. Rows that
        // only continue a long line get no entry.
        std::vector<read::LineRow> line_rows;
    };
    // The page is opened with the path d/s.py, yet the head shows the file name alone.
    const std::string head = "s.py";
    const std::string idle = "Script — r runs it; i, e edit";
    // The hint wraps with the page width and pushes the code down, so the row numbers depend on
    // both. At width 8 the hint takes four rows and the code starts at row 7; the gutter leaves 6
    // columns, so "abcdefghij" fills rows 7 and 8 and "k" lands on row 9. At width 1 the frame
    // keeps one code column beside its gutter and so runs wider than the page. The label "python"
    // is never cut.
    const Case cases[] = {
        {"a final line feed gives no empty last line",
         "print(1)\n",
         false,
         20,
         {head, "Script — r runs it;", "i, e edit", "", "╭─ python " + times("─", 10), "│ print(1)",
          "╰" + times("─", 19)},
         {{0, 5}}},
        {"an empty script shows one empty code row",
         "",
         false,
         40,
         {head, idle, "", "╭─ python " + times("─", 30), "│ ", "╰" + times("─", 39)},
         {{0, 4}}},
        {"while it runs",
         "a\n\nb",
         true,
         40,
         {head, "Running… — s stops it; i, e edit", "", "╭─ python " + times("─", 30), "│ a", "│ ", "│ b",
          "╰" + times("─", 39)},
         {{0, 4}, {1, 5}, {2, 6}}},
        {"a long line takes several rows; the next line's row follows them",
         "abcdefghij\nk",
         false,
         8,
         {head, "Script —", "r runs", "it; i, e", "edit", "", "╭─ python ", "│ abcdef", "│ ghij", "│ k",
          "╰" + times("─", 7)},
         {{0, 7}, {1, 9}}},
        {"a page of width 1 still frames its code",
         "x",
         false,
         1,
         {"s", ".", "p", "y", "S", "c", "r", "i", "p", "t", "—", "r", "r",          "u",   "n",
          "s", "i", "t", ";", "i", ",", "e", "e", "d", "i", "t", "",  "╭─ python ", "│ x", "╰──"},
         {{0, 28}}},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page =
            read::script_page(s.app().core, Path("d/s.py"), c.text, c.running, c.width, {}, no_texts);
        EXPECT_EQ(rows_of(page), c.rows);
        EXPECT_EQ(page.line_rows, c.line_rows);
    }
}

TEST(ScriptPage, MarksStyleTheirLines) {
    ostrel_tui::testing::AppSetup s;
    // Each mark gives a line, a start column, an end column that is not included, and a kind. On
    // "# xyz" the mark from 2 to 4 covers "xy" and leaves "z" plain.
    const read::ScriptMark marks[] = {{0, 0, 3, 0}, {1, 0, 1, 3}, {1, 2, 4, 4}};
    const Page page =
        read::script_page(s.app().core, Path("s.py"), "def f\n# xyz\n", false, 40, {}, no_texts, marks);
    const std::vector<std::string> rows = rows_of(page);
    // The code starts at row 4, after the head, the one-row hint, a blank and the top of the
    // frame. The check stops the test here if the layout has moved, before spans are read from the
    // wrong rows.
    ASSERT_EQ(rows.at(4), "│ def f");
    const auto& first = page.rows[4].spans;
    ASSERT_EQ(first.size(), 3u);  // the gutter, "def", " f"
    EXPECT_EQ(first[1].text, "def");
    EXPECT_EQ(first[1].style, read::kind_style(0, true));
    EXPECT_EQ(first[2].style, read::code_style(true));
    const auto& second = page.rows[5].spans;
    // Text between and after marks becomes spans of its own in the plain code style, so two marks
    // on this line give five spans with the gutter.
    ASSERT_EQ(second.size(), 5u);  // the gutter, "#", " ", "xy", "z"
    EXPECT_EQ(second[1].style, read::kind_style(3, true));
    EXPECT_EQ(second[2].style, read::code_style(true));
    EXPECT_EQ(second[3].text, "xy");
    EXPECT_EQ(second[3].style, read::kind_style(4, true));
    EXPECT_EQ(second[4].style, read::code_style(true));
}

TEST(OutputPage, StatusAndHintByState) {
    struct Case {
        // No value stands for a script that was not run yet, which is a state apart from a run
        // without output.
        std::optional<RunView> run;
        std::vector<std::string> rows;
        termkit::Style status;
    };
    // The blank row belongs to the output: without output the page ends at the hint. Line feeds at
    // the end of the output add no rows, as "Hello" shows. A failed run keeps what it had written,
    // and it alone has its status in the error style; a stopped run stays dim.
    const Case cases[] = {
        {std::nullopt, {"▶ s.py", "This script was not run yet.", "r runs it"}, look::dim()},
        {RunView{RunView::State::Going, "Running…", "42\n"},
         {"▶ s.py", "Running…", "s stops it", "", "42"},
         look::dim()},
        {RunView{RunView::State::Consent, "The script asks to write a.md.", ""},
         {"▶ s.py", "The script asks to write a.md.", "y allows it; s stops the script"},
         look::dim()},
        {RunView{RunView::State::Answer, "Your name?", "Hello\n\n\n"},
         {"▶ s.py", "Your name?", "y answers it; s stops the script", "", "Hello"},
         look::dim()},
        {RunView{RunView::State::Finished, "Finished in 2 s.", "**done**"},
         {"▶ s.py", "Finished in 2 s.", "r runs it again", "", "done"},
         look::dim()},
        {RunView{RunView::State::Failed, "ValueError: bad", "partial"},
         {"▶ s.py", "ValueError: bad", "r runs it again", "", "partial"},
         look::error(true)},
        {RunView{RunView::State::Stopped, "Stopped after 1 s.", ""},
         {"▶ s.py", "Stopped after 1 s.", "r runs it again"},
         look::dim()},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        // The cases have no name, so the expected status row tells them apart in a failure.
        SCOPED_TRACE(c.rows.at(1));
        const Page page = read::output_page(s.app().core, Path("tools/s.py"), c.run, 60, {}, no_texts);
        EXPECT_EQ(rows_of(page), c.rows);
        EXPECT_EQ(page.rows.at(0).spans.at(0).style, look::bold());
        EXPECT_EQ(page.rows.at(1).spans.at(0).style, c.status);
    }
}

// Output is read as Markdown: links work, a task box is no link (it would tick a line of the script).
TEST(OutputPage, OutputAsMarkdown) {
    ostrel_tui::testing::AppSetup s;
    // Two list items, of which only the second may give a link. The task box is shown in place of
    // a bullet.
    const RunView run{RunView::State::Finished, "Finished in 1 s.", "- [ ] todo\n- see [[Plan]]\n"};
    const Page page = read::output_page(s.app().core, Path("s.py"), run, 60, {}, no_texts);
    EXPECT_EQ(rows_of(page), (std::vector<std::string>{"▶ s.py", "Finished in 1 s.", "r runs it again", "",
                                                       "[ ] todo", "• see Plan"}));
    ASSERT_EQ(page.links.size(), 1u);
    // The target carries the name written inside the brackets, not a path.
    EXPECT_EQ(page.links[0].target, read::Target(read::target::Follow{"Plan"}));
}

TEST(ChatPage, HeadKeysAndConversation) {
    struct Case {
        std::string name;
        std::string text;
        // Holds the status row, the hint row and whether they are a warning. Left at its defaults
        // it adds no rows, and the title stands alone.
        read::ChatHead head;
        std::vector<std::string> rows;
        termkit::Style head_style;
    };
    // The conversation is read as Markdown, so "### You" loses its signs, and the blank lines at
    // its end are dropped. With no conversation there is no blank row after the head.
    const Case cases[] = {
        {"no agent: the title alone", "", {}, {"Agent"}, look::dim()},
        {"a conversation",
         "### You\n\nHello\n\nHi there.\n\n",
         {"model-x · 25%", "i writes a message", false},
         {"Agent", "model-x · 25%", "i writes a message", "", "You", "", "Hello", "", "Hi there."},
         look::dim()},
        {"a warning head",
         "",
         {"The agent is not set up.", "The settings have the agent's endpoint (Agent: Settings).", true},
         {"Agent", "The agent is not set up.", "The settings have the agent's endpoint (Agent: Settings)."},
         look::error(true)},
    };
    ostrel_tui::testing::AppSetup s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page page = read::agent_page(s.app().core, c.text, c.head, 80, {}, no_texts);
        EXPECT_EQ(rows_of(page), c.rows);
        // Without an agent the page has only its title row, so there is no status row to look at
        // and the style given in that case is not compared.
        if (page.rows.size() > 1) {
            EXPECT_EQ(page.rows[1].spans.at(0).style, c.head_style);
        }
    }
}

}  // namespace run_pages_test
