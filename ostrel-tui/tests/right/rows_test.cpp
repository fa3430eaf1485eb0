/*
 * Checks the rows built for the right sidebar's note views, and the cache behind the backlinks,
 * against tables of literal expectations. A case builds its own small vault, opens a file, picks a
 * view and asks for the rows. The rows and their destinations arrive as two parallel lists, so the
 * helpers first join them into plain rows and then compare field by field. The cache test instead
 * compares the returned handles, before and after one change to the vault.
 */
#include "ostrel_tui/right/rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/backlinks.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "support/app_setup.hpp"

namespace rows_test {

using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::RightView;
using ostrel_tui::testing::AppSetup;
namespace app = ostrel_tui::app;
namespace right = ostrel_tui::right;
namespace go = ostrel_tui::right::go;

// A row as a test writes it: text, hint, look, and the destination of a row with a target.
struct Row {
    std::string text;
    std::string hint;
    std::uint8_t look = 0;
    // Empty for rows that lead nowhere: headings, context lines, blank rows and messages.
    std::optional<right::Go> go;
};

// Joins the two lists that the rows come in. `gos` holds destinations just for the rows with a
// target, in row order, so `g` moves on only at such a row. In the first backlinks case rows 1, 3
// and 7 have targets and take gos[0], gos[1] and gos[2].
std::vector<Row> shown(const right::Rows& r) {
    std::vector<Row> out;
    std::size_t g = 0;
    for (const auto& row : r.rows) {
        std::optional<right::Go> go;
        // The bound keeps a row whose target has no destination left from reading past the end; it
        // gets no `go` and then differs from a wanted row that has one.
        if (row.target) go = g < r.gos.size() ? std::optional(r.gos[g++]) : std::nullopt;
        out.push_back({row.text, row.hint, row.look, go});
    }
    // Destinations left over belong to no row, which the row comparison alone would not notice.
    EXPECT_EQ(g, r.gos.size());
    return out;
}

void expect_rows(const right::Rows& got, const std::vector<Row>& want) {
    const std::vector<Row> rows = shown(got);
    // The loop indexes both lists with one counter, so a difference in length has to stop here.
    // The assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + want[i].text);
        EXPECT_EQ(rows[i].text, want[i].text);
        EXPECT_EQ(rows[i].hint, want[i].hint);
        EXPECT_EQ(rows[i].look, want[i].look);
        EXPECT_EQ(rows[i].go, want[i].go);
    }
}

// A small vault: a note with headings that two notes link to (one from an indented line, one through a
// heading link), a note that names it without a link, and a note with a missing link and tags.
struct Small {
    AppSetup s;
    Small() {
        s.start({"mention.md"});
        s.write("Target.md", "# Target\n## Sub\n### Deep\ntext #tag\n");
        s.write("a.md", "intro\n   \tsee [[Target]] here  \nagain [[Target]]\n");
        s.write("b.md", "[[Target#Sub]] first\n[[Target]] second\n");
        s.write("mention.md", "this names target without a link\n");
        s.write("d.md", "[[Nowhere]] and [[a]] and [[Nowhere]] #Tag #tag #other\n");
        s.write("e.canvas", "{}");
        App& a = s.app();
        // The notes written after the start become known to the app through this rescan, so it
        // must follow the last write.
        a.take_in(a.core.rescan(a.docs));
        a.right_shown = true;
    }
    App& app() { return s.app(); }
    // An empty `open` keeps the file the app already shows.
    right::Rows rows(std::string_view open, RightView view) {
        if (!open.empty()) s.open(open);
        app().right_view = view;
        return right::rows(app());
    }
};

