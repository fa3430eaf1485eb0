/*
 * Runs recard() on small parsed boards with a fake set of moves and checks what it changes in
 * place. A table compares the returned flag, the first card and the parts that must not change; a
 * second test checks which owner path the text rewrite receives. The fake collects those paths, so
 * it is made anew for each case.
 */
#include "ostrel_core/canvas/recard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_core::canvas {
namespace recard_test {

using paths::Path;

// "old.md" moved to the case's destination and the folder "dir" to "moved"; a text's "[[old]]" becomes
// "[[new]]". Records the owners the link rewrite was asked about.
class FakeMoves final : public Moves {
  public:
    std::string old_to = "new.md";
    // mutable, because text() is const in the interface and still has to record its calls.
    mutable std::vector<std::string> owners;

    std::optional<Path> moved(std::string_view file) const override {
        Path p(file);
        if (p == Path("old.md")) return Path(old_to);
        // substr(4) drops "dir/", so "dir/x/y.png" gives "moved/x/y.png"; the path needs at least
        // four characters, or substr throws.
        if (p.starts_with(Path("dir"))) return Path("moved") / std::string_view(file).substr(4);
        return std::nullopt;
    }
    std::optional<std::string> text(const Path& owner, std::string_view t) const override {
        // Recorded before the search, so texts without a link are counted too.
        owners.push_back(owner.bytes());
        std::string s(t);
        auto at = s.find("[[old]]");
        if (at == std::string::npos) return std::nullopt;
        return s.replace(at, 7, "[[new]]");
    }
};

// The arrow's end and label look like things that move, so a rewrite reaching into arrows would
// show when the edges are compared.
Doc board_of(const std::string& cards) {
    std::optional<Doc> d =
        Doc::parse(R"({"nodes":[)" + cards +
                   R"(],"edges":[{"id":"e","fromNode":"old.md","toNode":"x","label":"[[old]]"}]})");
    EXPECT_TRUE(d);
    return d.value_or(Doc{});
}

std::string card(const std::string& type, const std::string& more) {
    return R"({"id":"c","type":")" + type + R"(","x":1.5,"y":0,"width":1,"height":1)" + more + "}";
}

TEST(CanvasRecard, RewritesFileReferencesAndTextLinks) {
    struct Case {
        const char* name;
        std::string cards;
        std::string old_to;
        bool changed;
        std::string file;  // of the first card after the rewrite
        std::string text;
    };
    // An empty old_to leaves the fake's "new.md" in place. In the last two cases the new path is
    // not UTF-8 or has a backslash: the card then keeps "old.md" and recard() reports no change.
    const Case cases[] = {
        {"file card", card("file", R"(,"file":"old.md")"), "new.md", true, "new.md", ""},
        {"group with a file", card("group", R"(,"file":"old.md")"), "sub/new.md", true, "sub/new.md", ""},
        {"below a moved folder", card("file", R"(,"file":"dir/x/y.png")"), "", true, "moved/x/y.png", ""},
        {"file that stays", card("file", R"(,"file":"other.md")"), "", false, "other.md", ""},
        {"text card", card("text", R"(,"text":"see [[old]]")"), "", true, "", "see [[new]]"},
        {"capital Text", card("Text", R"(,"text":"see [[old]]")"), "", false, "", "see [[old]]"},
        {"text without links", card("text", R"(,"text":"plain")"), "", false, "", "plain"},
        {"not UTF-8", card("file", R"(,"file":"old.md")"), "bad\xff.md", false, "old.md", ""},
        {"backslash", card("file", R"(,"file":"old.md")"), "a\\b.md", false, "old.md", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d = board_of(c.cards);
        // recard() edits d itself, so the comparison needs a copy taken first.
        const Doc before = d;
        FakeMoves moves;
        if (!c.old_to.empty()) moves.old_to = c.old_to;
        EXPECT_EQ(recard(d, Path("boards/b.canvas"), moves), c.changed);
        EXPECT_EQ(d.nodes[0].file.value_or(""), c.file);
        EXPECT_EQ(d.nodes[0].text.value_or(""), c.text);
        // Arrows, other keys and the kept numbers stay.
        EXPECT_EQ(d.edges, before.edges);
        EXPECT_EQ(d.nodes[0].kept, before.nodes[0].kept);
        if (!c.changed) {
            EXPECT_EQ(d, before);
        }
    }
}

TEST(CanvasRecard, AsksTheLinkRewriteWithTheBoardsOwnPath) {
    // The first text has no link, so the true result comes from the second; the rewrite is still
    // asked about both.
    Doc d = board_of(card("text", R"(,"text":"a")") + "," + card("text", R"(,"text":"[[old]]")"));
    FakeMoves moves;
    EXPECT_TRUE(recard(d, Path("boards/b.canvas"), moves));
    EXPECT_EQ(moves.owners, (std::vector<std::string>{"boards/b.canvas", "boards/b.canvas"}));
    EXPECT_EQ(d.nodes[1].text, "[[new]]");
    EXPECT_NE(d.serialize().find("\"x\": 1.5"), std::string::npos);
}

}  // namespace recard_test
}  // namespace ostrel_core::canvas
