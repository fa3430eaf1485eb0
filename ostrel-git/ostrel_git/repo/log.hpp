// The history of one vault file, or of the whole vault: the commits that changed it, newest first, handed
// to a callback page by page while the walk goes on, with a pause every 200 commits looked at so that the
// caller may give a long walk up. Safe to call from several threads at once; nothing here writes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Commit;
using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// A page of the history: its commits in walk order (at most 50 on a page with `more`), the HEAD commit the
// walk started from (none on an empty or failure page), the problem that ended the walk, and whether more
// pages follow.
struct Page {
    std::vector<Commit> commits;
    std::optional<std::string> head;
    std::optional<Problem> problem;
    bool more = false;
};

// What the walk hands the callback: a page; a pause point, where the answer false ends the walk; or,
// after such an answer, the commits found since the last page.
struct Step {
    struct Pause {};
    struct Stopped {
        std::vector<Commit> commits;
    };
    std::variant<Page, Pause, Stopped> kind;
};

inline constexpr std::size_t kPageSize = 50;
inline constexpr std::size_t kPauseEvery = 200;

// Walks the history of the vault's `file` (of the whole vault without one) from HEAD. The commit that
// changed the path is listed; a merge only when both sides had changed it since they parted. One name is
// followed, as HEAD's tree spells it: a rename ends the history. The callback's answer to a page false
// ends the walk; its answer to the last page is not used. Not a repository, a vault outside its work tree
// or a branch without commits give one empty last page; a libgit2 failure ends the walk with a page that
// holds its problem, dropping the commits not yet sent.
void log(const Path& vault, const std::optional<Path>& file, const std::function<bool(Step)>& callback);

}  // namespace ostrel_git::repo
