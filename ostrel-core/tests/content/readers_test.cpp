/*
 * Tests the readers that turn a path into text, a workbook, a document or Markdown for the agent,
 * and the message each gives on failure. The helpers at the top build ZIP archives by hand, so an
 * office file can be made exactly as long as a cap or one byte longer. The fixture gives each test
 * its own folder and puts limits and language back, since both outlast a test. Later tests swap
 * entries in the table of file calls to count calls or to make them fail. Page readers follow the
 * view caps, read_markdown the agent caps, and `whole` lifts only the former.
 */
#include "ostrel_core/content/readers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "support/temp_folder.hpp"

namespace readers_test {

using namespace ostrel_core::content;
using ostrel_content::Lang;
using ostrel_core::paths::Path;

// The caps are given in MB and compared in bytes, 1048576 to the MB.
constexpr std::size_t kMiB = 1048576;
// These are the English texts, so they hold only while the language is 0, as SetUp leaves it.
const std::string kUnreadable = "The file could not be read.";
const std::string kNoText = "This file is no text: it is not shown.";
const std::string kBadBook = "This workbook could not be read.";
const std::string kBadDocument = "This document could not be read.";

// A ZIP archive of stored entries, written by hand so that its size can be made exact.
std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char ch : data) {
        crc ^= ch;
        // One step for each bit, lowest first. 0u - (crc & 1u) is all ones when the low bit is set
        // and zero otherwise, so the constant is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
// Low byte first, as ZIP stores its numbers: 0x0102 goes out as 02 01. put32 keeps the same order
// by sending its low half first.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Writes each entry's header, name and data to `out` and, in the same pass, its directory record
// to `central`, which can only follow once the entries are done. An archive is 22 bytes plus, for
// each entry, 76 bytes, twice the name and the data.
std::string zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string out;
    std::string central;
    for (const auto& [name, data] : parts) {
        // Taken before the header is written, because the directory record has to point at the
        // start of that header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        put32(out, 0x04034b50);
        put16(out, 10), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x21);
        // The size stands twice, as packed and as unpacked length, which are equal for a stored
        // entry.
        put32(out, crc), put32(out, size), put32(out, size);
        put16(out, static_cast<std::uint32_t>(name.size())), put16(out, 0);
        out += name + data;
        put32(central, 0x02014b50);
        put16(central, 20), put16(central, 10), put16(central, 0), put16(central, 0), put16(central, 0);
        put16(central, 0x21);
        put32(central, crc), put32(central, size), put32(central, size);
        put16(central, static_cast<std::uint32_t>(name.size()));
        put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
        put32(central, 0), put32(central, offset);
        central += name;
    }
    // Where the directory starts; the closing record needs this offset and the directory's length,
    // so it must be taken before `central` is appended.
    const auto at = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0), put16(out, 0);
    // The number of entries is written twice, for this disk and for the whole archive, which are
    // the same in an archive of one piece.
    put16(out, static_cast<std::uint32_t>(parts.size())),
        put16(out, static_cast<std::uint32_t>(parts.size()));
    put32(out, static_cast<std::uint32_t>(central.size())), put32(out, at);
    put16(out, 0);
    return out;
}

const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A workbook with one sheet "S" of rows "1" … "rows" in column A.
std::vector<std::pair<std::string, std::string>> book_parts(int rows) {
    // Each row holds one cell whose value is its own row number, for example cell A2 with the
    // value 2, so a test can tell from the output which rows were kept.
    std::string data;
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>";
    }
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string rels = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    // The parts form a chain: the package relationships name the workbook, the workbook names its
    // sheet by rId1, and the workbook's own relationships lead from rId1 to the sheet's file.
    // Changing a name or an id in one place breaks the chain.
    return {
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", "<Relationships " + rels + "><Relationship Id=\"rId1\" Type=\"" + kRel +
                            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<workbook " + ns +
             " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships " + rels + "><Relationship Id=\"rId1\" Type=\"" +
                                           kRel +
                                           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + data + "</sheetData></worksheet>"},
    };
}

