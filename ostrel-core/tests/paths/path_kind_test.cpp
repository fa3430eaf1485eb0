/*
 * Checks that the kind of a file follows from its extension alone, compared without regard to
 * ASCII case. The four is_ functions take a Path, so its component rules apply first: a trailing
 * separator is folded away and a leading dot starts no extension. has_note_extension takes raw
 * link text and looks only at how it ends, so ".md" gives a different answer there.
 */
#include <gtest/gtest.h>

#include "ostrel_core/paths/kind.hpp"

namespace path_kind_test {

using ostrel_core::paths::Path;
namespace paths = ostrel_core::paths;

TEST(FileKind, ByExtensionInAnyAsciiCase) {
    struct Case {
        const char* path;
        bool note, canvas, base, script;
    };
    // Each row fixes all four answers, so a path claimed by two kinds would fail as well.
    const Case cases[] = {
        {"a.md", true, false, false, false},
        {"Folder/A.MD", true, false, false, false},
        {"a.Md", true, false, false, false},
        {".md", false, false, false, false},  // a hidden file without extension
        {"dir/.md", false, false, false, false},
        {"a.md.txt", false, false, false, false},
        {"a.mdx", false, false, false, false},
        {"a.md/", true, false, false, false},  // a trailing separator folds away
        {"notes.md/inner", false, false, false, false},
        {"md", false, false, false, false},
        {"b.canvas", false, true, false, false},
        {"b.CANVAS", false, true, false, false},
        {"t.base", false, false, true, false},
        {"t.Base", false, false, true, false},
        {"s.py", false, false, false, true},
        {"s.PY", false, false, false, true},
        {"s.pyc", false, false, false, false},
        {"a.m\xc3\xa9", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Path p(c.path);
        EXPECT_EQ(paths::is_note(p), c.note);
        EXPECT_EQ(paths::is_canvas(p), c.canvas);
        EXPECT_EQ(paths::is_base(p), c.base);
        EXPECT_EQ(paths::is_script(p), c.script);
    }
}

TEST(FileKind, LinkTextWithTheNoteExtension) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Nothing is trimmed or folded in this text: a space after the extension makes it false, and
    // so does "md" without its dot.
    const Case cases[] = {
        {"a.md", true}, {"A.MD", true}, {".md", true},    {"a/b.Md", true},
        {"a.m", false}, {"md", false},  {"a.md ", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(paths::has_note_extension(c.text), c.expected);
    }
}

}  // namespace path_kind_test
