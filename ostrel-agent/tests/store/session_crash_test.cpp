// A session save that dies at any change of the disk, or meets a failing system call anywhere, leaves the
// session file whole: the old session or the new one, never a file that does not read.
#include <gtest/gtest.h>

#include <string>

#include "ostrel_agent/store/store.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "support/die_at_change.hpp"
#include "support/fault_loop.hpp"
#include "support/temp_folder.hpp"

namespace session_crash_test {

using namespace ostrel_agent;
using namespace ostrel_agent::store;
using namespace ostrel_test;

const Path kNotes("/srv/notes");

Store store_in(const TempFolder& folder) {
    return Store{folder.path("data"), 7};
}

Saved version(bool newer) {
    Saved s;
    s.id = "s";
    s.title = newer ? "new" : "old";
    // Long enough to be written in more than one piece.
    s.items = {item::User{std::string(newer ? 300'000 : 1000, newer ? 'n' : 'o')}};
    return s;
}

// The session file after the operation: which version it holds, "none" without a file, "broken" when it
// does not load.
std::string what_is_kept(const TempFolder& folder) {
    const Store store = store_in(folder);
    if (!exists_entry(*store.file(kNotes, "s"))) return "none";
    auto s = store.load(kNotes, "s");
    if (!s) return "broken";
    if (s->items != version(s->title == "new").items) return "broken";
    return s->title;
}

void with_old_file(const TempFolder& folder) {
    Saved old = version(false);
    ASSERT_TRUE(store_in(folder).save(kNotes, old, std::nullopt));
}

// Saves the new version over the file `with_old_file` made, expecting its stamp.
Result<std::optional<Stamp>> save_new(const TempFolder& folder) {
    const Store store = store_in(folder);
    auto old = store.load(kNotes, "s");
    Saved s = version(true);
    return store.save(kNotes, s, old ? std::optional<Stamp>(old->stamp()) : std::nullopt);
}

TEST(SessionCrash, DyingAtAnyChangeLeavesTheOldOrTheNewSession) {
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "over an old file" : "a first save");
        KillRun ran;
        for (KillWalk walk; !walk.done(); walk.next(ran)) {
            const std::uint64_t k = walk.k();
            ASSERT_LT(k, 200u) << "the save never ends";
            TempFolder folder;
            if (existed) with_old_file(folder);
            auto ended = ran_to_end(k, ostrel_core::fs::real_calls(), [&] { (void)save_new(folder); });
            ASSERT_TRUE(ended.has_value()) << "the save's child did not exit";
            ran = *ended;
            SCOPED_TRACE("dies before change " + std::to_string(k));
            const std::string kept = what_is_kept(folder);
            if (ran.ended) {
                EXPECT_EQ(kept, "new");
            } else {
                EXPECT_TRUE(kept == "new" || kept == (existed ? "old" : "none")) << kept;
            }
        }
    }
}

TEST(SessionCrash, AFailingCallGivesAnErrorAndKeepsTheOldSession) {
    for_each_fault(
        ostrel_core::fs::real_calls(), [](const TempFolder& folder) { with_old_file(folder); },
        [](const TempFolder& folder) { return save_new(folder); },
        [](const TempFolder& folder, const Result<std::optional<Stamp>>& result, const FaultRun& run) {
            const std::string kept = what_is_kept(folder);
            if (!result) {
                EXPECT_EQ(kept, "old") << result.error().text();
            } else if (*result) {
                EXPECT_EQ(kept, "new");
            } else {
                // Only a failed read of the file being checked could make it look changed.
                EXPECT_EQ(kept, "old");
                EXPECT_FALSE(run.failed_call.empty());
            }
        });
}

}  // namespace session_crash_test