// The least that opens as a document here: one paragraph, which the tests expect back as "Hello"
// and a line end.
std::vector<std::pair<std::string, std::string>> word_parts() {
    return {
        {"[Content_Types].xml", "<Types/>"},
        {"word/document.xml",
         "<w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
         "<w:t>Hello</w:t></w:r></w:p></w:body></w:document>"},
    };
}

// The archive of `parts` with a stored padding entry that makes it exactly `size` bytes long.
std::string sized(std::vector<std::pair<std::string, std::string>> parts, std::size_t size) {
    // The padding entry is added empty first, so that its headers and its name are already counted
    // in `bare`. From there each byte of padding makes the archive one byte longer.
    parts.emplace_back("pad.bin", "");
    const std::size_t bare = zip(parts).size();
    // `size` must not be below `bare`: the subtraction is unsigned and would wrap to a huge
    // length.
    parts.back().second.assign(size - bare, 'p');
    return zip(parts);
}

// The test's limits and language, put back afterwards.
class Readers : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = limits();
        ostrel_core::i18n::set_lang(0);
    }
    void TearDown() override {
        set_limits(saved_);
        ostrel_core::i18n::set_lang(0);
    }
    // Starts from the defaults, so a call also resets any other limit changed earlier in the test.
    // Zero means no cap.
    static void caps(std::uint32_t text_mb, std::uint32_t file_mb) {
        Limits l;
        l.view_text_mb = text_mb;
        l.view_file_mb = file_mb;
        set_limits(l);
    }
    Path put(std::string_view name, std::string_view bytes) const {
        const Path p = tmp_.path(name);
        ostrel_test::put_file(p, bytes);
        return p;
    }
    Path fifo(std::string_view name) const {
        const Path p = tmp_.path(name);
        // EXPECT and not ASSERT, as a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_EQ(::mkfifo(p.bytes().c_str(), 0600), 0);
        return p;
    }
    Path folder(std::string_view name) const {
        const Path p = tmp_.path(name);
        EXPECT_EQ(::mkdir(p.bytes().c_str(), 0700), 0);
        return p;
    }

    ostrel_test::TempFolder tmp_;
    Limits saved_;
};

