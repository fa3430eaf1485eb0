/*
 * Checks the Tab value and what is derived from it: the kind that of_file picks from a path,
 * equality, the ids TabS::make hands out and the titles shown to the user. Titles depend on a
 * language set for the whole process, so the title tests set it before they compare and the German
 * one puts it back to 0.
 */
#include "ostrel_core/workspace/tab.hpp"

#include <gtest/gtest.h>

#include <set>

#include "ostrel_core/i18n/tr.hpp"

namespace tab_test {

using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::tab_title;
using ostrel_core::workspace::TabS;

// Sets the kind directly instead of asking of_file, so a path can be paired with a kind its name
// would not give, such as Output.
Tab file_tab(Tab::Kind kind, std::string_view path) {
    return Tab{kind, Path(path), std::nullopt, {}};
}

TEST(WorkspaceTab, OfFileLooksAtTheWholeNameForDocumentsAndAtTheExtensionForScripts) {
    struct Case {
        std::string_view path;
        Tab::Kind kind;
    };
    // Case is ignored throughout. ".md" is a note because the end of the whole name counts, while
    // ".py" is a plain file because a name that only starts with a dot has no extension.
    const Case cases[] = {
        {"a.md", Tab::Note},       {"dir/B.MD", Tab::Note},   {".md", Tab::Note},
        {"x.canvas", Tab::Canvas}, {"x.CANVAS", Tab::Canvas}, {"t.base", Tab::Base},
        {"run.py", Tab::Script},   {"run.Py", Tab::Script},   {".py", Tab::File},
        {"pic.png", Tab::File},    {"a.md.txt", Tab::File},   {"noext", Tab::File},
        {"s.pyc", Tab::File},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Tab t = Tab::of_file(Path(c.path));
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.path, Path(c.path));
    }
}

TEST(WorkspaceTab, EqualityGoesByKindPathComponentsRevAndAddress) {
    struct Case {
        Tab a;
        Tab b;
        bool equal;
    };
    // Paths compare by component: the doubled slash in "a//b.md" vanishes, but the leading "." in
    // "./r.py" counts as a component. Addresses compare exactly, including case.
    const Case cases[] = {
        {file_tab(Tab::Note, "a//b.md"), file_tab(Tab::Note, "a/b.md"), true},
        {file_tab(Tab::Note, "a.md"), file_tab(Tab::File, "a.md"), false},
        {file_tab(Tab::Output, "r.py"), file_tab(Tab::Output, "./r.py"), false},
        {Tab{Tab::Changes, Path("a.md"), std::nullopt, {}}, Tab{Tab::Changes, Path("a.md"), std::nullopt, {}},
         true},
        {Tab{Tab::Changes, Path("a.md"), "abc", {}}, Tab{Tab::Changes, Path("a.md"), std::nullopt, {}},
         false},
        {Tab{Tab::Changes, Path("a.md"), "abc", {}}, Tab{Tab::Changes, Path("a.md"), "abc", {}}, true},
        {Tab{Tab::Web, {}, std::nullopt, "http://a"}, Tab{Tab::Web, {}, std::nullopt, "http://A"}, false},
        // Variants without payload ignore stray fields.
        {Tab{Tab::Graph, Path("x"), std::nullopt, {}}, Tab{Tab::Graph, {}, std::nullopt, {}}, true},
        {Tab{Tab::Agent, {}, std::nullopt, {}}, Tab{Tab::Empty, {}, std::nullopt, {}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
    }
}

TEST(WorkspaceTab, IdsStartAboveZeroAndAreNeverGivenTwice) {
    std::set<std::uint64_t> seen;
    // Other tests may have drawn ids before in the same process, so the loop checks only that each
    // id is greater than the last, starting from zero.
    std::uint64_t last = 0;
    for (int i = 0; i < 100; ++i) {
        TabS t = TabS::make(Tab{}, Mode::Live);
        EXPECT_GT(t.id, last);
        last = t.id;
        EXPECT_TRUE(seen.insert(t.id).second);
    }
    EXPECT_GE(*seen.begin(), 1u);
}

TEST(WorkspaceTab, TitlesPerKind) {
    ostrel_core::i18n::set_lang(0);
    struct Case {
        Tab tab;
        std::string title;
    };
    const Case cases[] = {
        {Tab{}, "New tab"},
        {file_tab(Tab::Note, "dir/My note.md"), "My note"},
        {file_tab(Tab::Canvas, "b.tar.canvas"), "b.tar"},
        {file_tab(Tab::File, "pic.png"), "pic"},
        {file_tab(Tab::File, std::string_view("bad\xff.png")), "bad\uFFFD"},
        {file_tab(Tab::Script, "tools/run.py"), "run.py"},
        {file_tab(Tab::Output, "tools/run.py"), "\u25B6 run"},
        {Tab{Tab::Changes, Path("d/a.md"), std::nullopt, {}}, "a.md (changes)"},
        {Tab{Tab::Changes, Path("a.md"), "0123456789abcdef", {}}, "a.md (0123456)"},
        {Tab{Tab::Changes, Path("a.md"), "0123456", {}}, "a.md (0123456)"},
        // The 8th byte lies inside "é": the whole rev stays.
        {Tab{Tab::Changes, Path("a.md"), "012345\u00e9xyz", {}}, "a.md (012345\u00e9xyz)"},
        {Tab{Tab::Agent, {}, std::nullopt, {}}, "Agent"},
        {Tab{Tab::Graph, {}, std::nullopt, {}}, "Graph view"},
        {Tab{Tab::Web, {}, std::nullopt, "https://example.org/a/b"}, "example.org"},
        {Tab{Tab::Web, {}, std::nullopt, "example.org/path"}, "example.org"},
        {Tab{Tab::Web, {}, std::nullopt, "a://b://c"}, "b"},
        {Tab{Tab::Web, {}, std::nullopt, ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(tab_title(c.tab), c.title);
    }
}

TEST(WorkspaceTab, TitlesFollowTheLanguage) {
    ostrel_core::i18n::set_lang(1);
    EXPECT_EQ(tab_title(Tab{}), "Neuer Tab");
    EXPECT_EQ(tab_title(Tab{Tab::Changes, Path("a.md"), std::nullopt, {}}), "a.md (\u00c4nderungen)");
    // Without this, later tests in the process would get German titles. The checks above are
    // EXPECT, which do not return early, so this line is reached even when they fail.
    ostrel_core::i18n::set_lang(0);
}

}  // namespace tab_test