TEST(RightRows, TheViewsOfANote) {
    struct Case {
        std::string name;
        std::string open;
        RightView view;
        std::vector<Row> want;
    };
    const Path a("a.md"), b("b.md"), m("mention.md");
    // The number in the heading counts linking notes, not links: a.md links twice but gives one
    // entry, with the context of its first linking line. That line loses its spaces and tab at
    // both ends, and the two spaces in the wanted text are the row's own indent. Tags are counted
    // over the whole vault and not the open note: Target.md has #tag once and d.md has #Tag and
    // #tag, which makes 3.
    const Case cases[] = {
        {"backlinks with context lines, trimmed, then the unlinked mentions",
         "Target.md",
         RightView::Backlinks,
         {{"Linked mentions  2", "", 5, {}},
          {"a", "", 7, go::Open{a}},
          {"  see [[Target]] here", "", 9, {}},
          {"b", "", 7, go::Open{b}},
          {"  [[Target#Sub]] first", "", 9, {}},
          {"", "", 6, {}},
          {"Unlinked mentions  1", "", 5, {}},
          {"mention", "", 8, go::Open{m}}}},
        {"a note nobody links to",
         "mention.md",
         RightView::Backlinks,
         {{"Linked mentions  0", "", 5, {}},
          {"No backlinks found.", "", 6, {}},
          {"", "", 6, {}},
          {"Unlinked mentions  0", "", 5, {}}}},
        {"outgoing links, each once, a missing one marked",
         "d.md",
         RightView::Outgoing,
         {{"Outgoing links", "", 5, {}},
          {"Nowhere  (not created yet)", "", 11, go::Link{"Nowhere"}},
          {"a", "", 7, go::Link{"a"}}}},
        {"a note without links",
         "mention.md",
         RightView::Outgoing,
         {{"Outgoing links", "", 5, {}}, {"No links in this note.", "", 6, {}}}},
        {"the outline indents two spaces a level",
         "Target.md",
         RightView::Outline,
         {{"Target", "", 8, go::Line{0}}, {"  Sub", "", 8, go::Line{1}}, {"    Deep", "", 8, go::Line{2}}}},
        {"a note without headings",
         "mention.md",
         RightView::Outline,
         {{"No headings in this note.", "", 6, {}}}},
        {"tags lower-cased with their uses, in byte order",
         "mention.md",
         RightView::Tags,
         {{"#other", "1", 7, go::Tag{"#other"}}, {"#tag", "3", 7, go::Tag{"#tag"}}}},
        {"a canvas shows no note", "e.canvas", RightView::Backlinks, {{"No note is shown.", "", 6, {}}}},
        {"nor its outline", "e.canvas", RightView::Outline, {{"No note is shown.", "", 6, {}}}},
        {"but the vault's tags",
         "e.canvas",
         RightView::Tags,
         {{"#other", "1", 7, go::Tag{"#other"}}, {"#tag", "3", 7, go::Tag{"#tag"}}}},
        {"the git view has no rows here", "Target.md", RightView::Git, {}},
        {"nor the history view", "Target.md", RightView::History, {}},
    };
    // A new vault for each case keeps the opened file, the view and cached backlinks of one case
    // out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Small v;
        const right::Rows got = v.rows(c.open, c.view);
        expect_rows(got, c.want);
        // The count covers the rows that can be taken, not the rows drawn: 3 of the 8 in the first
        // case.
        EXPECT_EQ(app::right_count(v.app()), got.gos.size());
    }
}

TEST(RightRows, AVaultWithoutTags) {
    AppSetup s;
    s.start({"a.md"});
    s.app().right_view = RightView::Tags;
    expect_rows(right::rows(s.app()), {{"No tags yet. Write #tag in a note.", "", 6, {}}});
}

// The backlinks are made once per note and vault state: the drawing asks at every frame.
TEST(RightRows, TheBacklinksCache) {
    struct Case {
        std::string name;
        std::function<void(Small&)> change;
        // Whether the lookup after the change must return a new list instead of the one it
        // returned before.
        bool made_again;
        std::size_t count;
        std::string first_context;
    };
    // Typing in the shown note must keep the list, as its own text does not decide who links to
    // it. An edit of a linking note must renew it even if the links stay the same, since the
    // entries carry context text. A new picture renews it too, though the contents come out equal:
    // the key is the state of the vault, not the result.
    const Case cases[] = {
        {"nothing changed", [](Small&) {}, false, 2, "see [[Target]] here"},
        {"an edit of the shown note (typing in it)",
         [](Small& v) {
             ostrel_tui::app::run_command(v.app(),
                                          Command{Command::SetText{Path("Target.md"), "# Target\nnew"}});
         },
         false, 2, "see [[Target]] here"},
        {"an edit of a linking note",
         [](Small& v) {
             ostrel_tui::app::run_command(v.app(), Command{Command::SetText{Path("a.md"), "no link"}});
         },
         true, 1, "[[Target#Sub]] first"},
        {"an edit of a linking note's context line, its links the same",
         [](Small& v) {
             ostrel_tui::app::run_command(
                 v.app(), Command{Command::SetText{Path("a.md"), "intro\nnow [[Target]] there\n"}});
         },
         true, 2, "now [[Target]] there"},
        {"an edit of another linking note",
         [](Small& v) {
             ostrel_tui::app::run_command(v.app(),
                                          Command{Command::SetText{Path("b.md"), "[[Target]] only\n"}});
         },
         true, 2, "see [[Target]] here"},
        {"a new note",
         [](Small& v) {
             v.s.write("f.md", "[[Target]]");
             v.app().take_in(v.app().core.rescan(v.app().docs));
         },
         true, 3, "see [[Target]] here"},
        {"a new other file",
         [](Small& v) {
             v.s.write("g.png", "x");
             v.app().take_in(v.app().core.rescan(v.app().docs));
         },
         true, 2, "see [[Target]] here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Small v;
        v.s.open("Target.md");
        // The handles compare by identity, not by content; the case with the new picture relies on
        // this, as both of its lists hold the same entries.
        const auto first = app::backlinks(v.app(), Path("Target.md"));
        EXPECT_EQ(app::backlinks(v.app(), Path("Target.md")), first);
        c.change(v);
        const auto again = app::backlinks(v.app(), Path("Target.md"));
        EXPECT_EQ(again != first, c.made_again);
        ASSERT_EQ(again->size(), c.count);
        EXPECT_EQ(again->front().context, c.first_context);
        // The list made after the change is itself kept for the next call.
        EXPECT_EQ(app::backlinks(v.app(), Path("Target.md")), again);
    }
    // Another note shown is another key.
    Small v;
    const auto target = app::backlinks(v.app(), Path("Target.md"));
    const auto other = app::backlinks(v.app(), Path("mention.md"));
    EXPECT_NE(target, other);
    // A note without backlinks still gets a list, an empty one, so callers can read through the
    // handle.
    EXPECT_TRUE(other->empty());
}

}  // namespace rows_test
