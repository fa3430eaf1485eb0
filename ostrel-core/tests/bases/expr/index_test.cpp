#include "ostrel_core/bases/expr/index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace index_test {

using ostrel_core::bases::expr::Index;
using ostrel_core::bases::expr::Row;
using ostrel_core::paths::Path;

Row row(const char* key, const char* name, const char* basename, const char* ext) {
    Row r;
    r.key = Path(key);
    r.path = key;
    r.name = name;
    r.basename = basename;
    r.ext = ext;
    return r;
}

TEST(BaseIndex, TargetKeys) {
    struct Case {
        const char* link;
        const char* key;
    };
    const Case cases[] = {
        {" [[Projects/Plan#Goals|the plan]] ", "projects/plan"},
        {"Plan.md", "plan.md"},
        {"[[[[a]]", "a"},
        {"[[ Ä|b#c ]]", "ä"},
        {"x#y|z", "x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(Index::target_key(c.link), c.key);
    }
}

TEST(BaseIndex, ResolvesByPathBeforeName) {
    const Index index({
        row("Other/Plan.md", "Plan.md", "Plan", "md"),
        row("Plan.md", "Plan.md", "Plan", "md"),
        row("Folder/Plan.md", "Plan.md", "Plan", "md"),
        row("Docs/Report.pdf", "Report.pdf", "Report", "pdf"),
    });
    struct Case {
        const char* link;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {"[[Plan]]", 1},        {"plan", 1},
        {"Plan.md", 1},         {"  [[plan|my plan]] ", 1},
        {"Folder/Plan", 2},     {"other/plan.md", 0},
        {"report", 3},          {"docs/report", std::nullopt},
        {"docs/report.pdf", 3}, {"../Plan", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(index.resolve(c.link), c.row);
    }
}

TEST(BaseIndex, SharedKeysAndPathLookups) {
    const Index index({
        row("a", "a", "a", ""),
        row("a.md", "a.md", "a", "md"),
        row("b.md", "b.md", "b", "md"),
        row("a.md", "a.md", "a", "md"),
        row("sub/c.md", "c.md", "c", "md"),
        row("other/c.md", "c.md", "c", "md"),
    });
    // The full path: the last row wins; without ".md": the first one that was not a full path already; a
    // name that is no path: the first row with it.
    const std::vector<std::pair<std::string, std::size_t>> keys = {
        {"a", 0},    {"a.md", 3},    {"b", 2},          {"b.md", 2},  {"c", 4},
        {"c.md", 4}, {"other/c", 5}, {"other/c.md", 5}, {"sub/c", 4}, {"sub/c.md", 4},
    };
    EXPECT_EQ(index.keys(), keys);
    EXPECT_EQ(index.rel_index(Path("a.md/")), 3u);
    EXPECT_EQ(index.rel_index(Path("B.md")), std::nullopt);
    EXPECT_EQ(index.rel_index(Path("b.md")), 2u);
    EXPECT_EQ(index.rel_index(Path("./b.md")), 2u);
    EXPECT_EQ(index.rel_index(Path(".//b.md")), 2u);
    EXPECT_EQ(index.rel_index(Path("x/../b.md")), std::nullopt);
}

// Links are looked up without a lower-cased copy when they are ASCII: capitals count as small letters
// wherever they stand in the key, the bytes next to the capitals in ASCII ("@", "[", "`", "{") stay as they
// are, "|" and "#" cut the key at any place, and keys beyond ASCII are lower-cased as before.
TEST(BaseIndex, ResolvesLinksWhateverTheirCase) {
    const Index index({
        row("Docs/Alpha Beta Gamma Delta.md", "Alpha Beta Gamma Delta.md", "Alpha Beta Gamma Delta", "md"),
        row("@x.md", "@x.md", "@x", "md"),
        row("`x.md", "`x.md", "`x", "md"),
        row("[y].md", "[y].md", "[y]", "md"),
        row("{y}.md", "{y}.md", "{y}", "md"),
        row("Zürich Öl.md", "Zürich Öl.md", "Zürich Öl", "md"),
        row("k.md", "k.md", "k", "md"),
        row("ZZZZZZZZ.md", "ZZZZZZZZ.md", "ZZZZZZZZ", "md"),
        row("Ab.md", "Ab.md", "Ab", "md"),
    });
    struct Case {
        const char* link;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {"ALPHA BETA GAMMA DELTA", 0},
        {"alpha beta gamma deltA", 0},
        {"docs/ALPHA beta Gamma delta", 0},
        {"DOCS/ALPHA BETA GAMMA DELTA.MD", 0},
        {"Alpha Beta Gamma Delta|x#y", 0},
        {"Alpha Beta Gamma Delta#h|x", 0},
        {"Alpha Beta Gamma Delta |alias", 0},
        {" \t[[Alpha Beta Gamma Delta]]\n", 0},
        {"Alpha Beta Gamma Delt", std::nullopt},
        {"Alpha Beta Gamma DeltaX", std::nullopt},
        {"@X", 1},
        {"`X", 2},
        {"[Y]", 3},
        {"{Y}", 4},
        {"ZÜRICH ÖL", 5},
        {"zürich öl#Heading", 5},
        {"\u212A", 6},  // KELVIN SIGN, lower-cased to "k"
        {"K", 6},
        {"zzzzzzzz", 7},
        {"ZZZZZZZZ.MD", 7},
        {"zzzzzzz", std::nullopt},
        {"AB", 8},
        {"aB.Md", 8},
        {"|AB", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(index.resolve(c.link), c.row);
    }
}

// Keys of many lengths, keys differing only in their last byte, and every row's path as `linked_path`
// gives it.
TEST(BaseIndex, ResolvesKeysOfEveryLength) {
    std::vector<Row> rows;
    std::vector<std::string> stems;
    for (std::size_t len : {1u, 2u, 15u, 16u, 40u, 43u, 44u, 45u, 47u, 48u, 49u, 50u, 64u, 65u, 200u}) {
        for (char last : {'a', 'b'}) {
            std::string stem = std::string(len - 1, 'x') + last;
            std::string path = "d/" + stem + ".md";
            rows.push_back(row(path.c_str(), (stem + ".md").c_str(), stem.c_str(), "md"));
            stems.push_back(stem);
        }
    }
    const Index index{std::vector<Row>(rows)};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].path);
        EXPECT_EQ(index.resolve(rows[r].path), r);
        EXPECT_EQ(index.resolve("D/" + stems[r]), r);
        EXPECT_EQ(index.resolve("[[" + stems[r] + "]]"), r);
        EXPECT_EQ(index.resolve("d/" + stems[r] + "c"), std::nullopt);
        // Capitals in every place, and a cut after every length of key.
        std::string upper = stems[r];
        for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(index.resolve(upper + "|" + stems[r] + "c"), r);
        EXPECT_EQ(index.resolve("D/" + upper + ".MD#" + stems[r]), r);
        EXPECT_EQ(index.linked_path(static_cast<std::uint32_t>(r)), rows[r].path);
    }
    EXPECT_EQ(index.linked_path(static_cast<std::uint32_t>(rows.size())), "");
}

