/*
 * Checks how the text of one note is rewritten when a file or folder changes its path, and how the
 * two path-mapping functions behind a move behave. Each table row is turned into an in-memory
 * Vault holding the state before the move; nothing is read from or written to disk. The move is
 * expressed as a function from old path to new path, the vault makes a Relink from it, and that
 * rewrites the given text as the text of the owner note. The vault itself is not changed between
 * building it and asking for the text, so links are looked up against the old paths and written
 * for the new ones.
 */
#include "ostrel_core/vault/internal/relink.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {
namespace {

// One row of the table. Rows are filled by position, so a new field in the middle or a changed
// order shifts the meaning of the existing rows; several neighbours are plain strings and would
// still compile when swapped.
struct Case {
    const char* name;
    // The first bar splits the entry, so a path holding a bar cannot be listed here; rows that
    // test such a name use it only as the target of the move.
    std::vector<const char*> notes;  // "path" or "path|text"
    std::vector<const char*> files;
    // May name a folder as well as a file: with "Projects" to "Archive/Projects", the note
    // Projects/plan.md is moved along with it.
    const char* from;
    const char* to;
    // It can lie inside the moved folder. Owner Projects/plan.md then ends up in Archive/Projects,
    // so its link ../other.md has to become ../../other.md although other.md stays where it is.
    const char* owner;  // the path the text's note had before the move
    // Handed to the rewrite directly and not stored in the vault; the owner's entry in notes
    // normally has no text.
    const char* text;
    const char* want;  // nullptr: no change
};

// Fills the note and file lists by hand instead of opening a folder, so a row needs nothing but
// the paths it lists.
Vault vault_of(const Case& c) {
    Vault v;
    for (std::string_view entry : c.notes) {
        // Without a bar, find gives npos, and substr(0, npos) is the whole entry: "n.md" becomes
        // an empty note. "a.md|---..." gives the path a.md and the front matter as text.
        auto bar = entry.find('|');
        std::string path(entry.substr(0, bar));
        std::string text = bar == std::string_view::npos ? "" : std::string(entry.substr(bar + 1));
        note::Note n = note::Note::with_eol(Path(path), text, md::Eol::Lf);
        n.reparse();
        v.notes.push_back(std::move(n));
    }
    for (const char* f : c.files) v.files.emplace_back(f);
    return v;
}

// Rows differ in which spelling survives the move. A bare name stays bare while it still leads to
// the right note: if y.md becomes x.md beside folder/x.md, the old [[x]] must turn into
// [[folder/x]] and [[y]] into [[x]]. Where the new name would break the link syntax, the expected
// form is a path from the root with the troublesome characters percent-encoded: "C# basics.md"
// gives [[/C%23 basics.md]], while a markdown link also encodes the space, as C%23%20basics.md.
const Case kCases[] = {
    {"bare name follows",
     {"a.md", "n.md"},
     {},
     "a.md",
     "b.md",
     "n.md",
     "[[a]] [[a.md]] ![[a]]",
     "[[b]] [[b.md]] ![[b]]"},
    {"heading and display text stay",
     {"a.md", "n.md"},
     {},
     "a.md",
     "b.md",
     "n.md",
     "[[a#Heading|shown]] [[a#^blk]]",
     "[[b#Heading|shown]] [[b#^blk]]"},
    {"name taken elsewhere gives the path form",
     {"folder/a.md", "other/b.md", "n.md"},
     {},
     "folder/a.md",
     "folder/b.md",
     "n.md",
     "[[a]]",
     "[[folder/b]]"},
    {"in the root the path form is the bare name",
     {"a.md", "other/b.md", "n.md"},
     {},
     "a.md",
     "b.md",
     "n.md",
     "[[a]]",
     "[[b]]"},
    {"path form stays a path",
     {"Projects/plan.md", "n.md"},
     {},
     "Projects",
     "Archive/Projects",
     "n.md",
     "[[Projects/plan]] [[plan]]",
     "[[Archive/Projects/plan]] [[plan]]"},
    {"alias still resolves",
     {"a.md|---\naliases: [Alpha]\n---\n", "n.md"},
     {},
     "a.md",
     "b.md",
     "n.md",
     "[[Alpha]]",
     nullptr},
    {"unmoved note loses its bare name to a moved one",
     {"folder/x.md", "y.md", "n.md"},
     {},
     "y.md",
     "x.md",
     "n.md",
     "[[x]] [[y]]",
     "[[folder/x]] [[x]]"},
    {"exact link keeps the exact form",
     {"a.md", "n.md"},
     {},
     "a.md",
     "sub/b.md",
     "n.md",
     "[[/a.md]]",
     "[[/sub/b.md]]"},
    {"link to nothing stays", {"a.md", "n.md"}, {}, "a.md", "b.md", "n.md", "[[ghost]]", nullptr},
    {"other file by name and by path",
     {"n.md"},
     {"assets/pic.png"},
     "assets/pic.png",
     "assets/photo.png",
     "n.md",
     "![[pic.png]] ![[assets/pic.png]]",
     "![[photo.png]] ![[assets/photo.png]]"},
    {"markdown link outside the moved folder",
     {"Projects/plan.md", "Notes/n.md"},
     {},
     "Projects",
     "Archive/Projects",
     "Notes/n.md",
     "[x](../Projects/plan.md)",
     "[x](../Archive/Projects/plan.md)"},
    {"relative link of a moved note to an unmoved one",
     {"Projects/plan.md", "other.md"},
     {},
     "Projects",
     "Archive/Projects",
     "Projects/plan.md",
     "[o](../other.md) [p](./other.md)",
     "[o](../../other.md) [p](./other.md)"},
    {"./ prefix kept where it still fits",
     {"a/x.md", "a/y.md"},
     {},
     "a/x.md",
     "a/z.md",
     "a/y.md",
     "[x](./x.md)",
     "[x](./z.md)"},
    {"absolute markdown link",
     {"a.md", "n.md"},
     {},
     "a.md",
     "sub/b.md",
     "n.md",
     "[a](/a.md) [b](/a)",
     "[a](/sub/b.md) [b](/a)"},
    {"markdown link by name", {"a.md", "n.md"}, {}, "a.md", "b.md", "n.md", "[a](a.md)", "[a](b.md)"},
    {"url scheme and code untouched",
     {"a.md", "n.md"},
     {},
     "a.md",
     "b.md",
     "n.md",
     "[w](https://x.org/a.md) `[[a]]`\n```\n[[a]]\n```\n",
     nullptr},
    // The link reader ends a wiki link's target at "#" or "|" and the link at "]]": a new name holding one
    // of them is written as the exact link, so that the link still leads to the note (and a later move
    // finds it).
    {"name a wiki link cannot hold gives the exact link",
     {"a.md", "n.md"},
     {},
     "a.md",
     "C# basics.md",
     "n.md",
     "[[a]] [[a#Goals|shown]] ![[a]] [[a.md]] [t](a.md) [u](a)",
     "[[/C%23 basics.md]] [[/C%23 basics.md#Goals|shown]] ![[/C%23 basics.md]] [[/C%23 basics.md]] "
     "[t](C%23%20basics.md) [u](C%23%20basics)"},
    {"brackets, bar and caret in a name",
     {"a.md", "n.md"},
     {},
     "a.md",
     "Trap #1 [x]|y^z]].md",
     "n.md",
     "[[a]]",
     "[[/Trap %231 %5Bx%5D%7Cy%5Ez%5D%5D.md]]"},
    {"folder name a path link cannot hold",
     {"Projects/plan.md", "n.md"},
     {},
     "Projects",
     "C# Projects",
     "n.md",
     "[[Projects/plan]] [[plan]]",
     "[[/C%23 Projects/plan.md]] [[plan]]"},
    // Each link is read back in its line and container; where one would lead elsewhere, the text's rewritten
    // links are written in a form that holds no character a container reads.
    {"angle brackets cut at \"#\"",
     {"a.md", "n.md"},
     {},
     "a.md",
     "C# basics.md",
     "n.md",
     "[a](<a.md>)",
     "[a](<C%23%20basics.md>)"},
    {"a bar would split the table row",
     {"a.md", "n.md"},
     {},
     "a.md",
     "a|b.md",
     "n.md",
     "| [[a]] | [m](a.md) |\n",
     "| [[/a%7Cb.md]] | [m](a%7Cb.md) |\n"},
    {"a quote would end the quoted value",
     {"a.md", "n.md"},
     {},
     "a.md",
     "say \"hi\".md",
     "n.md",
     "---\nrelated: \"[[a]]\"\n---\n",
     "---\nrelated: \"[[/say %22hi%22.md]]\"\n---\n"},
    {"a backtick would close an earlier code span",
     {"a.md", "n.md"},
     {},
     "a.md",
     "b`t.md",
     "n.md",
     "one ` then [[a]]",
     "one ` then [[/b%60t.md]]"},
    {"a name another file answers to first",
     {"a.md", "n.md"},
     {"book.xlsx"},
     "a.md",
     "book.xlsx.md",
     "n.md",
     "[[a]] [[book.xlsx]]",
     "[[book.xlsx]] [[/book.xlsx]]"},
    {"a folder name the reader trims",
     {"A/Dup.md", "n.md"},
     {},
     "A/Dup.md",
     " lead/Dup.md",
     "n.md",
     "[[A/Dup]]",
     "[[/ lead/Dup.md]]"},
    {"a name the link holds stays bare",
     {"a.md", "n.md"},
     {},
     "a.md",
     "Plan+B (v2) ^1.md",
     "n.md",
     "[[a]]",
     "[[Plan+B (v2) ^1]]"},
    // A move that changes only letter case: every link whose text spells the old name follows it (the old
    // spelling names no file any more); one that only found the note by letter case stays as written.
    {"case-only rename",
     {"Target.md", "n.md"},
     {},
     "Target.md",
     "target.md",
     "n.md",
     "[[Target]] [[Target.md]] ![[Target]] [[Target#Goals|shown]] [md](Target.md) ![e](Target.md) "
     "[u](Target) "
     "[[TARGET]] [k](TARGET.md)",
     "[[target]] [[target.md]] ![[target]] [[target#Goals|shown]] [md](target.md) ![e](target.md) "
     "[u](target) "
     "[[TARGET]] [k](TARGET.md)"},
    {"case-only rename in a folder",
     {"sub/Target.md", "sub/n.md", "other/Target.md", "n.md"},
     {},
     "sub/Target.md",
     "sub/target.md",
     "sub/n.md",
     "[[sub/Target]] ![[sub/Target]] [[sub/Target.md]] [r](Target.md) [a](/sub/Target.md) [[other/Target]]",
     "[[sub/target]] ![[sub/target]] [[sub/target.md]] [r](target.md) [a](/sub/target.md) [[other/Target]]"},
    {"case-only rename of a folder",
     {"Notes/plan.md", "n.md"},
     {"Notes/pic.png"},
     "Notes",
     "notes",
     "n.md",
     "[[Notes/plan]] [[plan]] ![[Notes/pic.png]] [p](Notes/plan.md) [[NOTES/plan]]",
     "[[notes/plan]] [[plan]] ![[notes/pic.png]] [p](notes/plan.md) [[NOTES/plan]]"},
    {"case-only rename of another file",
     {"n.md"},
     {"assets/Pic.png"},
     "assets/Pic.png",
     "assets/pic.png",
     "n.md",
     "![[Pic.png]] ![[assets/Pic.png]] ![i](assets/Pic.png) ![[PIC.png]]",
     "![[pic.png]] ![[assets/pic.png]] ![i](assets/pic.png) ![[PIC.png]]"},
    {"neither owner nor target moves",
     {"a.md", "n.md", "c.md"},
     {},
     "a.md",
     "b.md",
     "n.md",
     "[c](c.md) [[c]]",
     nullptr},
};

TEST(Relink, RewritesLinksOfAMove) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Vault v = vault_of(c);
        // Declared after v and before r, so both outlive the Relink made from them; keep this
        // order.
        MoveFn move = move_fn(Path(c.from), Path(c.to));
        Relink r = v.retargeter(move);
        std::optional<std::string> got = r.text(Path(c.owner), c.text);
        // Tested first because comparing a string with a null char pointer is undefined.
        if (c.want == nullptr) {
            // The streamed *got is evaluated only when the check fails, and then got does hold a
            // text.
            EXPECT_EQ(got, std::nullopt) << *got;
        } else {
            // A missing result shows up as "<unchanged>" in the failure message instead of an
            // empty optional being dereferenced.
            EXPECT_EQ(got.value_or("<unchanged>"), c.want);
        }
    }
}

// The forward function answers nullopt for a path the move does not touch.
TEST(Relink, MoveAndReverseFunctionsGoByComponents) {
    MoveFn move = move_fn(Path("a/b"), Path("c"));
    EXPECT_EQ(move(Path("a/b")), Path("c"));
    EXPECT_EQ(move(Path("a/b/x.md")), Path("c/x.md"));
    // Shares the characters "a/b" with the source, but its second component is "bc", so it is not
    // below a/b.
    EXPECT_EQ(move(Path("a/bc.md")), std::nullopt);
    // Components are compared with letter case, which a rename from Target.md to target.md relies
    // on.
    EXPECT_EQ(move(Path("A/b/x.md")), std::nullopt);
    // Takes the same argument order as move_fn, old path first, yet maps from the new path back to
    // the old.
    auto back = reverse_fn(Path("a/b"), Path("c"));
    EXPECT_EQ(back(Path("c/x.md")), Path("a/b/x.md"));
    // A path outside the target comes back as given, not as nullopt.
    EXPECT_EQ(back(Path("cd.md")), Path("cd.md"));
}

}  // namespace
}  // namespace ostrel_core::vault
