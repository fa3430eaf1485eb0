#include "ostrel_core/bases/expr/index.hpp"

#include <gtest/gtest.h>

#include <string>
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
    });
    // The full path: the last row wins; without ".md": the first one that was not a full path already.
    EXPECT_EQ(index.by_path.at("a.md"), 3u);
    EXPECT_EQ(index.by_path.at("a"), 0u);
    EXPECT_EQ(index.by_name.at("a"), 0u);
    EXPECT_EQ(index.by_name.at("a.md"), 1u);
    EXPECT_EQ(index.rel_index(Path("a.md/")), 3u);
    EXPECT_EQ(index.rel_index(Path("B.md")), std::nullopt);
    EXPECT_EQ(index.rel_index(Path("b.md")), 2u);
    EXPECT_EQ(index.rel_index(Path("./b.md")), 2u);
    EXPECT_EQ(index.rel_index(Path(".//b.md")), 2u);
    EXPECT_EQ(index.rel_index(Path("x/../b.md")), std::nullopt);
}

}  // namespace index_test
