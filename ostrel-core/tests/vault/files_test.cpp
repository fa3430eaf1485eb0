/*
 * Checks the helpers that make new files and fill them: the starting texts, the failure notice,
 * the choice of a free name, the placeholders, and the merge of a template into a note. The text
 * helpers take strings and return strings, so tables of cases with the whole expected output cover
 * them. The free-name checks use real entries in a temporary folder, and the notice checks switch
 * the process's language for one call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/vault/internal/new_files.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/internal/templates.hpp"
#include "support/failures.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace ostrel_core::vault::files;
using ostrel_core::paths::Path;

TEST(Files, NewFileTexts) {
    EXPECT_EQ(canvas_text, "{\"nodes\":[],\"edges\":[]}");
    // The size leaves out a literal's closing zero: the text above has 23 characters, and counting
    // the zero would give 24.
    EXPECT_EQ(canvas_text.size(), 23u);
    EXPECT_EQ(base_text.size(), 87u);
    EXPECT_EQ(script_text.size(), 130u);
    EXPECT_EQ(script_text,
              "\"\"\"What this script does.\"\"\"\n"
              "import vault\n"
              "\n"
              "print(\"# Notes\")\n"
              "print()\n"
              "for path in vault.notes():\n"
              "    print(f\"- {vault.link(path)}\")\n");
}

TEST(Files, FailureNotice) {
    auto e = failed("“{}” could not be created.", Path("a/b c.md"), "the path leaves the vault");
    EXPECT_EQ(e, ostrel_core::effects::Effect::failed(
                     std::nullopt, "“a/b c.md” could not be created. (the path leaves the vault)"));

    // The expected reason is built from the error's own text(), so the test does not spell out the
    // system's wording for EEXIST.
    auto io = failed("“{}” could not be created.", Path("x.md"), ostrel_core::fs::Error::os(EEXIST));
    EXPECT_EQ(ostrel_test::text_of(io),
              "“x.md” could not be created. (" + ostrel_core::fs::Error::os(EEXIST).text() + ")");

    // The language is shared state, so it is set back before the check. The German text still
    // being there afterwards shows that the notice is worded when failed() runs, not when it is
    // read.
    ostrel_core::i18n::set_lang(1);
    auto de = failed("“{}” could not be created.", Path("x.md"), "r");
    ostrel_core::i18n::set_lang(0);
    EXPECT_EQ(ostrel_test::text_of(de), "„x.md“ konnte nicht erstellt werden. (r)");
}

TEST(Files, FreeNames) {
    ostrel_test::TempFolder tmp;
    Path root = tmp.path();
    EXPECT_EQ(free_name(root, Path(""), "Untitled", ".md"), Path("Untitled.md"));
    ostrel_test::put_file(tmp.path("Untitled.md"), "");
    ostrel_test::put_file(tmp.path("Untitled 1.md"), "");
    // The bare name is tried first, then 1, 2 and so on, with the number before the extension: two
    // names are taken here, so 2 is next.
    EXPECT_EQ(free_name(root, Path(""), "Untitled", ".md"), Path("Untitled 2.md"));
    // A dangling symbolic link takes its name.
    ASSERT_EQ(::symlink("nowhere", tmp.path("Untitled 2.md").bytes().c_str()), 0);
    // A look-up that follows links would find nothing behind this one and hand out "Untitled 2.md"
    // again.
    EXPECT_EQ(free_name(root, Path(""), "Untitled", ".md"), Path("Untitled 3.md"));
    // A folder of that name is taken too; a missing folder leaves every name free.
    ASSERT_EQ(::mkdir(tmp.path("Untitled folder").bytes().c_str(), 0777), 0);
    EXPECT_EQ(free_name(root, Path(""), "Untitled folder", ""), Path("Untitled folder 1"));
    EXPECT_EQ(free_name(root, Path("a/b"), "Untitled", ".md"), Path("a/b/Untitled.md"));
}

// Date and time are passed in as text, so no clock is involved. The title goes in before the date:
// "{{title}}" becomes "on {{date}}", then "on 2024-05-01".
TEST(Files, FillTemplate) {
    struct Case {
        const char* name;
        std::string text;
        std::string title;
        std::string expected;
    };
    const Case cases[] = {
        {"all three, repeated", "# {{title}}\n{{date}} {{time}} {{date}}", "Note",
         "# Note\n2024-05-01 09:07 2024-05-01"},
        {"other case and blanks stay", "{{Title}} {{ date }} {{time }} {{x}}", "T",
         "{{Title}} {{ date }} {{time }} {{x}}"},
        {"a title holding a placeholder is filled after it", "{{title}}", "on {{date}}", "on 2024-05-01"},
        {"front matter too", "---\ncreated: {{date}}\n---\n", "T", "---\ncreated: 2024-05-01\n---\n"},
        {"nested braces", "{{{title}}}", "T", "{T}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill_template(c.text, c.title, "2024-05-01", "09:07"), c.expected);
    }
}

TEST(Files, InsertLines) {
    struct Case {
        const char* name;
        std::string text;
        // Counted from zero; no value means append.
        std::optional<std::size_t> line;
        std::string inserted;
        std::string expected;
    };
    // The results match splitting the text at line feeds, adding the insert as one more piece and
    // joining again. "a\nb\n" splits into "a", "b" and an empty piece, so an appended X follows a
    // blank line.
    const Case cases[] = {
        {"append after a final line feed", "a\nb\n", std::nullopt, "X", "a\nb\n\nX"},
        {"before a line", "a\nb", 1, "X\nY", "a\nX\nY\nb"},
        {"at the start", "a", 0, "X", "X\na"},
        {"past the end appends", "a", 9, "X", "a\nX"},
        {"into an empty text", "", 0, "X", "X\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(insert_lines(c.text, c.line, c.inserted), c.expected);
    }
}

TEST(Files, WithTemplate) {
    struct Case {
        const char* name;
        std::string note;
        // Counted from zero over the whole note, front matter included, as it stood before the
        // merge.
        std::optional<std::size_t> line;
        std::string tmpl;
        std::string expected;
    };
    const Case cases[] = {
        {"lists joined by item text, note's order first", "---\ntags:\n  - b\n  - c\n---\nbody", std::nullopt,
         "---\ntags: [a, 'b']\n---\n", "---\ntags:\n  - b\n  - c\n  - a\n---\nbody"},
        {"empty scalar filled, non-empty kept, missing added", "---\nstatus:\ntitle: Mine # c\n---\nbody",
         std::nullopt, "---\nstatus: draft\ntitle: Theirs\nnew: [x]\n---\n",
         "---\nstatus: draft\ntitle: Mine # c\nnew:\n  - x\n---\nbody"},
        {"blank scalar takes a list", "---\ntags: \" \"\n---\n", std::nullopt, "---\ntags: [a]\n---\n",
         "---\ntags:\n  - a\n---\n"},
        {"nested note value stays", "---\nm:\n  k: 1\n---\n", std::nullopt, "---\nm: x\n---\n",
         "---\nm:\n  k: 1\n---\n"},
        {"list over a scalar template stays", "---\nt: [a]\n---\n", std::nullopt, "---\nt: b\n---\n",
         "---\nt: [a]\n---\n"},
        {"template without front matter appended", "a\nb\n", std::nullopt, "X\nY", "a\nb\n\nX\nY"},
        {"blank template body changes only the front matter", "text\n", 0, "---\nk: v\n---\n  \n",
         "---\nk: v\n---\ntext\n"},
        {"body appended at the end", "---\na: 1\n---\nbody", std::nullopt, "---\nb: 2\n---\nT",
         "---\na: 1\nb: 2\n---\nbody\nT"},
        {"line inside the old front matter goes right after it", "---\na: 1\n---\nbody", 1,
         "---\nb: 2\n---\nT", "---\na: 1\nb: 2\n---\nT\nbody"},
        {"body line shifted by the new property lines", "---\na: 1\n---\nx\ny", 4, "---\nb: [p, q]\n---\nT",
         "---\na: 1\nb:\n  - p\n  - q\n---\nx\nT\ny"},
        {"note without front matter gets one, line moves with it", "x\ny", 1, "---\nb: 2\n---\nT",
         "---\nb: 2\n---\nx\nT\ny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_template(c.note, c.line, c.tmpl), c.expected);
    }
}

}  // namespace
