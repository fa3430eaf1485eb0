/*
 * Checks how skills are found, listed and read, against vaults built in memory from pairs of path
 * and text. A skill is a note in a folder of its own under the skills folder; its front matter
 * gives the name and the description, and the rest is the text handed out. The list puts the
 * vault's skills before the built-in ones, and reading by name follows that list, so a vault skill
 * replaces a built-in one of the same name. The last tests pin the built-in texts, one of which is
 * filled from the script module's table of functions and has to stay in step with it.
 */
#include "ostrel_agent/skills/skills.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_script/vault_module.hpp"

namespace skills_test {

using namespace ostrel_agent::skills;
using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;

// The name is set by hand from the file name without its extension, and line ends are fixed to LF.
ostrel_core::note::Note note_of(std::string_view path, std::string_view text) {
    auto n = ostrel_core::note::Note::with_eol(Path(path), std::string(text), ostrel_core::md::Eol::Lf);
    n.name = std::string(Path(path).stem());
    return n;
}

// Keeps the notes in the order given and touches no disk.
Vault vault_of(std::initializer_list<std::pair<std::string_view, std::string_view>> notes) {
    Vault v;
    for (const auto& [path, text] : notes) v.notes.push_back(note_of(path, text));
    return v;
}

std::vector<std::string> names(const std::vector<Listed>& list) {
    std::vector<std::string> out;
    for (const Listed& l : list) out.push_back(l.name);
    return out;
}

// The opening line must be exactly three dashes and LF: with CRLF, or a blank before it, the whole
// text is body. A closing line may end in CR or have more dashes. A key counts only at the start
// of its line with the colon right behind it. The first line of a key decides even when its value
// is empty, so a later “name:” is not used. Without a closing line nothing is read as front
// matter.
TEST(SkillFront, LineWiseNotYaml) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
        std::optional<std::string> description;
        const char* body;
    };
    const Case cases[] = {
        {"no front matter", std::nullopt, std::nullopt, "no front matter"},
        {"---\nname: a\n---\n\n\nText", "a", std::nullopt, "Text"},
        {"---\nname: 'Code review'\ndescription:  \"Checks code\" \n---\nBody\n", "Code review",
         "Checks code", "Body\n"},
        {"---\n  name: x\n---\nB", std::nullopt, std::nullopt, "B"},
        {"---\nname : x\n---\nB", std::nullopt, std::nullopt, "B"},
        {"---\nname:\nname: later\n---\nB", std::nullopt, std::nullopt, "B"},
        {"---\nname: ''\n---\nB", std::nullopt, std::nullopt, "B"},
        {"---\r\nname: x\r\n---\r\nB", std::nullopt, std::nullopt, "---\r\nname: x\r\n---\r\nB"},
        {"---\nname: x\r\n---\r\n\r\nB", "x", std::nullopt, "B"},
        {"---\nname: first\nname: second\n-----\nB", "first", std::nullopt, "B"},
        {"---\nnames: x\n---\nB", std::nullopt, std::nullopt, "B"},
        {"---\nname: unclosed\n", std::nullopt, std::nullopt, "---\nname: unclosed\n"},
        {"---\n---\nB", std::nullopt, std::nullopt, "B"},
        {" ---\nname: x\n---\nB", std::nullopt, std::nullopt, " ---\nname: x\n---\nB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Front f = front(c.text);
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.description, c.description);
        EXPECT_EQ(f.body, c.body);
    }
}

TEST(SkillList, BuiltinsAloneAndInTheirOrder) {
    // None of these is a skill: one lies outside the folder, one directly in it, and one a folder
    // too deep. Exactly one folder between is needed.
    Vault v =
        vault_of({{"notes.md", "x"}, {"skills/SKILL.md", "too shallow"}, {"skills/a/b/SKILL.md", "deep"}});
    EXPECT_EQ(names(all(v)), (std::vector<std::string>{"vault-python", "vault-markdown", "bases", "canvas"}));
    // Built-in skills have no note behind them, which tells them apart from the vault's.
    EXPECT_FALSE(all(v)[0].note.has_value());
}

// Names sort by their bytes, so Zed comes before the lower-case ones. The two skills named “notes”
// give one entry, the first. The vault's “canvas” takes the place of the built-in one, which is
// gone from the end of the list. A folder name that is not valid UTF-8 is shown with the
// replacement character.
TEST(SkillList, VaultSkillsSortedFirstTheFirstOfANameWins) {
    Vault v = vault_of({
        {"skills/review/SKILL.md", "no front matter"},
        {"Skills/notes/skill.md", "---\nname: notes\ndescription: first\n---\nfirst body"},
        {"skills/other/SKILL.md", "---\nname: notes\ndescription: second\n---\nsecond body"},
        {"skills/mine/SKILL.md", "---\nname: canvas\n---\n\nMy canvas text"},
        {"skills/Zed/SKILL.md", "---\ndescription: capital\n---\n"},
        {"skills/bad\xff/SKILL.md", ""},
    });
    const auto list = all(v);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Zed", "bad\xef\xbf\xbd", "canvas", "notes", "review",
                                                     "vault-python", "vault-markdown", "bases"}));
    EXPECT_EQ(list[3], (Listed{"notes", "first", Path("Skills/notes/skill.md")}));
    EXPECT_EQ(list[4], (Listed{"review", "", Path("skills/review/SKILL.md")}));
    // The text comes without its front matter and without the blank line after it.
    EXPECT_EQ(text(v, "canvas"), "My canvas text");
    EXPECT_EQ(text(v, "notes"), "first body");
    EXPECT_EQ(text(v, "bases"), BUILTIN[2].text());
    EXPECT_EQ(text(v, "nothing"), std::nullopt);
}

