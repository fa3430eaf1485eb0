// The Git and History views of the right sidebar drawn from plain data, and what picking their entries
// opens.
#include "ostrel_tui/git/panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_tui/git/history.hpp"
#include "support/screen.hpp"

namespace panel_test {

using ostrel_core::git::Changes;
using ostrel_core::git::Commit;
using ostrel_core::git::Tone;
using ostrel_core::paths::Path;
using ostrel_tui::git::History;
using ostrel_tui::git::Pick;

// The area's rows as texts with the trailing blanks dropped; a '*' in front of a row drawn reversed.
std::vector<std::string> screen(const termkit::Buffer& buf, termkit::Rect area) {
    std::vector<std::string> out;
    for (std::uint16_t y = area.y; y < area.y + area.height; ++y) {
        std::string row;
        for (std::uint16_t x = area.x; x < area.x + area.width; ++x) row += buf.at(x, y).symbol;
        while (!row.empty() && row.back() == ' ') row.pop_back();
        const bool rev = buf.at(area.x, y).mods.has(termkit::Modifier::Reversed);
        out.push_back((rev ? "*" : "") + row);
    }
    return out;
}

std::vector<Commit> commits(std::size_t n) {
    std::vector<Commit> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(
            {"id" + std::to_string(i), "s" + std::to_string(i), "ann", "change " + std::to_string(i), 0});
    }
    return out;
}