TEST_F(Readers, Text) {
    caps(1, 32);
    const std::string exact(kMiB, 'a');
    struct Case {
        const char* label;
        Path path;
        // None means that the file must open; then the size and the cut mark are checked instead.
        std::optional<std::string> message;
        std::size_t size = 0;  // of the text
        bool cut = false;
    };
    // Eight bytes on disk but seven in the text, as the two bytes of the line end come back as
    // one.
    const Path file = put("a.txt", "one\r\ntwo");
    ASSERT_EQ(::symlink(file.bytes().c_str(), tmp_.path("link.txt").bytes().c_str()), 0);
    // The cap is inclusive: a text of exactly 1 MB is whole, and one byte more is cut back to 1 MB
    // rather than refused. The binary sample is given its length of 20, since it holds null bytes
    // that would otherwise end it early. The FIFO has no writer, so a reader that simply opened it
    // and waited would hang the test.
    const Case cases[] = {
        {"plain", file, std::nullopt, 7},
        {"through a link", tmp_.path("link.txt"), std::nullopt, 7},
        {"exactly the cap", put("exact.log", exact), std::nullopt, kMiB},
        {"a byte more is cut", put("over.log", exact + "b"), std::nullopt, kMiB, true},
        {"missing", tmp_.path("missing.txt"), kUnreadable},
        {"a folder", folder("dir.txt"), kUnreadable},
        {"a FIFO", fifo("pipe.txt"), kUnreadable},
        {"a dangling link", put("x", ""), kUnreadable},
        {"no text",
         put("bin.txt", std::string("\x7f"
                                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                    20)),
         kNoText},
    };
    // The table only holds the path of "x", so the plain file made there can still be exchanged
    // for a dangling link before the loop runs.
    ASSERT_EQ(::unlink(tmp_.path("x").bytes().c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", tmp_.path("x").bytes().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto doc = read_text(c.path, Lang::Plain);
        if (c.message) {
            ASSERT_FALSE(doc.has_value());
            EXPECT_EQ(doc.error(), *c.message);
            // There is no document to look into after an error.
            continue;
        }
        ASSERT_TRUE(doc.has_value()) << doc.error().text();
        EXPECT_EQ(doc->text.size(), c.size);
        EXPECT_EQ(doc->cut, c.cut);
    }
}

TEST_F(Readers, TextWithoutCapOrInsideWhole) {
    const Path over = put("over.log", std::string(kMiB + 1, 'a'));
    // With the cap at zero the file is given whole; afterwards the cap of 1 MB is set again and
    // `whole` has to lift it for one call, then put it back.
    caps(0, 32);
    auto doc = read_text(over, Lang::Plain);
    ASSERT_TRUE(doc.has_value());
    EXPECT_FALSE(doc->cut);
    caps(1, 32);
    doc = whole([&] { return read_text(over, Lang::Plain); });
    ASSERT_TRUE(doc.has_value());
    EXPECT_FALSE(doc->cut);
    EXPECT_EQ(doc->text.size(), kMiB + 1);
    EXPECT_EQ(limits().view_text_mb, 1u);
}

TEST_F(Readers, BooksAndDocuments) {
    caps(4, 1);
    const std::string too_large = "This file is too large to be shown here (1 MB at most).";
    struct Case {
        const char* label;
        Path path;
        std::optional<std::string> book;      // the message of read_book; none: it opens
        std::optional<std::string> document;  // the message of read_document
    };
    // Each file goes through both readers. The size is judged before the kind, so a file over the
    // cap gets the same message from both, and so does one that cannot be opened. Only a file that
    // passes gets the message of the reader that could not make sense of it.
    const Case cases[] = {
        {"a workbook of exactly the cap", put("exact.xlsx", sized(book_parts(2), kMiB)), std::nullopt,
         kBadDocument},
        {"a workbook a byte over", put("over.xlsx", sized(book_parts(2), kMiB + 1)), too_large, too_large},
        {"a document of exactly the cap", put("exact.docx", sized(word_parts(), kMiB)), kBadBook,
         std::nullopt},
        {"a document a byte over", put("over.docx", sized(word_parts(), kMiB + 1)), too_large, too_large},
        {"text named as a workbook", put("text.xlsx", "a,b\n1,2\n"), kBadBook, kBadDocument},
        {"text named as a document", put("text.docx", "Hello"), kBadBook, kBadDocument},
        // A workbook opens by its bytes, whatever its name; a document is converted by its name.
        {"a workbook named as text", put("book.txt", zip(book_parts(2))), std::nullopt, kBadDocument},
        {"a document named as a presentation", put("doc.pptx", zip(word_parts())), kBadBook, kBadDocument},
        {"a damaged workbook", put("cut.xlsx", zip(book_parts(2)).substr(0, 200)), kBadBook, kBadDocument},
        {"missing", tmp_.path("missing.xlsx"), kUnreadable, kUnreadable},
        {"a folder", folder("dir.docx"), kUnreadable, kUnreadable},
        {"a FIFO", fifo("pipe.xlsx"), kUnreadable, kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto book = read_book(c.path);
        // Turns a result into its message, or none on success, so one comparison covers both the
        // files that open and those that fail.
        EXPECT_EQ(book.has_value() ? std::nullopt : std::optional(book.error().text()), c.book);
        const auto doc = read_document(c.path);
        EXPECT_EQ(doc.has_value() ? std::nullopt : std::optional(doc.error().text()), c.document);
    }
    // The rows are capped by `view_rows`.
    Limits l = limits();
    l.view_rows = 3;
    set_limits(l);
    const auto capped = read_book(tmp_.path("exact.xlsx"));
    ASSERT_TRUE(capped.has_value()) << capped.error().text();
    ASSERT_EQ(capped->sheets.size(), 1u);
    EXPECT_EQ(capped->sheets[0].table.rows.size(), 2u);
    const auto doc = read_document(tmp_.path("exact.docx"));
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->markdown, "Hello\n");
}

TEST_F(Readers, WithoutFileCapOrInsideWhole) {
    // Both files are valid and only one byte too long, so nothing but the cap can refuse them.
    const Path book = put("over.xlsx", sized(book_parts(2), kMiB + 1));
    const Path doc = put("over.docx", sized(word_parts(), kMiB + 1));
    caps(4, 0);
    EXPECT_TRUE(read_book(book).has_value());
    EXPECT_TRUE(read_document(doc).has_value());
    caps(4, 1);
    EXPECT_TRUE(whole([&] { return read_book(book); }).has_value());
    EXPECT_TRUE(whole([&] { return read_document(doc); }).has_value());
    // Outside `whole` the cap holds again for the same file.
    EXPECT_FALSE(read_book(book).has_value());
}

// A small document can unfold into far more Markdown than its file holds (one wide table row pads every
// other row): what a reader hands on is held to the reader's own file cap, and cut with a closing line.
TEST_F(Readers, DocumentMarkdownHeldToTheFileCap) {
    // 700 rows of one cell and one row of 700 cells take about 75 KB here. Padded to a full grid
    // they are 701 * 700 = 490700 cells, which at three bytes or more each is well over 1 MB.
    std::string rows;
    const std::string cell = "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>";
    for (int i = 0; i < 700; ++i) rows += "<w:tr>" + cell + "</w:tr>";
    rows += "<w:tr>";
    for (int i = 0; i < 700; ++i) rows += cell;
    rows += "</w:tr>";
    const Path doc = put(
        "wide.docx", zip({{"word/document.xml",
                           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                           "main\"><w:body><w:p><w:r><w:t>Table</w:t></w:r></w:p><w:tbl>" +
                               rows + "</w:tbl></w:body></w:document>"}}));
    // Both file caps are 1 MB, so the page's reader and the agent's must cut at the same place.
    Limits l;
    l.view_file_mb = 1;
    l.agent_file_mb = 1;
    set_limits(l);
    // The table is left out as a whole and not broken off inside; the paragraph before it stays.
    const std::string cut = "Table\n\n[The rest of the document is not given.]\n";
    const auto shown = read_document(doc);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->markdown, cut);
    EXPECT_EQ(read_markdown(doc), cut);
    // Read whole, the page's cap is lifted; the agent's stays.
    const auto all = whole([&] { return read_document(doc); });
    ASSERT_TRUE(all.has_value());
    EXPECT_GT(all->markdown.size(), kMiB);
    // The end of the widest row is there, so nothing was cut off at the end.
    EXPECT_TRUE(all->markdown.ends_with(" | c | c |\n"));
    EXPECT_EQ(whole([&] { return read_markdown(doc); }), cut);
}

