// Hostile texts for the link and tag scanners: they must finish (in linear time; the sanitizer build would
// not finish a quadratic scan of these within the test timeout) and give links that lie inside the text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ostrel_core/md/links.hpp"
#include "ostrel_core/md/tags.hpp"

namespace {

using namespace ostrel_core::md;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A failed ASSERT leaves just this helper, so the calling test carries on with its next text.
void expect_inside(std::string_view text) {
    for (const Link& link : links(text)) {
        // This must hold before the next check, where the unsigned subtraction would otherwise
        // wrap to a huge value.
        ASSERT_LE(link.start, text.size());
        ASSERT_LE(link.text.size(), text.size() - link.start);
        // An owned text is a changed copy, such as one with an escaped pipe undone, and has no
        // address inside the source. A view must begin exactly at start.
        if (!link.text.is_owned()) {
            ASSERT_EQ(link.text.view().data(), text.data() + link.start);
        }
    }
    for (std::string_view tag : tags_in(text)) {
        ASSERT_GE(tag.data(), text.data());
        ASSERT_LE(tag.data() + tag.size(), text.data() + text.size());
    }
}

// The counts show which openers survive. In "nested destinations" the first opener and 30000
// repeats meet 30001 closing parentheses, so each one is a link. In "table rows" the wiki link
// counts but the Markdown link with an escaped pipe is dropped, leaving one per row.
TEST(HostileText, UnbalancedBrackets) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t links;
    };
    const Case cases[] = {
        {"open wiki brackets", repeat("[[", 10000), 0},
        {"close wiki brackets", repeat("]]", 10000), 0},
        {"open then one close", repeat("[[", 10000) + "x]]", 1},
        {"link starts", std::string("[") + repeat("](", 50000), 0},
        {"open parentheses", std::string("[](") + repeat("(", 100000), 0},
        {"nested destinations", std::string("[](a ") + repeat("](b ", 30000) + repeat(")", 30001), 30001},
        {"angle destinations", std::string("[") + repeat("](<", 30000), 0},
        {"angle without parenthesis", std::string("[") + repeat("](<x>", 30000), 0},
        {"backtick runs", repeat("` `` ``` ```` ", 5000), 0},
        {"unclosed spans", repeat("`a``", 25000), 0},
        {"escaped backticks", repeat("\\\\\\`", 30000), 0},
        {"many lines of brackets", repeat("[[ ](\n", 20000), 0},
        {"table rows", repeat("| \\| [[a\\|b]] | [x](y\\|z) |\n", 5000), 5000},
        {"embed markers", repeat("\\!", 20000) + "[[x]]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(links(c.text).size(), c.links);
        // This also sends the bracket texts through the tag scanner.
        expect_inside(c.text);
    }
}

TEST(HostileText, LongLinesAndTags) {
    std::string line = repeat("word [[link]] #tag ", 6000);  // ~114 KB on one line
    EXPECT_EQ(links(line).size(), 6000u);
    EXPECT_EQ(tags_in(line).size(), 6000u);
    // A run of "#" with no name after it is no tag, while a single "#" followed by 100000 letters
    // is one long tag.
    EXPECT_EQ(tags_in(repeat("#", 100000)).size(), 0u);
    EXPECT_EQ(tags_in(std::string("#") + repeat("a", 100000)).size(), 1u);
    expect_inside(line);
}

TEST(HostileText, RandomBytes) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(12345);
    // Bytes drawn mostly from the characters the scanners react to, plus invalid UTF-8 and controls.
    const std::string alphabet =
        std::string("[]()<>`!\\|#$-~ \t\r\n\x01\x7f\xc2\x85\xe3\x80\x80\xff\xc3", 28) + "ab";
    for (int round = 0; round < 200; ++round) {
        // The length is between 1 and 4000, so no text is empty.
        std::string text(1 + rng() % 4000, '\0');
        // The length 28 given for the literal takes in its closing NUL, so zero bytes turn up as
        // well. With "ab" added there are 30 bytes to draw from.
        for (char& c : text) c = alphabet[rng() % alphabet.size()];
        expect_inside(text);
    }
    // A final megabyte uses all byte values, not just the ones the scanners react to. No link
    // count can be known in advance for random text, so the bounds are what is checked.
    std::string bytes(1 << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    expect_inside(bytes);
}

}  // namespace