// Names are looked up in the row's own path where they stand in it and are kept apart where they do not
// (a basename given apart from the path, letters lower-cased to other bytes, a path given twice); either
// way every key resolves as the rows say, and a key found nowhere resolves to nothing.
TEST(BaseIndex, NamesWithinAndApartFromTheirPaths) {
    const Index index({
        row("Notes/Plan.md", "Plan.md", "Plan", "md"),
        row("Docs/Report.pdf", "Report.pdf", "Summary", "pdf"),
        row("\xC4\xB0stanbul/\xC4\xB0zmir.md", "\xC4\xB0zmir.md", "\xC4\xB0zmir", "md"),
        row("Notes/Plan.md", "Plan.md", "Plan", "md"),
        row("Misc/Plan.md", "Other.md", "Plan", "md"),
        row("Pic.png", "Pic.png", "", "png"),
        row("Deep/Name.txt", "name.TXT", "NAME", "txt"),
    });
    struct Case {
        const char* link;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {"notes/plan", 0},
        {"notes/plan.md", 3},
        {"plan", 0},
        {"plan.md", 0},
        {"summary", 1},
        {"report", std::nullopt},
        {"report.pdf", 1},
        {"docs/report.pdf", 1},
        {"\xC4\xB0zmir", 2},
        {"\xC4\xB0ZMIR.MD", 2},
        {"\xC4\xB0stanbul/\xC4\xB0zmir", 2},
        {"misc/plan", 4},
        {"other.md", 4},
        {"other", std::nullopt},
        {"pic", std::nullopt},
        {"pic.png", 5},
        {"name", 6},
        {"name.txt", 6},
        {"deep/name.txt", 6},
        {"ame", std::nullopt},
        {"notes", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(index.resolve(c.link), c.row);
    }
    // Every key once, with its text: the same set whichever way its text is kept.
    for (const auto& [key, at] : index.keys()) {
        SCOPED_TRACE(key);
        EXPECT_EQ(index.resolve(key), at);
    }
    EXPECT_EQ(index.resolve(""), 5u);
}

std::vector<std::uint32_t> from(const Index& index, std::size_t row) {
    const auto span = index.linked_from(row);
    return {span.begin(), span.end()};
}

// Each row lists the other rows linking to it once, in row order, however the links are spelled; a copy
// and an index whose rows changed in place work out their own lists.
TEST(BaseIndex, LinkedFrom) {
    std::vector<Row> rows{
        row("Hub.md", "Hub.md", "Hub", "md"),    row("A.md", "A.md", "A", "md"),
        row("B.md", "B.md", "B", "md"),          row("C.md", "C.md", "C", "md"),
        row("Pic.png", "Pic.png", "Pic", "png"),
    };
    rows[0].links = {"Hub", "[[hub#top]]", "A"};
    rows[1].links = {"Hub", "hub.md", "[[Hub|the hub]]", "Missing", "Pic.png"};
    rows[2].links = {"B", "A"};
    rows[3].links = {"A", "hub"};
    Index index(std::move(rows));
    struct Case {
        std::size_t row;
        std::vector<std::uint32_t> from;
    };
    const Case cases[] = {{0, {1, 3}}, {1, {0, 2, 3}}, {2, {}}, {3, {}}, {4, {1}}, {5, {}}, {99, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(from(index, c.row), c.from);
    }
    const Index copy = index;
    EXPECT_EQ(from(copy, 0), (std::vector<std::uint32_t>{1, 3}));

    index.rows[3].links = {"B"};
    index.rows_changed();
    EXPECT_EQ(from(index, 0), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(from(index, 2), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(from(copy, 2), (std::vector<std::uint32_t>{}));
}

// Rows replaced in place (same paths and names) bring a table already built up to date: the lists equal
// those of an index built afresh from the new rows.
TEST(BaseIndex, LinkedFromFollowsRowsReplacedInPlace) {
    auto rows_of = [] {
        std::vector<Row> rows{row("Hub.md", "Hub.md", "Hub", "md"), row("A.md", "A.md", "A", "md"),
                              row("B.md", "B.md", "B", "md"), row("C.md", "C.md", "C", "md")};
        rows[1].links = {"Hub", "B"};
        rows[2].links = {"hub", "A"};
        rows[3].links = {"A"};
        return rows;
    };
    struct Case {
        const char* name;
        std::vector<std::size_t> positions;
        std::vector<std::pair<std::size_t, std::vector<std::string>>> links;
    };
    const Case cases[] = {
        {"links spelled otherwise, same targets", {1}, {{1, {"[[hub]]", "b.md", "B"}}}},
        {"a link taken away", {2}, {{2, {"A"}}}},
        {"links added, one to itself", {3}, {{3, {"A", "Hub", "C", "b"}}}},
        {"every link gone", {1, 2, 3}, {{1, {}}, {2, {}}, {3, {}}}},
        {"a position given twice, out of order", {3, 1, 3}, {{1, {"C"}}, {3, {"B"}}}},
        {"the first and the last row", {0, 3}, {{0, {"C", "A"}}, {3, {}}}},
        {"a position past the end: built again", {9}, {{2, {"C"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Index index(rows_of());
        (void)index.linked_from(0);
        std::vector<Row> changed = rows_of();
        for (const auto& [at, links] : c.links) index.rows[at].links = changed[at].links = links;
        index.rows_changed(c.positions);
        const Index fresh(std::move(changed));
        for (std::size_t r = 0; r < fresh.rows.size(); ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(from(index, r), from(fresh, r));
        }
    }
}

// A vault of many links builds its table on several threads: the lists still come out in row order.
TEST(BaseIndex, LinkedFromOverManyLinks) {
    constexpr std::size_t n = 6000;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = "N" + std::to_string(i);
        rows.push_back(row((name + ".md").c_str(), (name + ".md").c_str(), name.c_str(), "md"));
        // The hub, the next row twice and the row itself.
        rows.back().links = {"N0", "N" + std::to_string((i + 1) % n), "n" + std::to_string((i + 1) % n),
                             name};
    }
    const Index index(std::move(rows));
    std::vector<std::uint32_t> all;
    for (std::uint32_t i = 1; i < n; ++i) all.push_back(i);
    EXPECT_EQ(from(index, 0), all);
    for (const std::size_t r : {std::size_t{1}, std::size_t{2}, n / 2, n - 1}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(from(index, r), std::vector<std::uint32_t>{static_cast<std::uint32_t>(r - 1)});
    }
}

}  // namespace index_test