// Counts of the file layer's calls, for the seam below.
int g_reads = 0;
// Counts the calls that take a path, where g_reads counts reads from an open file. Both are shared
// by the tests below, so each test sets the counts it checks to zero first.
int g_touches = 0;
ssize_t counting_read(int fd, void* buf, size_t n) {
    ++g_reads;
    // Goes to the real table and not to the one in force, which would lead back to this function.
    return ostrel_core::fs::real_calls().read(fd, buf, n);
}
int counting_open(const char* path, int flags, mode_t mode) {
    ++g_touches;
    return ostrel_core::fs::real_calls().open(path, flags, mode);
}
int counting_stat(const char* path, struct stat* st) {
    ++g_touches;
    return ostrel_core::fs::real_calls().stat(path, st);
}
int counting_lstat(const char* path, struct stat* st) {
    ++g_touches;
    return ostrel_core::fs::real_calls().lstat(path, st);
}
// Fails as the system call does, with -1 and a cause in errno, so that the readers take their
// usual error path.
int refused_open(const char*, int, mode_t) {
    errno = EACCES;
    return -1;
}
ssize_t failed_read(int, void*, size_t) {
    errno = EIO;
    return -1;
}

TEST_F(Readers, TooLargeFileIsNeverRead) {
    caps(4, 1);
    // The bytes are no workbook at all, which does not matter: with no read counted, the refusal
    // can only rest on the file's size.
    const Path over = put("over.xlsx", std::string(kMiB + 1, 'x'));
    ostrel_core::fs::Calls table = ostrel_core::fs::real_calls();
    table.read = counting_read;
    ostrel_core::fs::CallsScope scope(table);
    g_reads = 0;
    EXPECT_FALSE(read_book(over).has_value());
    EXPECT_FALSE(read_document(tmp_.path("over.xlsx")).has_value());
    EXPECT_EQ(g_reads, 0);
}

