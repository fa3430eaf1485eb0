/*
 * Checks LowerSearch against a slow but simple reference that lower-cases the text and looks for
 * the query in it. Every query is run on every text, once for matching lines with several limits
 * on how many are kept, and once for a plain yes or no on the whole text.
 */
#include "ostrel_core/text/lower_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::text {
namespace lower_search_test {

using Lines = std::vector<std::pair<std::uint64_t, std::string_view>>;

// The plain answer: every line lower-cased on its own.
Lines plain_lines(std::string_view s, std::string_view query) {
    // Lines are numbered from 0 and returned in their original case, as views into the text passed
    // in.
    Lines out;
    std::uint64_t number = 0;
    for (std::size_t start = 0;; ++number) {
        std::size_t end = s.find('\n', start);
        std::string_view line = s.substr(start, end == std::string_view::npos ? s.npos : end - start);
        if (lower(line).find(query) != std::string::npos) out.emplace_back(number, line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// The byte path folds ASCII letters and must agree with the full lower-case form everywhere, also next to
// characters whose lower case is ASCII, longer or shorter than they are.
TEST(LowerSearch, SameAnswersAsTheLowerCaseForm) {
    // The matches start at bytes 40 and 59, yet the line must be reported once.
    const std::string long_line = std::string(40, 'y') + "Garden" + std::string(13, 'y') + "GARDEN";
    const std::vector<std::string> texts = {
        "",
        "\n",
        "garden",
        "a Garden\nno\nGARDEN party\n",
        "ends with garden",
        "windows\r\nGarden\r\n\r\nlast gardeN\r",
        long_line,
        long_line + "\n" + long_line + "\n",
        "\u0130nk \u0130 in\nkelvin \u212A\nK\u212Aey and \u0130I\n",
        "x\u0130\ny\u212A",
        "Stra\u00DFe STRASSE stra\u00DFe\n\u03A3\u0399\u03A3\u03A5\u03A6\u039F\u03A3 \u03C3\u03C2\n",
        "\u00C4rger \u00E4rger AERGER\nna\u00EFve NA\u00CFVE\n",
        "bad \xFF\xC3 bytes garden\xE2\x84\n\xC4",
        "yyyyyyyyyyyyyyyab\nyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyab",
        "[[Note 12]] and [[note 12#Heading]]\n#Tag #tag\n",
        "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\ngarden\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\ngarden",
    };
    // Queries are not folded: "Garden" finds nothing, as the lower-cased text has no capital G.
    // Nor can "a\nno" match within a single line.
    const std::vector<std::string> queries = {
        "garden",
        "g",
        "n",
        "ab",
        "i",
        "k",
        "in",
        "ik",
        "key",
        "kelvin k",
        "i\u0307",
        "\u00DF",
        "strasse",
        "ss",
        "\u03C3",
        "\u03C2",
        "\u00E4rger",
        "na\u00EFve",
        "aerger",
        "\r",
        "n\r",
        "den\r",
        "[[note 12",
        "#tag",
        "Garden",
        "a\nno",
        "",
        "yyyyyyyyyyyyyyyab",
        "bytes garden",
        std::string("\xFF"),
    };
    for (const std::string& q : queries) {
        // One object serves all the texts, so nothing may carry over from one to the next.
        LowerSearch search(q);
        for (const std::string& t : texts) {
            SCOPED_TRACE("query \"" + q + "\" in \"" + t + "\"");
            const Lines want = plain_lines(t, q);
            // All lines, or only the first few kept while the rest are counted.
            for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{2}, want.size() + 1}) {
                Lines got;
                EXPECT_EQ(search.lines(t, got, keep), want.size()) << keep;
                EXPECT_EQ(got, Lines(want.begin(), want.begin() + std::min(keep, want.size()))) << keep;
            }
            EXPECT_EQ(search.in(t), lower(t).find(q) != std::string::npos);
        }
    }
}

}  // namespace lower_search_test
}  // namespace ostrel_core::text
