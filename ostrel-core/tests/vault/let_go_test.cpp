#include <gtest/gtest.h>

#include <algorithm>

#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"

namespace ostrel_core::vault {
namespace {

// What the vault keeps for documents, and which of them a closed tab lets go: only those that nothing shows,
// nothing keeps unsaved and the UI does not work on.
TEST(LetGo, ReleasesOnlyWhatNobodyShowsOrKeeps) {
    Vault v;
    ostrel_test::FakeDocs docs;
    for (const char* p : {"shown.canvas", "pending.canvas", "held.canvas", "rewritten.canvas", "busy.canvas",
                          "gone.canvas"}) {
        v.doc_texts[Path(p)] = "{}";
    }
    v.pending[Path("pending.canvas")] = Instant{};
    v.held.push_back(Path("held.canvas"));
    v.held_docs.insert(Path("rewritten.canvas"));
    docs.put_canvas(Path("busy.canvas"), "{}", true);  // unsaved in the UI: still being worked on
    docs.put_canvas(Path("only-ui.canvas"), "{}");
    docs.put_canvas(Path("gone.canvas"), "{}");
    v.unreadable.push_back(Path("gone.canvas"));
    v.written[Path("shown.md")] = {text::SharedText("a"), Instant{}};
    v.written[Path("closed.md")] = {text::SharedText("b"), Instant{}};
    v.written[Path("pending.canvas")] = {text::SharedText("c"), Instant{}};
    const std::unordered_set<Path> shown{Path("shown.canvas"), Path("shown.md")};

    EXPECT_TRUE(v.lets_go(shown, docs));
    v.let_go(shown, docs);

    std::vector<std::string> released;
    for (const std::string& call : docs.calls) {
        if (call.starts_with("release ")) released.push_back(call.substr(8));
    }
    std::sort(released.begin(), released.end());
    released.erase(std::unique(released.begin(), released.end()), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"gone.canvas", "only-ui.canvas"}));
    std::vector<std::string> kept;
    for (const auto& [p, text] : v.doc_texts) kept.push_back(p.bytes());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"busy.canvas", "held.canvas", "pending.canvas",
                                              "rewritten.canvas", "shown.canvas"}));
    EXPECT_TRUE(v.unreadable.empty());
    EXPECT_TRUE(v.written.contains(Path("shown.md")));
    EXPECT_TRUE(v.written.contains(Path("pending.canvas")));
    EXPECT_FALSE(v.written.contains(Path("closed.md")));
    EXPECT_TRUE(docs.canvases.contains(Path("busy.canvas")));

    // Asking afterwards finds nothing more to do, and asking alone changes nothing.
    EXPECT_FALSE(v.lets_go(shown, docs));
    v.written[Path("closed.md")] = {text::SharedText("b"), Instant{}};
    const auto calls = docs.calls.size();
    EXPECT_TRUE(v.lets_go(shown, docs));
    EXPECT_TRUE(v.written.contains(Path("closed.md")));
    EXPECT_FALSE(std::any_of(docs.calls.begin() + static_cast<std::ptrdiff_t>(calls), docs.calls.end(),
                             [](const std::string& c) { return c.starts_with("release"); }));
}

}  // namespace
}  // namespace ostrel_core::vault
