#include "ostrel_content/convert.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "docx/word_package.hpp"
#include "pptx/slide_package.hpp"
#include "sheets/book_package.hpp"

namespace convert_test {

using Bytes = std::vector<std::uint8_t>;

Bytes word_file() {
    return word::package(word::p(word::r("Hello")));
}
Bytes deck_file() {
    return slides::deck({{slides::slide(slides::sp(slides::p(slides::r("Slide text")), "title"))}});
}
// Ten rows "r1" … "r10" in column A of one sheet "S".
Bytes book_file() {
    std::string data;
    for (int i = 1; i <= 10; ++i) data += book::row(i, book::c("A" + std::to_string(i), std::to_string(i)));
    return book::xlsx({{"S", data}});
}
Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(Convert, ChoosesByKind) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::string> document;  // its Markdown
        std::optional<std::string> markdown;  // with the row cap 3
    };
    const std::string table = "## S\n\n| 1 |\n| --- |\n| 2 |\n| 3 |\n\n[7 more rows are not given.]\n";
    const Case cases[] = {
        {"a.docx", word_file(), "Hello\n", "Hello\n"},
        {"dir/A.DOCX", word_file(), "Hello\n", "Hello\n"},
        {"deck.pptx", deck_file(), "## 1. Slide text\n", "## 1. Slide text\n"},
        {"book.xlsx", book_file(), std::nullopt, table},
        // The kind decides, not the bytes.
        {"book.docx", book_file(), std::nullopt, std::nullopt},
        {"a.xlsx", word_file(), std::nullopt, std::nullopt},
        {"a.zip", word_file(), std::nullopt, std::nullopt},
        {"a.csv", bytes_of("a,b\n1,2\n"), std::nullopt, std::nullopt},
        {"a.pdf", bytes_of("%PDF-1.4\n"), std::nullopt, std::nullopt},
        {"docx", word_file(), std::nullopt, std::nullopt},
        {".docx", word_file(), std::nullopt, std::nullopt},
        // Damaged files.
        {"a.docx", bytes_of("PK\x03\x04 not really"), std::nullopt, std::nullopt},
        {"a.pptx", {}, std::nullopt, std::nullopt},
        {"a.xlsx", bytes_of("a,b\n1,2\n"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = ostrel_content::document(c.name, c.bytes);
        ASSERT_EQ(doc.has_value(), c.document.has_value());
        if (doc) {
            EXPECT_EQ(doc->markdown, *c.document);
        }
        EXPECT_EQ(ostrel_content::markdown(c.name, c.bytes, 3), c.markdown);
    }
}

TEST(Convert, RowCapReachesTheWorkbookAndItsMarkdown) {
    // The sheet is cut to the cap when it is opened (a header and cap - 1 rows) and its notice counts the
    // rows left out there; a cap given to the Markdown alone would show one row more.
    struct Case {
        std::size_t cap;
        std::string markdown;
    };
    const Case cases[] = {
        {0, "## S\n\n| 1 |\n| --- |\n| 2 |\n| 3 |\n| 4 |\n| 5 |\n| 6 |\n| 7 |\n| 8 |\n| 9 |\n| 10 |\n"},
        {1, "## S\n\n| 1 |\n| --- |\n\n[9 more rows are not given.]\n"},
        {9,
         "## S\n\n| 1 |\n| --- |\n| 2 |\n| 3 |\n| 4 |\n| 5 |\n| 6 |\n| 7 |\n| 8 |\n| 9 |\n\n"
         "[1 more rows are not given.]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        EXPECT_EQ(ostrel_content::markdown("b.xlsx", book_file(), c.cap), c.markdown);
    }
}

}  // namespace convert_test
