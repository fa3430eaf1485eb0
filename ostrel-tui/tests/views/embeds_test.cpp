/*
 * Draws a host note made of embeds and checks the rows, links and styles that come out. The
 * fixture fills a vault with files of many kinds, among them notes that embed themselves or each
 * other, and each drawing first writes the host note and rescans the vault. Word documents are
 * built in memory as ZIP archives, so that their number of paragraphs can be chosen. The last
 * tests turn to the properties block drawn from front matter, down to front matter that does not
 * parse.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/read/note_page.hpp"
#include "support/app_setup.hpp"

namespace embeds_test {

using ostrel_core::paths::Path;
using ostrel_tui::read::Page;
using ostrel_tui::read::row_text;
using ostrel_tui::testing::AppSetup;
namespace target = ostrel_tui::read::target;

// A ZIP archive of stored entries, enough for a Word document the reader takes.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    // The CRC-32 that ZIP uses, worked out bit by bit without a table. The register starts with
    // all bits set and is inverted at the end; a reader that checks the sum would refuse the entry
    // without either step.
    const auto crc32 = [](const std::string& data) {
        std::uint32_t crc = 0xFFFFFFFFu;
        // Read as unsigned, because a negative char would be sign-extended and disturb the upper
        // bits of the register.
        for (const unsigned char c : data) {
            crc ^= c;
            // 0 minus the low bit is a mask of all ones or all zeros, so the polynomial is mixed
            // in just when the bit shifted out was 1, without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    std::string out;
    std::string central;
    // Appends the lowest `bytes` bytes of v, least significant first, as ZIP stores its numbers:
    // put(s, 20, 2) adds the bytes 20 and 0.
    const auto put = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (const auto& [name, data] : parts) {
        // Taken before this entry is written, since the directory has to point at the start of its
        // local header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(data);
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto nlen = static_cast<std::uint32_t>(name.size());
        put(out, 0x04034b50, 4);
        // Version 20 stands for 2.0. Flags, method, time and date follow as zeros, and method 0
        // means the data is stored as it is.
        put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2);
        // The size is written twice, as packed and unpacked length, which are equal for a stored
        // entry. The closing 0 is the length of the extra field, so the data comes directly after
        // the name.
        put(out, crc, 4), put(out, size, 4), put(out, size, 4), put(out, nlen, 2), put(out, 0, 2);
        out += name;
        out += data;
        // The directory entry repeats the checksum and sizes and adds the offset. It is collected
        // in a second string because the directory has to follow the last entry.
        put(central, 0x02014b50, 4);
        put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 2), put(central, crc, 4), put(central, size, 4), put(central, size, 4);
        put(central, nlen, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
        put(central, 0, 4), put(central, offset, 4);
        central += name;
    }
    // The end record needs the start of the directory, which is the size of the archive before the
    // directory is appended.
    const auto at = static_cast<std::uint32_t>(out.size());
    out += central;
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2);
    // The count stands twice, for this disk and for the whole archive; with a single disk both are
    // the same.
    put(out, static_cast<std::uint32_t>(parts.size()), 2),
        put(out, static_cast<std::uint32_t>(parts.size()), 2);
    put(out, static_cast<std::uint32_t>(central.size()), 4), put(out, at, 4), put(out, 0, 2);
    return out;
}

// A Word document of `n` paragraphs "Line 1" … "Line n".
std::string word_document(int n) {
    std::string body;
    // Each number gets a paragraph of its own, so a test can count paragraphs by their "Line "
    // rows.
    for (int i = 1; i <= n; ++i) body += "<w:p><w:r><w:t>Line " + std::to_string(i) + "</w:t></w:r></w:p>";
    return stored_zip(
        {{"[Content_Types].xml", "<Types/>"},
         {"word/document.xml",
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
          "<w:body>" +
              body + "</w:body></w:document>"}});
}

// A header and n data rows: csv_rows(2) gives "name,qty", "r1,1" and "r2,2", each ended by a
// newline.
std::string csv_rows(int n) {
    std::string out = "name,qty\n";
    for (int i = 1; i <= n; ++i) out += "r" + std::to_string(i) + "," + std::to_string(i) + "\n";
    return out;
}

// A vault of notes and files for every embed kind; the page of `Host.md` is drawn after writing it.
class Embeds : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::pair<std::string, std::string>> files = {
            {"Other.md",
             "---\nstatus: open\n---\nOther body\n\n# One\nfirst part ^blk\n## Sub\nsub text\n# Two\n"
             "second part\n"},
            {"Inner.md", "inner text\n![[Other]]\n"},
            {"Self.md", "self text\n![[Self]]\n"},
            {"A.md", "a text\n![[B]]\n"},
            {"B.md", "b text\n![[A]]\n"},
            {"Trail.md", "trail text\n\n"},
            {"Tasks/T1.md", "---\nstatus: open\nqty: 2\n---\nt1\n"},
            {"Tasks/T2.md", "---\nstatus: done\nqty: 5\n---\nt2\n"},
            {"Books.base",
             "filters: file.folder == 'Tasks'\nviews:\n  - type: table\n    name: Table\n    order: "
             "[file.name, status, qty]\n"
             "    sort:\n      - property: file.name\n        direction: ASC\n"
             "  - type: kanban\n    name: Board\n    order: [file.name]\n"},
            {"Board.canvas",
             "{\"nodes\":[{\"id\":\"a\",\"type\":\"text\",\"text\":\"card "
             "text\",\"x\":0,\"y\":0,\"width\":10,"
             "\"height\":10},{\"id\":\"b\",\"type\":\"file\",\"file\":\"Other.md\",\"x\":0,\"y\":20,"
             "\"width\":10,"
             "\"height\":10}],\"edges\":[{\"id\":\"e\",\"fromNode\":\"a\",\"toNode\":\"b\",\"label\":\"see\"}"
             "]}"},
            {"Nested.canvas", "{\"nodes\":[],\"edges\":[]}"},
            {"pic.png", "PNG"},
            {"paper.pdf", "%PDF"},
            {"song.mp3", "ID3"},
            {"thing.xyz", "?"},
            {"data.csv", csv_rows(20)},
            {"empty.txt", ""},
            {"config.json", "{\"a\":1}"},
            {"Long.docx", word_document(45)},
            {"Short.docx", word_document(2)},
            {"Host.md", "host"},
        };
        // The vault has to exist before files can be written into it. The loop then replaces
        // Tasks/T1.md with the version that has front matter, and the rescan makes the application
        // aware of what was written.
        setup.start({"Tasks/T1.md"});
        for (const auto& [name, data] : files) setup.write(name, data);
        rescan();
    }
    void rescan() {
        ostrel_tui::app::App& a = setup.app();
        // The scan by the core yields a result, which the application still has to take in.
        a.take_in(a.core.rescan(a.docs));
    }
    // Overwrites Host.md and rescans on each call, so one test can draw several hosts in turn, and
    // files a test wrote beforehand are picked up too. A fault is recorded as a failure, but the
    // page is still returned.
    Page page(std::string_view host, std::size_t width = 40, bool colours = true) {
        setup.write("Host.md", host);
        rescan();
        ostrel_tui::app::App& a = setup.app();
        Page p =
            ostrel_tui::read::page_with(a.core, Path("Host.md"), width, ostrel_tui::theme::Theme{colours}, {},
                                        [&a](const Path& path) { return a.doc_text(path); });
        if (const auto fault = p.fault()) ADD_FAILURE() << *fault;
        return p;
    }
    static std::vector<std::string> texts(const Page& p) {
        std::vector<std::string> rows;
        for (const auto& r : p.rows) rows.push_back(row_text(r));
        return rows;
    }

    AppSetup setup;
};

TEST_F(Embeds, EveryKindDrawsItsFileOrItsPlaceholder) {
    struct Case {
        const char* name;
        const char* host;
        std::vector<std::string> rows;  // after the title and its blank row
    };
    // Some limits seen in the rows: the section "Sub" ends at "# Two", a heading of a higher
    // level. In the cycle, B is drawn in full because the host embeds it as well, not because A
    // does. The kanban notice is cut to the page width of 40, with the ellipsis in the last
    // column.
    const Case cases[] = {
        {"a note: its body after the front matter behind a bar, its name as the header",
         "![[Other]]",
         {"┃ Other", "┃ Other body", "┃ ", "┃ One", "┃ first part", "┃ ", "┃ Sub", "┃ sub text", "┃ ",
          "┃ Two", "┃ second part"}},
        {"a section: the heading's section only",
         "![[Other#Sub]]",
         {"┃ Other > Sub", "┃ ", "┃ Sub", "┃ sub text"}},
        {"a block: the block's own lines", "![[Other#^blk]]", {"┃ Other > blk", "┃ first part"}},
        {"a note that embeds a note shows the inner one as a placeholder",
         "![[Inner]]",
         {"┃ Inner", "┃ inner text", "┃ ▢ note: Other"}},
        {"a note embedding itself is drawn once more, its own embed a placeholder",
         "![[Self]]",
         {"┃ Self", "┃ self text", "┃ ▢ note: Self"}},
        {"an embed cycle stops after one level",
         "![[A]]\n![[B]]",
         {"┃ A", "┃ a text", "┃ ▢ note: B", "┃ B", "┃ b text", "┃ ▢ note: A"}},
        {"an embedded note's trailing blank row is dropped",
         "![[Trail]]\nafter",
         {"┃ Trail", "┃ trail text", "after"}},
        {"an image", "![[pic.png]]", {"▢ image: pic.png"}},
        {"a PDF", "![[paper.pdf]]", {"▢ PDF: paper.pdf"}},
        {"an audio file", "![[song.mp3]]", {"▢ audio: song.mp3"}},
        {"another file", "![[thing.xyz]]", {"▢ file: thing.xyz"}},
        {"an empty text file", "![[empty.txt]]", {"▢ file: empty.txt"}},
        {"a missing target", "![[Nowhere#Part]]", {"“Nowhere#Part” could not be found."}},
        {"a base with a view named by the anchor",
         "![[Books.base#Board]]",
         {"▦ Books.base › Board", "Table ·  Board ", "Kanban view, shown as a table by its gr…", "file name",
          "─────────", "T1       ", "T2       "}},
        {"a canvas: its outline behind a bar",
         "![[Board.canvas]]",
         {"┃ ▦ Board.canvas", "┃ │ card text", "┃ ▤ Other.md", "┃ ", "┃ Arrows",
          "┃   card text → Other (see)"}},
        {"a short document behind a bar",
         "![[Short.docx]]",
         {"┃ ▤ Short.docx", "┃ ", "┃ Line 1", "┃ ", "┃ Line 2", "┃ "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Page p = page(c.host);
        std::vector<std::string> rows = texts(p);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "Host");
        // Drops the title and the blank row below it. The size check above keeps this erase within
        // the rows.
        rows.erase(rows.begin(), rows.begin() + 2);
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(Embeds, LinksOfEmbedsAndBaseRows) {
    const Page p = page("![[Other#Sub]]\n![[pic.png]]\n![[Books.base]]");
    // The note's header follows the embed as written; the placeholder has no link; every base row opens
    // its note, its spot covering the whole row.
    ASSERT_FALSE(p.links.empty());
    EXPECT_EQ(p.links[0].target, ostrel_tui::read::Target(target::Follow{"Other#Sub"}));
    std::vector<std::string> files;
    for (const auto& l : p.links) {
        // Other kinds of link, such as the one on the note's header, are passed over.
        if (const auto* f = std::get_if<target::File>(&l.target)) {
            files.push_back(f->path.bytes());
            ASSERT_EQ(l.spots.size(), 1u);
            EXPECT_EQ(l.spots[0].start, 0u);
            // Spots count bytes, not columns, hence the comparison with the size of the row's
            // text.
            EXPECT_EQ(l.spots[0].end, row_text(p.rows[l.spots[0].row]).size());
        }
    }
    // The filter of the base keeps the folder Tasks, so no other note of the vault appears among
    // the file links.
    EXPECT_EQ(files, (std::vector<std::string>{"Tasks/T1.md", "Tasks/T2.md"}));
    // The base's rows can be found.
    EXPECT_EQ(p.find("t2").size(), 1u);
}

TEST_F(Embeds, InsideAnEmbedCanvasesAndNotesArePlaceholdersButFilesAreDrawn) {
    // Embedded directly by the host, the same canvas would be drawn as an outline. The step
    // through Wrap.md is what turns it into a placeholder, while the CSV file is still drawn.
    setup.write("Wrap.md", "wrap\n![[Board.canvas]]\n![[data.csv]]\n");
    const Page p = page("![[Wrap]]");
    std::vector<std::string> rows = texts(p);
    rows.erase(rows.begin(), rows.begin() + 2);
    ASSERT_GE(rows.size(), 4u);
    // Rows 0 and 1 are the header and the text of Wrap.md.
    EXPECT_EQ(rows[2], "┃ ▢ canvas: Board.canvas");
    EXPECT_EQ(rows[3], "┃ ▤ data.csv");
}

TEST_F(Embeds, TablesAndTextsAreCut) {
    // 20 rows of a CSV file: 15 are shown.
    std::vector<std::string> rows = texts(page("![[data.csv]]", 60));
    EXPECT_EQ(rows[2], "▤ data.csv");
    // r15 present and r16 absent together fix the cut at exactly 15 data rows, with the CSV header
    // not counted.
    EXPECT_NE(std::ranges::find_if(rows, [](const std::string& r) { return r.starts_with("r15 "); }),
              rows.end());
    EXPECT_EQ(std::ranges::find_if(rows, [](const std::string& r) { return r.starts_with("r16 "); }),
              rows.end());

    // A document of 45 paragraphs: 30 lines of its Markdown, then how many more there are.
    const auto doc =
        ostrel_core::content::read_document(*setup.app().core.vault.folder() / Path("Long.docx"));
    ASSERT_TRUE(doc.has_value());
    // The expected remainder is worked out from the reader's own Markdown, so the test does not
    // depend on how many lines the reader makes of 45 paragraphs.
    const std::size_t lines = ostrel_core::text::split_lines(doc->without_pictures()).size();
    // Guards the subtraction below, which is unsigned and would wrap round to a huge number.
    ASSERT_GT(lines, 30u);
    rows = texts(page("![[Long.docx]]", 60));
    EXPECT_EQ(rows.back(), "┃ " + std::to_string(lines - 30) + " more lines are not shown here.");
    // Blank lines separate the paragraphs, so the 30 lines shown hold 15 of them.
    EXPECT_EQ(std::ranges::count_if(rows, [](const std::string& r) { return r.starts_with("┃ Line "); }), 15);
}

TEST_F(Embeds, PlaceholderAndMissingLooks) {
    const Page p = page("![[pic.png]]\n![[Gone]]");
    const termkit::Line& image = p.rows[2];
    ASSERT_EQ(image.spans.size(), 1u);
    EXPECT_EQ(image.spans[0].style.fg, termkit::Color::yellow);
    EXPECT_EQ(image.spans[0].style.add, termkit::Modifier::Dim);
    const termkit::Line& gone = p.rows[3];
    EXPECT_EQ(row_text(gone), "“Gone” could not be found.");
    EXPECT_EQ(gone.spans[0].style.add, termkit::Modifier::Dim | termkit::Modifier(termkit::Modifier::Italic));
    // Neither the placeholder nor the missing target can be followed.
    EXPECT_TRUE(p.links.empty());
}

TEST_F(Embeds, PropertiesBlock) {
    // One property for each form of value. The date with month 13 is no date and stays as typed,
    // while the valid one is written out. A list is joined with commas, a nested mapping is put on
    // one row, and a key without a value shows "Empty".
    const Page p = page(
        "---\nname: x\nstatus: \ntags: [a, b, c]\ndone: false\nok: true\nwhen: 2024-03-05\nnot a date: "
        "2024-13-45\n"
        "items:\n  - one\n  - two\na very long property key: v\nnested:\n  deep: 1\n  more: 2\n---\nbody",
        60, false);
    std::vector<std::string> rows = texts(p);
    rows.erase(rows.begin(), rows.begin() + 2);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Properties",
                        "  name              x",
                        "  status            Empty",
                        "  tags              a, b, c",
                        "  done              [ ]",
                        "  ok                [x]",
                        "  when              Mar 5, 2024",
                        "  not a date        2024-13-45",
                        "  items             one, two",
                        "  a very long prop  v",
                        "  nested            deep: 1 more: 2",
                        "",
                        "body",
                    }));
    // Every key is a property link over its shown bytes.
    std::vector<std::string> keys;
    for (const auto& l : p.links) {
        const auto* prop = std::get_if<target::Property>(&l.target);
        ASSERT_NE(prop, nullptr);
        keys.push_back(prop->key);
        // The indent of two spaces is not part of the link.
        EXPECT_EQ(l.spots.at(0).start, 2u);
    }
    EXPECT_EQ(keys.size(), 10u);
    // The key has 24 bytes but is cut to 16 on the page, and the spot ends with what is shown.
    EXPECT_EQ(p.links[8].spots[0].end, 2u + 16u);
}

TEST_F(Embeds, PropertiesKeyColumnAndWrappedValues) {
    // The key column is as wide as the longest key, here 5 for "abcde". With an indent of 2 and a
    // gap of 2, values start at column 9, so "abc" is followed by four spaces.
    const Page p = page(
        "---\nabc: short\nabcde: a value long enough to wrap onto the next row of the page\n---\n", 30, true);
    std::vector<std::string> rows = texts(p);
    rows.erase(rows.begin(), rows.begin() + 2);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[1], "  abc    short");
    EXPECT_EQ(rows[2].substr(0, 9), "  abcde  ");
    // A continued value stays under its first row: nine blanks, then text again at byte 9.
    EXPECT_EQ(rows[3].substr(0, 9), std::string(9, ' '));
    EXPECT_NE(rows[3][9], ' ');
    // Tags are magenta with colours; the key dim.
    const Page tags = page("---\ntags: [a, b]\n---\n", 30, true);
    // Row 3 is the first property, after the title, a blank row and the "Properties" heading.
    const termkit::Line& row = tags.rows[3];
    EXPECT_EQ(row.spans[1].style.add, termkit::Modifier::Dim);
    EXPECT_EQ(row.spans.back().style.fg, termkit::Color::magenta);
}

// The bracket that is never closed makes the YAML invalid. The lines are then shown as key and raw
// text, so one damaged line does not hide the others.
TEST_F(Embeds, FrontMatterThatIsNotYamlShowsItsLines) {
    std::vector<std::string> rows = texts(page("---\nkey: [unclosed\nother: fine\n---\n", 40, false));
    rows.erase(rows.begin(), rows.begin() + 2);
    EXPECT_EQ(rows, (std::vector<std::string>{"Properties", "  key    [unclosed", "  other  fine"}));
}

}  // namespace embeds_test
