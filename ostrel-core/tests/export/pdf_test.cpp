/*
 * Checks the PDF writer from two sides: the exact bytes of the smallest file, and the page
 * contents of larger ones as found through the file's own offsets. The checker that walks this
 * structure is shared by the tests, so each exported file also has its cross-reference table and
 * stream lengths verified. It hands back one content stream for each page, which the tests compare
 * with the drawing operators they expect or search for page breaks.
 */
#include "ostrel_core/export/pdf.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace pdf_test {

namespace ex = ostrel_core::export_;
using Notes = std::vector<std::pair<std::string, std::string>>;

// Reads the decimal number at pos and moves pos just behind its last digit, so calls can be
// chained along the file. Without a digit there the test is marked as failed, but the function
// goes on: it gives 0 and leaves pos where it was.
std::size_t number_at(std::string_view s, std::size_t& pos) {
    std::size_t v = 0;
    const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
    EXPECT_EQ(r.ec, std::errc{}) << "no number at " << pos;
    pos = static_cast<std::size_t>(r.ptr - s.data());
    return v;
}

// Reads a file the way a PDF reader finds its objects: from "startxref" to the cross-reference table, and
// from each entry to its object. Checks that every offset points at its "N 0 obj", that every stream is as
// long as its /Length says, and that the trailer is exact; gives the content streams of the pages in order.
std::vector<std::string> structure(const std::string& pdf) {
    std::vector<std::string> pages;
    EXPECT_TRUE(pdf.starts_with(std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")));
    const std::size_t sx = pdf.rfind("startxref\n");
    // Leaves by hand after recording the failure, since the fatal ASSERT macros of GoogleTest can
    // be used only in functions that return void.
    if (sx == std::string::npos) {
        ADD_FAILURE() << "no startxref";
        return pages;
    }
    // Ten is the length of "startxref\n".
    std::size_t pos = sx + 10;
    const std::size_t xref = number_at(pdf, pos);
    EXPECT_EQ(pdf.substr(pos), "\n%%EOF\n");
    // Needed before the substr calls below, which throw when the start lies past the end of the
    // string.
    if (xref >= pdf.size()) {
        ADD_FAILURE() << "startxref past the end";
        return pages;
    }
    EXPECT_EQ(pdf.substr(xref, 7), "xref\n0 ");
    pos = xref + 7;
    // The count includes the free entry for object 0, so a file of one page with its seven objects
    // says 8.
    const std::size_t size = number_at(pdf, pos);
    EXPECT_EQ(pdf.substr(pos, 21), "\n0000000000 65535 f \n");
    pos += 21;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 1; i < size; ++i) {
        // Entries have a fixed length of 20 bytes: ten digits of offset, then generation, letter
        // and line end. The step at the bottom of the loop depends on it.
        const std::string entry = pdf.substr(pos, 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n") << "entry " << i;
        std::size_t at = 0;
        offsets.push_back(number_at(entry, at));
        // Shows that the offset is padded with zeros to the full ten digits.
        EXPECT_EQ(at, 10u);
        pos += 20;
    }
    // Compares everything between the last entry and startxref, so stray bytes on either side of
    // the trailer would show.
    EXPECT_EQ(pdf.substr(pos, sx - pos), "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\n");
    EXPECT_EQ(size % 2, 0u) << "5 + 2 objects a page, plus the free entry";

    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::string head = std::to_string(i + 1) + " 0 obj\n";
        EXPECT_EQ(pdf.substr(offsets[i], head.size()), head) << "object " << i + 1;
        // An object ends where the next begins, the last one where the table begins. This holds
        // only while objects are written in the order of their numbers with nothing in between.
        const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1] : xref;
        EXPECT_EQ(pdf.substr(end - 8, 8), "\nendobj\n") << "object " << i + 1;
        if (i >= 5 && i % 2 == 1) {  // a content stream: objects 6, 8, ...
            std::size_t at = offsets[i] + head.size();
            EXPECT_EQ(pdf.substr(at, 11), "<< /Length ");
            at += 11;
            const std::size_t len = number_at(pdf, at);
            EXPECT_EQ(pdf.substr(at, 11), " >>\nstream\n");
            at += 11;
            pages.push_back(pdf.substr(at, len));
            // After the content come "endstream" with 9 bytes and "\nendobj\n" with 8. The line
            // feed that ends the last operator belongs to the counted length.
            EXPECT_EQ(at + len + 9 + 8, end) << "the stream of object " << i + 1 << " is not its /Length";
            EXPECT_EQ(pdf.substr(at + len, 9), "endstream");
        }
    }
    return pages;
}

TEST(ExportPdf, NoNotesGiveOneEmptyPage) {
    const std::string expected =
        "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [7 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
        "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding "
        ">>\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\nendobj\n"
        "6 0 obj\n<< /Length 0 >>\nstream\nendstream\nendobj\n"
        "7 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R /F2 "
        "4 0 R "
        "/F3 5 0 R >> >> /Contents 6 0 R >>\nendobj\n"
        "xref\n0 8\n0000000000 65535 f \n0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n"
        "0000000218 00000 n \n0000000320 00000 n \n0000000415 00000 n \n0000000463 00000 n \n"
        "trailer\n<< /Size 8 /Root 1 0 R >>\nstartxref\n609\n%%EOF\n";
    // Without notes there is still one page, with a content stream of length 0. The first offset
    // is 15 because the two header lines take 9 and 6 bytes. A change to any object shifts the
    // offsets behind it, so the table above must then be worked out anew.
    const std::string pdf = ex::pdf_of({});
    EXPECT_EQ(pdf, expected);
    EXPECT_EQ(structure(pdf), std::vector<std::string>{""});
}

