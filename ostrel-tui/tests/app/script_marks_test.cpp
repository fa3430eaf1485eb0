// A script's Python marks reach its reading page and its editor: each class in the page's style for it
// and in the editor's class of the same name, from the open script's current text.
#include "ostrel_tui/app/script_marks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/read/listing.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace script_marks_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::views::ScriptClass;

const char* const kScript =
    "@tools.cached\n"
    "def area(r):\n"
    "    return 3.14 * r  # pi\n"
    "label = 'round'\n";

// Where a word of the script is and how each view classes it: the page by the highlighter's kind number,
// the editor by the class of the same name.
struct Case {
    std::size_t line;
    std::size_t col;
    std::string word;
    std::uint8_t page_kind;
    ScriptClass editor_class;
};
const Case kCases[] = {
    {0, 0, "@", 5, ScriptClass::Decorator},    {0, 7, "cached", 5, ScriptClass::Decorator},
    {1, 0, "def", 0, ScriptClass::Keyword},    {1, 4, "area", 4, ScriptClass::Definition},
    {2, 11, "3.14", 2, ScriptClass::Number},   {2, 21, "# pi", 3, ScriptClass::Comment},
    {3, 8, "'round'", 1, ScriptClass::String},
};

// A script of the vault opened in a tab.
struct Opened {
    AppSetup setup;
    explicit Opened(const std::string& text) {
        setup.start({"job.py"});
        setup.write("job.py", text);
        App& a = setup.app();
        a.take_in(a.core.run(ostrel_core::command::Command{ostrel_core::command::Command::Reload{}}, a.docs));
        setup.open("job.py");
    }
    App& app() { return setup.app(); }
    void keys(std::u32string_view keys) {
        for (char32_t k : keys) ostrel_tui::input::on_key(app(), ostrel_tui::testing::press(k));
    }
};

// The style of the page's cell at a column of a script line (ASCII): the line's row is found by its text.
std::optional<termkit::Style> page_style(const ostrel_tui::read::Page& page, const std::string& line,
                                         std::size_t col) {
    for (const termkit::Line& row : page.rows) {
        if (ostrel_tui::read::row_text(row) != "│ " + line) continue;
        std::size_t at = 0;
        for (std::size_t i = 1; i < row.spans.size(); ++i) {  // past the gutter
            const std::size_t len = row.spans[i].text.size();
            if (col < at + len) return row.spans[i].style;
            at += len;
        }
    }
    return std::nullopt;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
        out.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return out;
}

TEST(ScriptMarks, ThePageStylesEachClass) {
    Opened o(kScript);
    const auto page = o.app().page();
    ASSERT_TRUE(page);
    const std::vector<std::string> lines = lines_of(kScript);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(lines[c.line].substr(c.col, c.word.size()), c.word);
        const auto style = page_style(*page, lines[c.line], c.col);
        ASSERT_TRUE(style);
        EXPECT_EQ(*style, ostrel_tui::read::kind_style(c.page_kind, o.app().theme.colours));
    }
    // Plain code between the marks.
    EXPECT_EQ(page_style(*page, lines[1], 3), ostrel_tui::read::code_style(o.app().theme.colours));
}

TEST(ScriptMarks, TheEditorGetsEachClassByName) {
    Opened o(kScript);
    o.keys(U"e");
    const ostrel_tui::editor::Ed* ed = ostrel_tui::app::editor(o.app());
    ASSERT_NE(ed, nullptr);
    const auto marks_of = ostrel_tui::app::editor_script_marks(o.app(), *ed);
    ASSERT_TRUE(marks_of);
    const std::vector<ostrel_tui::views::ScriptMark> marks = marks_of(0, 4);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        const auto at = std::find_if(marks.begin(), marks.end(), [&](const auto& m) {
            return m.row == c.line && m.start <= c.col && c.col < m.end;
        });
        ASSERT_NE(at, marks.end());
        EXPECT_EQ(at->cls, c.editor_class);
    }
    // Only the rows asked for.
    for (const auto& m : marks_of(2, 3)) EXPECT_EQ(m.row, 2u);

    // A frame hands them to the editor as its highlights.
    termkit::Buffer buf(termkit::Rect{0, 0, o.app().size.width, o.app().size.height});
    ostrel_tui::frame::draw(o.app(), buf);
    const auto highlights = ed->state.borrow()->highlights;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_TRUE(std::any_of(highlights.begin(), highlights.end(), [&](const auto& h) {
            return h.start.row == c.line && h.start.col <= c.col && c.col <= h.end.col;
        }));
    }
}

// Marks follow the script's text: an edit typed in the editor is marked once the script took it, and the
// page of a script whose text changed shows the new text's marks.
TEST(ScriptMarks, MarksFollowTheText) {
    Opened o("x = 1\n");
    o.keys(U"e");
    const ostrel_tui::editor::Ed* ed = ostrel_tui::app::editor(o.app());
    ASSERT_NE(ed, nullptr);
    o.keys(U"Oif y:");
    ASSERT_EQ(o.app().docs.scripts.text(Path("job.py")), "if y:\nx = 1\n");
    const auto marks_of = ostrel_tui::app::editor_script_marks(o.app(), *ed);
    ASSERT_TRUE(marks_of);
    const auto marks = marks_of(0, 2);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0].row, 0u);
    EXPECT_EQ(marks[0].start, 0u);
    EXPECT_EQ(marks[0].end, 2u);
    EXPECT_EQ(marks[0].cls, ScriptClass::Keyword);

    // Rows the script has not taken yet are not its text: no marks rather than misplaced ones.
    ostrel_tui::editor::Ed apart(Path("job.py"), "while True:\n", ed->rev, o.app().clip);
    apart.state.borrow_mut()->lines = ed->state.borrow()->lines;
    EXPECT_FALSE(ostrel_tui::app::editor_script_marks(o.app(), apart));

    ostrel_tui::app::ScriptMarks kept;
    ostrel_core::script::Open open;
    open.show(Path("a.py"), "pass\n");
    EXPECT_EQ(kept.page(open, Path("a.py"), "pass\n"),
              (std::vector<ostrel_tui::read::ScriptMark>{{0, 0, 4, 0}}));
    open.edit(Path("a.py"), "1\n");
    EXPECT_EQ(kept.page(open, Path("a.py"), "1\n"),
              (std::vector<ostrel_tui::read::ScriptMark>{{0, 0, 1, 2}}));
    // A text that is not the open script's is read for itself.
    EXPECT_EQ(kept.page(open, Path("a.py"), "# c"),
              (std::vector<ostrel_tui::read::ScriptMark>{{0, 0, 3, 3}}));
}

}  // namespace script_marks_test
