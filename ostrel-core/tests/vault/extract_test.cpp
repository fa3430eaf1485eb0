/*
 * Checks how Vault::extract moves a selected byte range into a new note beside the source and puts
 * a link in its place. The new note is written first and the source changed after it, so a failure
 * in between leaves the selection in both notes and not in neither. The failure tests swap single
 * file system calls to stop at a chosen step, then compare the disk, the vault's text and the
 * notices. A separate table covers the naming of the new note from its text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/internal/new_files.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/failures.hpp"
#include "support/fake_docs.hpp"
#include "support/hooked_calls.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_files.hpp"

namespace ostrel_core::vault {
namespace {

using ostrel_test::FakeDocs;
namespace fsys = std::filesystem;

class ExtractTest : public ::testing::Test, protected ostrel_test::VaultFiles {
  protected:
    Vault v;
    FakeDocs docs;

    void open() {
        fsys::create_directories(base);
        Path real = note::canonical_or_self(Path(base));
        ASSERT_TRUE(v.open_in(Path(base), real, Wake{}, docs).value);
    }
    // The byte offset of `part` in the note's text.
    text::ByteOffset offset(std::string_view note, std::string_view part) const {
        // Searches the vault's text, not the file, and takes the first match. `part` must occur in
        // it, since a failed find would give npos as the offset.
        return text::ByteOffset(v.note(Path(note))->text().find(part));
    }
};

// The name comes from the first selected line without its heading marks and the characters ":",
// "/" and "?". The selection runs up to "rest", so the last line end moves out with it and the
// link stands directly before "rest".
TEST_F(ExtractTest, SelectionBecomesANoteBesideItAndALinkInItsPlace) {
    write("sub/n.md", "# Top\r\n## Meeting: 3/4 notes?\r\nline two\r\nrest\r\n");
    open();
    const text::ByteOffset start = offset("sub/n.md", "## Meeting");
    const text::ByteOffset end = offset("sub/n.md", "rest");

    auto [range, out] = v.extract(Path("sub/n.md"), start, end, docs);

    // The new note keeps the source's CRLF line ends, on disk and for its next save.
    EXPECT_EQ(read("sub/Meeting 34 notes.md"), "## Meeting: 3/4 notes?\r\nline two\r\n");
    ASSERT_NE(v.note(Path("sub/Meeting 34 notes.md")), nullptr);
    EXPECT_EQ(v.note(Path("sub/Meeting 34 notes.md"))->eol, md::Eol::Crlf);
    EXPECT_EQ(read("sub/n.md"), "# Top\r\n[[Meeting 34 notes]]rest\r\n");
    const std::string link = "[[Meeting 34 notes]]";
    ASSERT_TRUE(range);
    // The range covers just the link, 20 bytes from the old start, ready for the caller to select.
    EXPECT_EQ(*range, (Vault::TextRange{start, start + link.size()}));
    EXPECT_EQ(v.note(Path("sub/n.md"))->text().substr(range->first.value(), range->second - range->first),
              link);
    EXPECT_TRUE(v.pending.empty());
    EXPECT_NE(std::find(out.begin(), out.end(), ostrel_core::effects::Effect::edited()), out.end());
    // The source's save comes last in the effects, after what the new note reported.
    EXPECT_EQ(out.back(), ostrel_core::effects::Effect::saved(Path("sub/n.md")));

    // A one-line chunk of a CRLF note: the new note has no line end to tell, so it takes the source's kind.
    auto [again, more] = v.extract(Path("sub/n.md"), text::ByteOffset(0), text::ByteOffset(5), docs);
    ASSERT_TRUE(again);
    EXPECT_EQ(read("sub/Top.md"), "# Top");
    EXPECT_EQ(v.note(Path("sub/Top.md"))->eol, md::Eol::Crlf);
    EXPECT_EQ(read("sub/n.md"), "[[Top]]\r\n[[Meeting 34 notes]]rest\r\n");
}

TEST_F(ExtractTest, UnsavedEditIsWhatTheSelectionIsTakenFrom) {
    write("n.md", "old\n");
    open();
    // Changes the vault's text only; the file still holds "old\n", 4 bytes, so the range 4 to 9
    // makes sense only in the unsaved text. The save that follows writes the edit and the link
    // together.
    v.set_text(Path("n.md"), "new words\n");
    auto [range, out] = v.extract(Path("n.md"), text::ByteOffset(4), text::ByteOffset(9), docs);
    ASSERT_TRUE(range);
    EXPECT_EQ(read("words.md"), "words");
    EXPECT_EQ(read("n.md"), "new [[words]]\n");
}

TEST_F(ExtractTest, BadRangesChangeNothing) {
    write("n.md", "abä\n");  // "ä" is bytes 2 and 3
    open();
    struct Case {
        const char* name;
        const char* note;
        std::size_t start, end;
    };
    // The text is 5 bytes long: "a" at 0, "b" at 1, "ä" at 2 and 3, the line end at 4. So 6 is
    // past the end, and an offset of 3 would cut the letter in two.
    const Case cases[] = {
        {"empty", "n.md", 1, 1},          {"reversed", "n.md", 3, 1},     {"past the end", "n.md", 0, 6},
        {"start inside ä", "n.md", 3, 5}, {"end inside ä", "n.md", 0, 3}, {"no such note", "m.md", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [range, out] = v.extract(Path(c.note), text::ByteOffset(c.start), text::ByteOffset(c.end), docs);
        EXPECT_FALSE(range);
        EXPECT_TRUE(out.empty());
    }
    EXPECT_EQ(ostrel_test::entries(base), std::vector<std::string>{"n.md"});
    EXPECT_EQ(v.note(Path("n.md"))->text(), "abä\n");
}

TEST_F(ExtractTest, WriteFailureChangesNothing) {
    write("n.md", "one two\n");
    open();
    fs::Calls full = fs::real_calls();
    full.open = [](const char* p, int f, mode_t m) {
        // Only opens that create a file fail, as on a full disk, so reading still works. The comma
        // sets errno first and then returns -1.
        if ((f & O_CREAT) != 0) return errno = ENOSPC, -1;
        return fs::real_calls().open(p, f, m);
    };
    ostrel_core::effects::Done<std::optional<Vault::TextRange>> got;
    {
        // The real calls must be back before the checks below look at the folder.
        fs::CallsScope scope(full);
        got = v.extract(Path("n.md"), text::ByteOffset(4), text::ByteOffset(7), docs);
    }
    EXPECT_FALSE(got.value);
    ASSERT_EQ(got.effects.size(), 1u);
    EXPECT_EQ(
        ostrel_test::text_of(got.effects[0]),
        "“two.md” could not be written, so nothing was changed. (" + fs::Error::os(ENOSPC).text() + ")");
    EXPECT_EQ(ostrel_test::entries(base), std::vector<std::string>{"n.md"});
    EXPECT_EQ(v.note(Path("n.md"))->text(), "one two\n");
}

TEST_F(ExtractTest, SourceChangedMeanwhileKeepsTheSelectionInBoth) {
    write("n.md", "one two\n");
    open();
    // Another program rewrites the note while the new note is being put in place.
    ostrel_test::HookedCalls race([&](std::string_view, std::string_view to) {
        // Runs after the vault has loaded n.md and before it writes the link there, which is the
        // moment when another program's text could be lost.
        if (to.ends_with("/two.md")) write("n.md", "one two three\n");
    });
    auto [range, out] = v.extract(Path("n.md"), text::ByteOffset(4), text::ByteOffset(7), docs);
    EXPECT_FALSE(range);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(ostrel_test::text_of(out.back()),
              "“n.md” could not be changed, so the selection stays in it as well. (it holds another text by "
              "now)");
    EXPECT_EQ(read("two.md"), "two");
    EXPECT_EQ(read("n.md"), "one two three\n");
    // Nothing may stay queued for n.md, or a later flush would write over the other program's
    // text.
    EXPECT_TRUE(v.pending.empty());
}

// The new note gets written but cannot be opened again. Without proof that it holds the selection,
// the source must keep it.
TEST_F(ExtractTest, NewNoteThatDoesNotReadBackLeavesTheSourceAlone) {
    write("n.md", "one two\n");
    open();
    fs::Calls blind = fs::real_calls();
    blind.open = [](const char* p, int f, mode_t m) {
        // Only the final name is blocked, so the file can still be written, as the read at the end
        // shows.
        if (std::string_view(p).ends_with("/two.md")) return errno = EACCES, -1;
        return fs::real_calls().open(p, f, m);
    };
    // Notes are also opened below the vault's folder, by their paths in it.
    blind.openat2 = [](int d, const char* p, const void* how, size_t n) {
        if (std::string_view(p) == "two.md") return errno = EACCES, -1;
        return fs::real_calls().openat2(d, p, how, n);
    };
    ostrel_core::effects::Done<std::optional<Vault::TextRange>> got;
    {
        fs::CallsScope scope(blind);
        got = v.extract(Path("n.md"), text::ByteOffset(4), text::ByteOffset(7), docs);
    }
    EXPECT_FALSE(got.value);
    ASSERT_FALSE(got.effects.empty());
    EXPECT_EQ(ostrel_test::text_of(got.effects.back()),
              "“n.md” could not be changed, so the selection stays in it as well. (two.md)");
    EXPECT_EQ(read("two.md"), "two");
    EXPECT_EQ(read("n.md"), "one two\n");
}

// The name is taken from the first line that is not blank, after leading marks such as "#", ">",
// "-" and "*" are skipped. Characters that do not belong in a file name or link are dropped, and
// dots and blanks are trimmed from the ends. If nothing is left, the name is "Untitled".
TEST(ChunkName, Table) {
    struct Case {
        std::string chunk;
        std::string name;
    };
    // Dropped characters leave their neighbours as they are, so removing "|" between two blanks
    // leaves both. The limit is 60 characters, not bytes: 59 letters and "ä" are kept whole at 61
    // bytes. The control character literal is split because "\x01" would otherwise take the
    // following "c" as another hex digit.
    const Case cases[] = {
        {"## Meeting: 3/4 notes?\nmore", "Meeting 34 notes"},
        {"\n  \r\n\t\n> - * # Quoted item\n", "Quoted item"},
        {"\t# tab stops the skipping", "tab stops the skipping"},  // then trimmed as white space
        {"--- a [[link]] | b ^c *d* \"e\" <f> \\g", "a link  b c d e f g"},
        {" . ..name. . \n", "name"},
        {"ctrl\x01"
         "char\x7f"
         "s\xc2\x85"
         "here",
         "ctrlcharshere"},
        {"", "Untitled"},
        {"\n\r\n  \n", "Untitled"},
        {"# /:?* . \n", "Untitled"},
        {std::string(100, 'a'), std::string(60, 'a')},
        {std::string(59, 'a') + "äö", std::string(59, 'a') + "ä"},
        {"#Tag heading\r\nnext", "Tag heading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(files::chunk_name(c.chunk), c.name);
    }
}

// A selection of line ends alone and a lone "?" both come out as "Untitled", so the second one
// gets a number.
TEST_F(ExtractTest, UntitledNamesAreNumbered) {
    write("n.md", "a\n\n\n?\nb\n");
    open();
    ASSERT_TRUE(v.extract(Path("n.md"), text::ByteOffset(2), text::ByteOffset(4), docs).value);  // "\n\n"
    EXPECT_EQ(read("Untitled.md"), "\n\n");
    // The offset is looked up again because the first link moved the "?" from byte 4 to byte 14.
    ASSERT_TRUE(v.extract(Path("n.md"), offset("n.md", "?"), offset("n.md", "?") + 1, docs).value);
    EXPECT_EQ(read("Untitled 1.md"), "?");
    EXPECT_EQ(read("n.md"), "a\n[[Untitled]][[Untitled 1]]\nb\n");
}

}  // namespace
}  // namespace ostrel_core::vault