TEST(ExportPdf, PlacesLinesFromTheTop) {
    struct Case {
        const char* label;
        Notes notes;
        std::vector<std::string> pages;
    } cases[] = {
        {"title, paragraph and the blank line after it",
         {{"Plan", "Hello (world) \xC3\xA9\n"}},
         {"BT /F2 22 Tf 56.0 755.2 Td (Plan) Tj ET\n"
          "BT /F1 11 Tf 56.0 737.8 Td (Hello \\(world\\) \\351) Tj ET\n"
          "BT /F1 6 Tf 56.0 729.4 Td () Tj ET\n"}},
        {"a heading, a bullet and code",
         {{"N", "## Sub\n- item\n```\ncode\n```"}},
         {"BT /F2 22 Tf 56.0 755.2 Td (N) Tj ET\n"
          "BT /F2 15.5 Tf 56.0 723.5 Td (Sub) Tj ET\n"
          "BT /F1 11 Tf 64.0 706.1 Td (\\225  item) Tj ET\n"
          "BT /F3 9.5 Tf 68.0 692.8 Td (code) Tj ET\n"}},
        {"every later note starts a page",
         {{"A", "a"}, {"B", "b"}},
         {"BT /F2 22 Tf 56.0 755.2 Td (A) Tj ET\nBT /F1 11 Tf 56.0 737.8 Td (a) Tj ET\n",
          "BT /F2 22 Tf 56.0 755.2 Td (B) Tj ET\nBT /F1 11 Tf 56.0 737.8 Td (b) Tj ET\n"}},
        {"a wrapped line places each segment",
         {{"W", std::string(90, 'i')}},
         {"BT /F2 22 Tf 56.0 755.2 Td (W) Tj ET\n"
          "BT /F1 11 Tf 56.0 737.8 Td (" +
          std::string(84, 'i') +
          ") Tj ET\n"
          "BT /F1 11 Tf 56.0 722.4 Td (iiiiii) Tj ET\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(structure(ex::pdf_of(c.notes)), c.pages);
    }
}

// Each paragraph line takes 17.4 points (gap 2, line 15.4): forty fit under the title, the 41st goes to
// the top of the next page, its gap not carried over.
TEST(ExportPdf, BreaksPagesAtTheBottomMargin) {
    std::string text;
    for (int i = 1; i <= 83; ++i) text += (i > 1 ? "\n" : "") + std::to_string(i);
    const auto pages = structure(ex::pdf_of(Notes{{"T", text}}));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[0].ends_with("BT /F1 11 Tf 56.0 59.2 Td (40) Tj ET\n")) << pages[0];
    EXPECT_TRUE(pages[1].starts_with("BT /F1 11 Tf 56.0 770.6 Td (41) Tj ET\n")) << pages[1];
    EXPECT_TRUE(pages[2].starts_with("BT /F1 11 Tf 56.0 770.6 Td (")) << pages[2];
}

// Mixes what could upset the counting of bytes: skipped front matter, a note with neither name nor
// text, signs of several bytes, raw control bytes and thousands of empty code lines. The byte
// string has its length given because it begins with a zero byte, where a plain literal would end.
TEST(ExportPdf, EveryOffsetAndLengthHoldsForAnyText) {
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "WIDE CAPITALS \xE2\x80\x94 \xC5\x92uvre \xE2\x86\x92 ( ) \\ ";
    const Notes notes = {
        {"Front", "---\ntitle: x\n---\n# Heading\n\n> quote\n- [ ] task\n\t```\n\ttabs\n"},
        {"", ""},
        {"Wide", wide},
        {"Bytes", std::string("\x00\xFF\xC3(\r\n\x1B[31m", 11)},
        {"Unclosed", "```\n" + std::string(5000, '\n')},
    };
    const auto pages = structure(ex::pdf_of(notes));
    EXPECT_GT(pages.size(), 5u);
    for (const std::string& page : pages) {
        // Bytes outside printable ASCII must have been written as octal escapes or replaced. The
        // test holds whether char is signed or not: a high byte is then either below 0x20 or above
        // 0x7E.
        for (const char c : page) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << static_cast<int>(c);
    }
}

// Huge notes of marks that never close, in one paragraph: the export stays one pass over them.
TEST(ExportPdf, HugeHostileNotes) {
    std::string ticks;
    // Run lengths go from 2 up to 700, fall back to 1 when k reaches 700, and then grow again.
    for (std::size_t k = 1; ticks.size() < 300'000; ++k) ticks += std::string(k % 700 + 1, '`') + "x\n";
    std::string marks;
    while (marks.size() < 300'000) marks += "*a _b [c [[d ==e ~~f `g ";
    const auto pages = structure(ex::pdf_of(Notes{{"ticks", ticks}, {"marks", marks}}));
    EXPECT_GT(pages.size(), 100u);
}

}  // namespace pdf_test