TEST_F(Readers, IoFailuresHideTheirCause) {
    // The files are written before the table is changed, so the faults below meet the readers
    // alone.
    const Path book = put("a.xlsx", zip(book_parts(2)));
    const Path doc = put("a.docx", zip(word_parts()));
    const Path text = put("a.txt", "text");
    struct Case {
        const char* label;
        bool fail_open;
    };
    // The two rows fail at different stages, before a handle exists and after, and must still end
    // in the same message.
    for (const Case& c : {Case{"open refused", true}, Case{"read fails", false}}) {
        SCOPED_TRACE(c.label);
        ostrel_core::fs::Calls table = ostrel_core::fs::real_calls();
        if (c.fail_open) {
            table.open = refused_open;
        } else {
            table.read = failed_read;
        }
        ostrel_core::fs::CallsScope scope(table);
        EXPECT_EQ(read_text(text, Lang::Plain).error(), kUnreadable);
        EXPECT_EQ(read_book(book).error(), kUnreadable);
        EXPECT_EQ(read_document(doc).error(), kUnreadable);
        // This reader has no message to give: a failure is simply no Markdown.
        EXPECT_EQ(read_markdown(book), std::nullopt);
    }
}

TEST_F(Readers, GermanMessages) {
    caps(4, 32);
    const Path over = put("over.docx", "");
    // Stretched to one byte over 32 MB without writing that much; the size alone decides, so the
    // content does not matter.
    ASSERT_EQ(::truncate(over.bytes().c_str(), 32 * kMiB + 1), 0);
    // TearDown sets the language back, also when an assertion ends the test early.
    ostrel_core::i18n::set_lang(1);
    EXPECT_EQ(read_document(over).error(),
              "Diese Datei ist zu groß, um hier gezeigt zu werden (höchstens 32 MB).");
    EXPECT_EQ(read_book(tmp_.path("missing.xlsx")).error(), "Die Datei konnte nicht gelesen werden.");
    EXPECT_EQ(read_book(put("t.xlsx", "a")).error(), "Diese Arbeitsmappe konnte nicht gelesen werden.");
    EXPECT_EQ(read_document(put("t.docx", "a")).error(), "Dieses Dokument konnte nicht gelesen werden.");
    EXPECT_EQ(read_text(put("b.txt", std::string("\x01\0\0\0\x02", 5)), Lang::Plain).error(),
              "Diese Datei ist kein Text: Sie wird nicht gezeigt.");
}

