// Points inside the writing operations where a test build lets a test act as another program would (run
// the git CLI between two steps). Only test builds define QUONDEL_GIT_HOOKS; elsewhere `reach` is nothing.
#pragma once

#ifdef QUONDEL_GIT_HOOKS
#include <functional>
#endif

namespace ostrel_git::repo::hooks {

enum class At {
    BeforePublish,      // the new commit is made (and checked out), the branch not moved yet
    AfterCheckOut,      // a merge's files are written, the branch not moved yet
    BetweenIndexReads,  // after a commit, the index's changes applied in memory, its file not compared again
                        // yet
    PreparedStanding,   // a commit prepared for the agent: the standing read, not read again yet
    AfterFetch,         // a pull's fetch is done, the branch not resolved again yet
    BeforePush,         // a push's checks passed, its connection not made yet
    WroteFile,          // a check-out wrote or removed one more file of the work tree
    BeforeRequest,      // a request with data (a fetch's negotiation, a push's pack) is about to be sent
    Packing,            // a push packs its objects after its negotiation; nothing of the pack has left
    WritingIndex,       // the index file is about to be written (git takes its lock, writes, renames)
    WroteIndex,         // the index file was written
    Publishing,         // a branch is about to be moved (git takes the reference's lock, writes, renames)
    Published,          // a commit moved its branch; what follows it (the merge state, the index) not done
    WritingSettings,    // git holds the lock of the repository's settings and is about to write and rename it
    WroteSettings,      // the repository's settings were written
    WritingRef,  // git holds (and the step noted) the lock of a reference or of FETCH_HEAD that a fetch
                 // or a push writes for the remote, about to write and rename it
};

#ifdef QUONDEL_GIT_HOOKS
// The test's action; a test sets it for its own run and clears it again.
inline std::function<void(At)>& hook() {
    static std::function<void(At)> action;
    return action;
}
inline void reach(At at) {
    if (const std::function<void(At)>& action = hook()) action(at);
}
#else
inline void reach(At) {}
#endif

}  // namespace ostrel_git::repo::hooks