TEST(HistoryView, RowsSelectionAndScrolling) {
    const std::vector<Commit> three = commits(3);
    const std::string d = "  " + three[0].date() + "  ann  s";
    struct Case {
        const char* name;
        std::size_t commits;
        std::uint8_t more;
        std::uint8_t kind;
        std::size_t selected;
        std::uint16_t height;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"nothing: only the head lines, nothing selected",
         0,
         0,
         Changes::unchanged,
         0,
         4,
         {"a.md", "", "", ""}},
        {"uncommitted first", 1, 0, 1, 0, 5, {"a.md", "*M Uncommitted changes", "change 0", d + "0", ""}},
        {"a commit selects both its rows",
         1,
         0,
         1,
         1,
         5,
         {"a.md", "M Uncommitted changes", "*change 0", "*" + d + "0", ""}},
        {"being read: the last row cannot be selected",
         1,
         1,
         Changes::unchanged,
         5,
         5,
         {"a.md", "*change 0", "*" + d + "0", "Reading the history…", ""}},
        {"show more", 1, 2, Changes::unchanged, 1, 5, {"a.md", "change 0", d + "0", "*Show more", ""}},
        {"scrolled so the selection and one row more show",
         3,
         2,
         Changes::unchanged,
         2,
         4,
         {d + "1", "*change 2", "*" + d + "2", "Show more"}},
        {"never past the end", 3, 2, Changes::unchanged, 3, 4, {d + "1", "change 2", d + "2", "*Show more"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        h.lines = {{Tone::Title, "a.md"}};
        h.file = Path("a.md");
        const std::vector<Commit> cs = commits(c.commits);
        h.commits = cs;
        h.more = c.more;
        h.kind = c.kind;
        const termkit::Rect area{0, 0, 40, c.height};
        termkit::Buffer buf(area);
        ostrel_tui::draw::Frame frame{buf, area, std::nullopt};
        ostrel_tui::git::draw_history(frame, h, c.selected, true, true, area);
        std::vector<std::string> want = c.rows;
        EXPECT_EQ(screen(buf, area), want);
    }
}

TEST(HistoryView, Styles) {
    using ostrel_tui::testing::runs;
    History h;
    h.lines = {{Tone::Title, "a.md"}, {Tone::Info, "info"}, {Tone::Warn, "warn"}};
    h.file = Path("a.md");
    const std::vector<Commit> cs = commits(1);
    h.commits = cs;
    h.more = 2;
    h.kind = 0;
    const termkit::Rect area{0, 0, 24, 8};
    termkit::Buffer buf(area);
    ostrel_tui::draw::Frame frame{buf, area, std::nullopt};
    ostrel_tui::git::draw_history(frame, h, 1, true, false, area);
    EXPECT_EQ(runs(buf, 0, 0, 4), "[a.md|bold]");
    EXPECT_EQ(runs(buf, 1, 0, 4), "[info|dim]");
    EXPECT_EQ(runs(buf, 2, 0, 4), "[warn|bold fg=c5]");
    EXPECT_EQ(runs(buf, 3, 0, 21), "[A Uncommitted changes| fg=c2]");
    // Selected without the focus: bold and underlined across the width.
    EXPECT_EQ(runs(buf, 4, 0, 10), "[change 0  |bold+underlined]");
    EXPECT_EQ(runs(buf, 6, 0, 9), "[Show more| fg=c6]");
}

TEST(HistoryView, WhatPickingOpens) {
    const std::vector<Commit> cs = commits(2);
    History h;
    h.file = Path("n/a.md");
    h.commits = cs;
    h.kind = 1;
    h.more = 2;
    struct Case {
        std::size_t index;
        std::optional<Pick> pick;
    };
    const Case cases[] = {
        {0, Pick{Pick::Uncommitted, Path("n/a.md"), ""}},
        {1, Pick{Pick::InCommit, Path("n/a.md"), "id0"}},
        {2, Pick{Pick::InCommit, Path("n/a.md"), "id1"}},
        {3, Pick{Pick::More, Path("n/a.md"), ""}},
        {4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(h.go(c.index), c.pick);
    }
    EXPECT_EQ(h.entries(), 4u);
    h.more = 1;  // "Reading the history…" is no entry
    EXPECT_EQ(h.go(3), std::nullopt);
    h.file.reset();
    EXPECT_EQ(h.go(0), std::nullopt);
    EXPECT_EQ(ostrel_tui::git::open_change(Path("b.md")), (Pick{Pick::Uncommitted, Path("b.md"), ""}));
}

TEST(GitView, FileRowsKeepTheFolderRightAligned) {
    struct Case {
        const char* path;
        std::size_t w;
        std::string row;
    };
    const Case cases[] = {
        {"a.md", 20, "M a.md              "},
        {"notes/a.md", 20, "M a.md         notes"},
        // The folder is wider than its budget max(w / 3, w − name − 4): "…" and its last characters.
        {"projects/archive/a.md", 20, "M a.md  …cts/archive"},
        {"projects/archive/a-long-name.md", 21, "M a-long-na…  …rchive"},
        // Too narrow for the name: the folder still shows when it fits its budget.
        {"x/a.md", 3, "M x"},
        // Not even one character of the folder fits after the "…": no folder.
        {"xy/a.md", 3, "M …"},
    };
    // A name with a terminal escape in it reaches the screen without the escape character.
    const Changes::Entry hostile{Path("n\x1b[2J.md"), 0};
    EXPECT_EQ(ostrel_tui::read::row_text(ostrel_tui::git::file_row(hostile, 20, true)).find('\x1b'),
              std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Changes::Entry e{Path(c.path), 1};
        EXPECT_EQ(ostrel_tui::read::row_text(ostrel_tui::git::file_row(e, c.w, true)), c.row);
    }
}

TEST(GitView, GroupsHeadLinesAndSelection) {
    Changes ch;
    ch.entries = {{Path("A.md"), 2}, {Path("B.md"), 1}, {Path("c/x.md"), 4}, {Path("d.md"), 0}};
    ostrel_tui::git::GitLines lines;
    lines.lines = {{Tone::Title, "main"}, {Tone::Info, "c: commit"}, {Tone::Info, ""}};
    lines.total = 3 + 8;
    const termkit::Rect area{0, 0, 16, 12};
    termkit::Buffer buf(area);
    ostrel_tui::draw::Frame frame{buf, area, std::nullopt};
    // The selection counts files in display order: conflicts, changes, added, deleted.
    ostrel_tui::git::draw_changes(frame, lines, &ch, 2, true, true, area);
    EXPECT_EQ(
        screen(buf, area),
        (std::vector<std::string>{"main", "c: commit", "", "Conflicts  1", "! x.md         c", "Changes  1",
                                  "M B.md", "Added  1", "*A d.md", "Deleted  1", "D A.md", ""}));
    EXPECT_EQ(ostrel_tui::testing::runs(buf, 3, 0, 12), "[Conflicts|bold][  1|dim]");
    EXPECT_EQ(ostrel_tui::testing::runs(buf, 6, 0, 6), "[M B.md| fg=c3]");
    EXPECT_EQ(ostrel_tui::git::row_of(ch, 0), 1u);
    EXPECT_EQ(ostrel_tui::git::row_of(ch, 2), 5u);
    // From a first row further down, with the selection past the end clamped to the last file.
    termkit::Buffer buf2(area);
    ostrel_tui::draw::Frame frame2{buf2, area, std::nullopt};
    lines.first = 9;
    ostrel_tui::git::draw_changes(frame2, lines, &ch, 99, true, true, area);
    EXPECT_EQ(screen(buf2, area)[0], "Deleted  1");
    EXPECT_EQ(screen(buf2, area)[1], "*D A.md");
}

// A frame makes only the change list's rows on screen: any range of them is the same as that part of the
// whole list, and each file sits at the row its position gives.
TEST(GitView, ChangeRowsInAnyRangeMatchTheWholeList) {
    Changes ch;
    ch.entries = {{Path("a.md"), 0}, {Path("b.md"), 4}, {Path("c.md"), 1},
                  {Path("d.md"), 0}, {Path("e.md"), 3}, {Path("f.md"), 4}};
    const std::vector<ostrel_tui::git::ChangeRow> all = ostrel_tui::git::change_rows(ch);
    // Conflicts b f, Changes c e, Added a d; no Deleted heading.
    ASSERT_EQ(all.size(), 9u);
    EXPECT_EQ(ostrel_tui::git::change_row_count(ch), all.size());
    const auto same = [](const ostrel_tui::git::ChangeRow& x, const ostrel_tui::git::ChangeRow& y) {
        return x.title == y.title && x.count == y.count && x.file == y.file;
    };
    for (std::size_t first = 0; first <= all.size() + 1; ++first) {
        for (std::size_t end = first; end <= all.size() + 2; ++end) {
            SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(end));
            const auto part = ostrel_tui::git::change_rows(ch, first, end);
            const std::size_t want = std::min(end, all.size()) - std::min(first, std::min(end, all.size()));
            ASSERT_EQ(part.size(), want);
            for (std::size_t i = 0; i < part.size(); ++i) EXPECT_TRUE(same(part[i], all[first + i]));
        }
    }
    const char* order[] = {"b.md", "f.md", "c.md", "e.md", "a.md", "d.md"};
    for (std::size_t pos = 0; pos < 6; ++pos) {
        SCOPED_TRACE(pos);
        const Changes::Entry* e = ostrel_tui::git::change_at(ch, pos);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->path, Path(order[pos]));
        EXPECT_EQ(all[ostrel_tui::git::row_of(ch, pos)].file, e);
    }
    EXPECT_EQ(ostrel_tui::git::change_at(ch, 6), nullptr);
    EXPECT_TRUE(ostrel_tui::git::change_rows(Changes{}).empty());
}

}  // namespace panel_test