TEST_F(Readers, MarkdownForTheAgent) {
    Limits l;
    l.agent_file_mb = 1;
    // Of the ten rows three are given, the first as the table's heading, and the closing line
    // counts the other 10 - 3 = 7.
    l.agent_rows = 3;
    l.view_file_mb = 1;
    set_limits(l);
    const Path book = put("a.xlsx", zip(book_parts(10)));
    struct Case {
        const char* label;
        Path path;
        std::optional<std::string> markdown;
    };
    // Unlike the page readers, a file over the cap gives no message here, just no Markdown, the
    // same as a damaged or missing one.
    const Case cases[] = {
        {"a workbook, rows capped", book,
         "## S\n\n| 1 |\n| --- |\n| 2 |\n| 3 |\n\n[7 more rows are not given.]\n"},
        {"a document", put("a.docx", zip(word_parts())), "Hello\n"},
        {"a document of exactly the cap", put("exact.docx", sized(word_parts(), kMiB)), "Hello\n"},
        {"a document a byte over", put("over.docx", sized(word_parts(), kMiB + 1)), std::nullopt},
        {"a damaged document", put("bad.pptx", "PK"), std::nullopt},
        {"missing", tmp_.path("missing.xlsx"), std::nullopt},
        {"a FIFO", fifo("pipe.docx"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(read_markdown(c.path), c.markdown);
    }
    // `whole` lifts the page caps only.
    EXPECT_EQ(whole([&] { return read_markdown(tmp_.path("over.docx")); }), std::nullopt);
}

TEST_F(Readers, MarkdownLeavesOtherKindsUntouched) {
    const Path csv = put("a.csv", "a,b\n");
    // The archive holds a real document under a name of another kind, and the FIFO would block a
    // plain open: both show that the name is judged before the file is touched.
    const std::vector<Path> paths = {csv,
                                     put("a.json", "{}"),
                                     put("a.pdf", "%PDF"),
                                     put("a.txt", "x"),
                                     put("docx.zip", zip(word_parts())),
                                     fifo("pipe.md")};
    // Open, both stat calls and read are counted, so a mere look at the file would show as well.
    ostrel_core::fs::Calls table = ostrel_core::fs::real_calls();
    table.open = counting_open;
    table.stat = counting_stat;
    table.lstat = counting_lstat;
    table.read = counting_read;
    ostrel_core::fs::CallsScope scope(table);
    for (const Path& p : paths) {
        SCOPED_TRACE(p.bytes());
        g_touches = 0;
        g_reads = 0;
        EXPECT_EQ(read_markdown(p), std::nullopt);
        EXPECT_EQ(g_touches + g_reads, 0);
    }
    g_touches = 0;
    (void)read_markdown(tmp_.path("missing.docx"));
    EXPECT_GT(g_touches, 0);  // the seam sees the calls of a converted kind
}

// A file the vault holds open (a handle to its place, named `/proc/self/fd/N`) is converted as its vault
// name says: the name gives the kind, the handle the bytes.
TEST_F(Readers, MarkdownOfAHeldFileTakesTheKindFromItsVaultName) {
    // The names on disk have no extension, so the kind can come only from the name passed along
    // with the handle.
    const Path book = put("held-book", zip(book_parts(2)));
    const Path doc = put("held-doc", zip(word_parts()));
    struct Case {
        const char* name;
        Path file;
        std::optional<std::string> markdown;
    };
    const Case cases[] = {
        {"sheet.xlsx", book, "## S\n\n| 1 |\n| --- |\n| 2 |\n"},
        {"notes/report.docx", doc, "Hello\n"},
        {"deck.pptx", doc, std::nullopt},  // the name's kind: no presentation in these bytes
        {"report.md", doc, std::nullopt},  // no converted kind: not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle has to stay open to the end of the round, because the path made from its
        // number below leads nowhere once it is closed.
        auto held = ostrel_core::fs::open_read(c.file);
        ASSERT_TRUE(held.has_value());
        // The path the vault's look-up hands on names the handle, not the kind.
        const Path named_by_handle("/proc/self/fd/" + std::to_string(held->fd()));
        EXPECT_EQ(read_markdown(Path(c.name), *held), c.markdown);
        // Opening the handle's own path on Linux gives a new handle that starts at the first byte,
        // however far the first one has been read. The Markdown must therefore be the same again.
        if (c.markdown) {
            auto again = ostrel_core::fs::open_read(named_by_handle);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(read_markdown(Path(c.name), *again), c.markdown);
        }
    }
}

}  // namespace readers_test