TEST(SkillRead, PathsThatNameSkills) {
    Vault v = vault_of({{"skills/review/SKILL.md", "Review text"}});
    // The order the message names them in is that of the list: the vault's skill first, then the
    // built-in ones.
    const std::string every = "review, vault-python, vault-markdown, bases, canvas";
    struct Case {
        const char* path;
        // nullopt means the path does not name a skill at all, and the caller may treat it as
        // another kind of path. A Read with its flag set means it does, but no skill has that
        // name; names are compared with their case.
        std::optional<Read> expected;
    };
    const Case cases[] = {
        {"skill:", Read{"There is no skill \u201c\u201d. The skills are: " + every + ".", true}},
        {" skill: bases ", Read{BUILTIN[2].text(), false}},
        {"skill:review", Read{"Review text", false}},
        {"skill:Review", Read{"There is no skill \u201cReview\u201d. The skills are: " + every + ".", true}},
        {"skills/review/SKILL.md", std::nullopt},
        {"skil:review", std::nullopt},
        {"notes/skill:x.md", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto got = read(v, c.path);
        // Ends the test on a mismatch, because c.expected is dereferenced below whenever a result
        // came back.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->text, c.expected->text);
            EXPECT_EQ(got->error, c.expected->error);
        }
    }
}

// Opened in binary mode so line ends are compared as stored. A file that cannot be opened gives an
// empty string, which then fails the comparison.
std::string data(const std::string& name) {
    std::ifstream in(std::string(QUONDEL_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(SkillIndex, OneLinePerSkillAnEmptyDescriptionEndsInAColon) {
    Vault v = vault_of({{"skills/review/SKILL.md", "text"}});
    EXPECT_EQ(index(v), data("skills/index.txt"));
}

TEST(SkillPython, ThreeSectionsFromTheModuleTable) {
    const std::string text = vault_python();
    EXPECT_EQ(text.find("{API}"), std::string::npos);
    // The rows of each section: a table line per function, in the sections' order.
    std::vector<std::size_t> counts;
    for (const char* title :
         {"### Reading (never asked for)\n", "### Changing the vault (the user is asked once)\n",
          "### Renaming, moving, trashing, merging (the user is asked, separately)\n"}) {
        const std::size_t at = text.find(title);
        ASSERT_NE(at, std::string::npos) << title;
        // The table ends at the first blank line after its header rule, so rows of the next
        // section are not counted.
        const std::size_t end = text.find("\n\n", text.find("| --- | --- |\n", at));
        std::size_t rows = 0;
        // Looks for the line break before each row, so a function named inside a sentence does not
        // count. When none is left, find returns npos, which is not below end, and the loop stops.
        for (std::size_t p = text.find("\n| `vault.", at); p < end; p = text.find("\n| `vault.", p + 1))
            ++rows;
        counts.push_back(rows);
    }
    // The numbers follow the module's table, 27 + 21 + 4 = 52 rows. A function added there needs
    // its section's number raised here.
    EXPECT_EQ(counts, (std::vector<std::size_t>{27, 21, 4}));
    EXPECT_EQ(counts[0] + counts[1] + counts[2], ostrel_script::vault_module::rows().size());
    // The last section ends the list without trailing blanks, and the example follows.
    EXPECT_NE(text.find("| `vault.merge(", 0), std::string::npos);
    // Exactly one blank line between the last row and the example.
    EXPECT_NE(text.find(" |\n\n## Example\n"), std::string::npos);
    EXPECT_TRUE(text.starts_with("# Python on the vault (`run_python`)\n\n"));
    EXPECT_NE(
        text.find("What the code prints is what you get back, together with its traceback if\nit fails. "
                  "Print what you want to know: nothing else comes back."),
        std::string::npos);
    for (const auto& row : ostrel_script::vault_module::rows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.signature.find('|'), std::string_view::npos);  // else the table below needs "\|"
        EXPECT_NE(text.find("| `vault." + std::string(row.signature) + "` |"), std::string::npos);
    }
}

// Pins only the openings, up to the first heading, so the sections below can change without
// touching this test. The indexes follow the order of the built-in list.
TEST(SkillTexts, OpeningsAsFixed) {
    EXPECT_TRUE(BUILTIN[1].text().starts_with(
        "# The Markdown of this vault\n\nNotes are Markdown files as Quondel writes them. Quondel shows the "
        "following; write\nnotes, and your answers, with it.\n\n## "));
    EXPECT_TRUE(
        BUILTIN[2].text().starts_with("# Bases\n\nA base shows notes of the vault as a table, cards, a list, "
                                      "a kanban board or a map, chosen\nby "
                                      "a filter over their properties. It is a YAML document in a `.base` "
                                      "file, or in a `base`\ncode block of a "
                                      "note, in the format of Quondel bases. Embed one in a note "
                                      "with\n`![[Library.base]]` or one view with "
                                      "`![[Library.base#View name]]`.\n\n## "));
    EXPECT_TRUE(
        BUILTIN[3].text().starts_with("# Canvases\n\nA canvas is a board of cards connected by arrows: text, "
                                      "notes and pictures of the vault, "
                                      "web\npages, groups. It is a `.canvas` file in the open JSON Canvas "
                                      "format.\n\n## "));
}

}  // namespace skills_test
