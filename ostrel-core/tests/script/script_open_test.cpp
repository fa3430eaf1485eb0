/*
 * Checks that a store of open scripts raises a script's revision only when its text changes, and
 * that scripts can be moved, forgotten and reloaded by path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/script/open.hpp"

namespace script_open_test {

using ostrel_core::paths::Path;
using ostrel_core::script::Open;

TEST(ScriptOpen, EditRaisesTheRevisionOnlyForAChangedText) {
    Open o;
    EXPECT_FALSE(o.edit(Path("a.py"), "x"));  // not open: nothing kept
    EXPECT_FALSE(o.is_open(Path("a.py")));
    o.show(Path("a.py"), "a\r\nb\r\n");
    EXPECT_EQ(o.text(Path("a.py")), "a\nb\n");
    const std::uint64_t shown = o.rev(Path("a.py")).value();
    EXPECT_GT(shown, 0u);
    // This equals the text that show kept after turning \r\n into \n, so it counts as unchanged
    // and the revision stays.
    EXPECT_FALSE(o.edit(Path("a.py"), "a\nb\n"));
    EXPECT_EQ(o.rev(Path("a.py")), shown);
    Open other;
    other.show(Path("b.py"), "b");  // revisions are the process's: another store's count too
    EXPECT_TRUE(o.edit(Path("a.py"), "c\r\n"));
    EXPECT_EQ(o.text(Path("a.py")), "c\r\n");  // an edit keeps its line ends
    EXPECT_GT(o.rev(Path("a.py")).value(), other.rev(Path("b.py")).value());
}

TEST(ScriptOpen, ForgetAndMoveGoByWholeComponents) {
    Open o;
    for (const char* p : {"f/a.py", "f/g/b.py", "fx.py"}) o.show(Path(p), p);
    const std::uint64_t rev = o.rev(Path("fx.py")).value();
    // A path answered with nullopt stays where it is; a moved script takes its text and revision
    // along.
    o.moved([](const Path& p) -> std::optional<Path> {
        if (p == Path("fx.py")) return Path("h/fx.py");
        return std::nullopt;
    });
    EXPECT_EQ(o.text(Path("h/fx.py")), "fx.py");
    EXPECT_EQ(o.rev(Path("h/fx.py")), rev);
    // Forgetting a folder drops the scripts at both depths beneath it, f/a.py and f/g/b.py.
    o.forget(Path("f"));
    std::vector<std::string> left;
    for (const Path& p : o.paths()) left.push_back(p.bytes());
    EXPECT_EQ(left, std::vector<std::string>{"h/fx.py"});
    o.reload(Path("f/a.py"), "gone");  // a script nobody holds open is not added
    EXPECT_FALSE(o.is_open(Path("f/a.py")));
}

}  // namespace script_open_test
