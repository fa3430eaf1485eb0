/*
 * Pins down the value type by which effects are passed around, and the fake document store that
 * other tests build on. The effect tests fix the number of each kind, pair every named constructor
 * with a payload written out by hand, and probe equality with pairs that differ in one member. The
 * store tests put documents in, then act on them in sequence: each step works on what the former
 * one left, so the order of the calls is part of what is checked.
 */
#include "ostrel_core/effects/effect.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_docs.hpp"

namespace effect_test {

using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;
using ostrel_test::FakeDocs;

TEST(Effect, KindsKeepTheirTags) {
    // Checked while compiling: the 24 kinds run from 0 to 23 without a gap. An enumerator put in
    // or moved anywhere but at the end shifts the later numbers, and the build stops here.
    static_assert(Effect::Failed == 0 && Effect::Succeeded == 1 && Effect::Notice == 2 &&
                  Effect::ClearNotice == 3);
    static_assert(Effect::Saved == 4 && Effect::Conflict == 5 && Effect::Reloaded == 6 &&
                  Effect::DocReloaded == 7);
    static_assert(Effect::FileChanged == 8 && Effect::Gone == 9 && Effect::Released == 10 &&
                  Effect::Rescan == 11);
    static_assert(Effect::AllChanged == 12 && Effect::Wake == 13 && Effect::Report == 14 &&
                  Effect::GitOutcome == 15);
    static_assert(Effect::Rescanned == 16 && Effect::Moved == 17 && Effect::Trashed == 18 &&
                  Effect::Edited == 19);
    static_assert(Effect::Created == 20 && Effect::OpenFile == 21 && Effect::Opened == 22 &&
                  Effect::ShowLine == 23);
}

// Each named constructor makes the payload of its own kind and carries what it was given there.
TEST(Effect, ConstructorsFillTheirOwnPayload) {
    namespace fx = ostrel_core::effects;
    using std::chrono::milliseconds;
    const Path a("a.md");
    // Differs from the first path so that a move with its two ends swapped would not equal
    // fx::Moved{a, b}.
    const Path b("b.md");
    struct Case {
        Effect made;
        Effect::Kind kind;
        fx::Payload payload;
    };
    const Case cases[] = {
        {Effect::failed(a, "no"), Effect::Failed, fx::Failed{a, "no"}},
        {Effect::succeeded(a), Effect::Succeeded, fx::Succeeded{a}},
        {Effect::notice("hi"), Effect::Notice, fx::Notice{"hi"}},
        {Effect::clear_notice(), Effect::ClearNotice, fx::ClearNotice{}},
        {Effect::saved(a), Effect::Saved, fx::Saved{a}},
        {Effect::conflict(a), Effect::Conflict, fx::Conflict{a}},
        {Effect::reloaded(a), Effect::Reloaded, fx::Reloaded{a}},
        {Effect::doc_reloaded(a), Effect::DocReloaded, fx::DocReloaded{a}},
        {Effect::file_changed(a), Effect::FileChanged, fx::FileChanged{a}},
        {Effect::gone(a), Effect::Gone, fx::Gone{a}},
        {Effect::released(a), Effect::Released, fx::Released{a}},
        {Effect::rescan(), Effect::Rescan, fx::Rescan{}},
        {Effect::all_changed(), Effect::AllChanged, fx::AllChanged{}},
        {Effect::wake(milliseconds(300)), Effect::Wake, fx::Wake{milliseconds(300)}},
        {Effect::report("T", "body"), Effect::Report, fx::Report{"T", "body"}},
        {Effect::git_outcome(), Effect::GitOutcome, fx::GitOutcome{}},
        {Effect::rescanned(), Effect::Rescanned, fx::Rescanned{}},
        {Effect::moved(a, b), Effect::Moved, fx::Moved{a, b}},
        {Effect::trashed(a), Effect::Trashed, fx::Trashed{a}},
        {Effect::edited(), Effect::Edited, fx::Edited{}},
        {Effect::created(a), Effect::Created, fx::Created{a}},
        {Effect::open_file(1, a), Effect::OpenFile, fx::OpenFile{1, a}},
        {Effect::opened(std::nullopt), Effect::Opened, fx::Opened{std::nullopt}},
        {Effect::show_line(7, a), Effect::ShowLine, fx::ShowLine{7, a}},
    };
    // One row for each alternative of the payload variant. A new payload type without a row fails
    // here, before the loop could pass over it in silence. The count alone would not notice a row
    // written twice.
    ASSERT_EQ(std::size(cases), std::variant_size_v<fx::Payload>);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(c.made.kind(), c.kind);
        // Variants are equal when they hold the same alternative with equal members, so this
        // catches a wrong payload type as well as a lost or swapped argument.
        EXPECT_TRUE(c.made.payload == c.payload);
    }
    const Effect moved = Effect::moved(a, b);
    // Fatal on null, because the next line reads through the pointer. Asking for a type the effect
    // does not hold gives null, as the check for Failed below shows.
    ASSERT_NE(moved.as<fx::Moved>(), nullptr);
    EXPECT_EQ(moved.as<fx::Moved>()->to, b);
    EXPECT_EQ(moved.as<fx::Failed>(), nullptr);
    // An effect made without arguments counts as a failure with no path and an empty message, not
    // as some neutral value.
    EXPECT_EQ(Effect{}, Effect::failed(std::nullopt, ""));
}

