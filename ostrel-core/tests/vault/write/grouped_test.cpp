// Saving many pending edits at once: a few threads put the files in place, and the outcome is the one of
// saving the paths one after the other (effects, disk, records, snapshots), whatever each save meets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/data_home.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_docs.hpp"
#include "support/fake_script_host.hpp"
#include "support/temp_folder.hpp"

namespace grouped_test {

using namespace std::chrono_literals;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using ostrel_core::vault::Vault;
namespace fsys = std::filesystem;

struct Outcome {
    Effects effects;
    std::vector<std::string> listing;
    std::vector<std::optional<std::string>> texts;
    // Per note, the bytes of its snapshots, newest first.
    std::vector<std::vector<std::optional<std::string>>> snapshots;
    std::vector<Path> pending;
    std::vector<Path> held;
};

constexpr int kNotes = 12;

std::string name(int i) {
    return "n" + std::to_string(i) + ".md";
}

// A vault of notes with edits pending, each meeting something else on disk when it is saved.
enum class Mode { OneByOne, AtOnce, NoThreads };

Outcome run(Mode mode) {
    ostrel_test::DataHome home;
    ostrel_test::TempFolder dir;
    ostrel_test::FakeClock clock;
    ostrel_test::FakeDocs docs;
    Vault v;
    for (int i = 0; i < kNotes; ++i)
        ostrel_test::put_file(dir.path(name(i)), "text " + std::to_string(i) + "\n");
    ostrel_test::put_file(dir.path("board.canvas"), "{\r\n}\r\n");
    const Path root(dir.root().native());
    EXPECT_TRUE(v.open_in(root, ostrel_core::note::canonical_or_self(root), {}, docs).value);
    const auto at = [&](const std::string& rel) { return *v.folder() / rel; };

    for (int i = 0; i < kNotes; ++i) {
        if (i != 7) v.set_text(Path(name(i)), "edited " + std::to_string(i) + "\n");
    }
    ostrel_test::put_file(at(name(3)), "another program's\n");  // a conflict
    fsys::remove(at(name(5)).bytes());                          // gone: said, written at the next try
    {
        ostrel_test::FakeScriptHost script(v);
        script.write_note(Path(name(7)), "from a script\n");
    }
    fsys::remove(at(name(7)).bytes());  // a script's edit of a file deleted meanwhile
    v.doc_texts[Path("board.canvas")] = "{\r\n}\r\n";
    docs.put_canvas(Path("board.canvas"), "{\n  \"nodes\": []\n}\n", true);
    v.edit_doc(Path("gone.canvas"));  // nothing to save
    clock.advance(401ms);

    Outcome o;
    if (mode == Mode::AtOnce) {
        v.flush_into(docs, o.effects);
    } else if (mode == Mode::NoThreads) {
        ostrel_core::sys::NoThreads none;  // as under a process limit: the calling thread saves them all
        v.flush_into(docs, o.effects);
    } else {
        for (const Path& path : docs.hand_over()) v.keep_pending(path);
        for (const Path& path : v.pending_saves()) (void)v.save_into(path, docs, o.effects);
        std::erase_if(v.base_texts, [&](const auto& e) { return !v.pending.contains(e.first); });
        std::erase_if(v.script_edits, [&](const Path& p) { return !v.pending.contains(p); });
        v.release_held_into(docs, o.effects);
        v.keep_held(docs, o.effects);
    }
    o.listing = ostrel_test::entries(dir.root());
    for (int i = 0; i < kNotes; ++i) {
        o.texts.push_back(ostrel_test::file_bytes(at(name(i))));
        auto& kept = o.snapshots.emplace_back();
        for (const auto& snap : v.snapshots(Path(name(i))))
            kept.push_back(ostrel_test::file_bytes(snap.path));
    }
    o.texts.push_back(ostrel_test::file_bytes(at("board.canvas")));
    for (const auto& [path, when] : v.pending) o.pending.push_back(path);
    o.held = v.held;
    return o;
}

TEST(GroupedSaving, GivesWhatSavingOneAfterTheOtherGives) {
    const Outcome one_by_one = run(Mode::OneByOne);
    const Outcome at_once = run(Mode::AtOnce);
    const Outcome run_alone = run(Mode::NoThreads);
    for (const Outcome* o : {&at_once, &run_alone}) {
        SCOPED_TRACE(o == &at_once ? "on threads" : "no thread to be had");
        EXPECT_EQ(o->effects, one_by_one.effects);
        EXPECT_EQ(o->listing, one_by_one.listing);
        EXPECT_EQ(o->texts, one_by_one.texts);
        EXPECT_EQ(o->snapshots, one_by_one.snapshots);
        EXPECT_EQ(o->pending, one_by_one.pending);
        EXPECT_EQ(o->held, one_by_one.held);
    }
    // What each save met shows.
    EXPECT_EQ(at_once.held, std::vector<Path>{Path(name(3))});
    EXPECT_EQ(at_once.texts[0], "edited 0\n");
    EXPECT_EQ(at_once.texts[3], "another program's\n");
    EXPECT_EQ(at_once.texts[5], std::nullopt);
    EXPECT_EQ(at_once.texts[7], std::nullopt);
    EXPECT_EQ(at_once.texts[kNotes], "{\r\n  \"nodes\": []\r\n}\r\n");
    // The text a save replaces is kept first, and the interval holds back a snapshot of the saved text;
    // a save refused still kept the text it would have replaced.
    EXPECT_EQ(at_once.snapshots[0], std::vector<std::optional<std::string>>{"text 0\n"});
    EXPECT_EQ(at_once.snapshots[3], std::vector<std::optional<std::string>>{"text 3\n"});
}

}  // namespace grouped_test