TEST(Effect, EqualityComparesPayloadsAndPathsByComponents) {
    // The doubled slash adds no component, so both spellings name one path.
    EXPECT_EQ(Effect::saved(Path("a/b.md")), Effect::saved(Path("a//b.md")));
    EXPECT_NE(Effect::saved(Path("a/b.md")), Effect::conflict(Path("a/b.md")));
    // No path at all and an empty path are two different things to equality.
    EXPECT_NE(Effect::failed(std::nullopt, "x"), Effect::failed(Path(""), "x"));
    EXPECT_NE(Effect::failed(Path("a.md"), "x"), Effect::failed(Path("a.md"), "y"));
    EXPECT_NE(Effect::moved(Path("a"), Path("b")), Effect::moved(Path("a"), Path("c")));
    // Same path, different place: the number takes part in equality too.
    EXPECT_NE(Effect::open_file(0, Path("a.md")), Effect::open_file(1, Path("a.md")));
    EXPECT_EQ(Effect::open_file(1, Path("a.md")).as<ostrel_core::effects::OpenFile>()->place, 1);
    EXPECT_NE(Effect::wake(std::chrono::milliseconds(300)), Effect::wake(std::chrono::milliseconds(400)));
    EXPECT_NE(Effect::show_line(3, Path("a.md")), Effect::show_line(4, Path("a.md")));
    EXPECT_NE(Effect::report("T", "one"), Effect::report("T", "two"));
    EXPECT_NE(Effect::opened(std::nullopt), Effect::opened(Path("Welcome.md")));

    // A list keeps its order and can be searched for a kind.
    Effects list = {Effect::saved(Path("a.md")), Effect::rescan(),
                    Effect::wake(std::chrono::milliseconds(300))};
    // Effects are plain values: the copy equals the list, element by element and in the same
    // order.
    Effects copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_TRUE(std::ranges::any_of(list, [](const Effect& e) { return e.kind() == Effect::Rescan; }));
}

// Handing over gives the paths of the canvases marked unsaved and takes the marks away, so a
// second call finds nothing. The canvas put in as saved and the script are not in the result. The
// texts stay in the store, and a path it does not hold gives nullopt rather than an empty text.
TEST(FakeDocs, HandOverClearsTheMarks) {
    FakeDocs docs;
    docs.put_canvas(Path("a.canvas"), "{}", true);
    docs.put_canvas(Path("b.canvas"), "{}", false);
    docs.put_script(Path("s.py"), "print(1)");
    EXPECT_EQ(docs.hand_over(), std::vector<Path>{Path("a.canvas")});
    EXPECT_TRUE(docs.hand_over().empty());
    EXPECT_FALSE(docs.unsaved(Path("a.canvas")));
    EXPECT_EQ(docs.text(Path("s.py")), "print(1)");
    EXPECT_EQ(docs.text(Path("b.canvas")), "{}");
    EXPECT_EQ(docs.text(Path("none.canvas")), std::nullopt);
}

TEST(FakeDocs, ForgetMoveAndReload) {
    FakeDocs docs;
    docs.put_canvas(Path("dir/a.canvas"), "{\"nodes\":[]}", true);
    docs.put_canvas(Path("dirx/b.canvas"), "{}");
    docs.put_script(Path("dir/sub/s.py"), "x");
    // Forgets whatever lies below the folder, at any depth: dir/a.canvas and dir/sub/s.py go.
    // Paths are matched by whole components, so dirx/b.canvas stays although its name begins with
    // the same letters.
    docs.forget(Path("dir/"));
    EXPECT_EQ(docs.paths(), std::vector<Path>{Path("dirx/b.canvas")});

    // The callback maps an old path to its new one, with nullopt for a path that did not move.
    // Afterwards the document answers to the new path and no longer to the old.
    docs.moved([](const Path& p) -> std::optional<Path> {
        if (p == Path("dirx/b.canvas")) return Path("c.canvas");
        return std::nullopt;
    });
    EXPECT_TRUE(docs.open(Path("c.canvas")));
    EXPECT_FALSE(docs.open(Path("dirx/b.canvas")));

    // Stands in for the canvas parser: a text counts as a board when it begins with a brace. The
    // two reloads below take one branch each.
    docs.canvas_parses = [](std::string_view t) { return t.starts_with("{"); };
    docs.canvases[Path("c.canvas")].unsaved = true;
    // A text that does not parse leaves the old "{}" in place, yet the unsaved mark set just above
    // is cleared all the same.
    docs.reload(Path("c.canvas"), "not a board");
    EXPECT_EQ(docs.text(Path("c.canvas")), "{}");
    EXPECT_FALSE(docs.unsaved(Path("c.canvas")));
    docs.reload(Path("c.canvas"), "{\"nodes\":[1]}");
    EXPECT_EQ(docs.text(Path("c.canvas")), "{\"nodes\":[1]}");
    EXPECT_TRUE(docs.shown_elsewhere().empty());
}

}  // namespace effect_test
