// The history question: a page of the commits that changed a file, a folder or the whole vault.
#include <limits>
#include <vector>

#include "ostrel_git/query/kinds.hpp"
#include "ostrel_git/repo/log.hpp"

namespace ostrel_git::query {

namespace history_cpp {

// The walk pauses every 200 commits it looks at; at the 100th pause it has looked at about 20,000.
constexpr std::size_t kMostPauses = 100;
// The number is written out in the text, so it must be changed along with `kMostPauses` or the
// walk's step: 100 pauses of 200 commits.
constexpr std::string_view kStopNote =
    "[The search stopped after the newest 20000 commits: older ones were not looked at.]\n";

// Stops at the largest value instead of wrapping. A skip 5 below that value with a count of 10
// would wrap to 4, and the walk would end early with a wrong bound.
std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// What the walk gave: the commits found, the last page's problem and whether it said more follow, and
// whether the walk was stopped before its end.
struct Walked {
    std::vector<ostrel_core::git::Commit> commits;
    std::optional<ostrel_core::git::Problem> problem;
    bool more = false;
    bool stopped = false;
};

// The walk calls the lambda with each step, and the lambda's answer says whether to go on. Commits
// are gathered from the newest on, the skipped ones included, until `wanted` are there.
Walked walked(const Path& vault, const std::optional<Path>& path, std::uint64_t wanted,
              const std::atomic<bool>& cancel) {
    Walked out;
    std::size_t pauses = 0;
    repo::log(vault, path, [&](repo::Step step) {
        if (auto* page = std::get_if<repo::Page>(&step.kind)) {
            out.commits.insert(out.commits.end(), std::make_move_iterator(page->commits.begin()),
                               std::make_move_iterator(page->commits.end()));
            out.problem = std::move(page->problem);
            out.more = page->more;
            // A page is taken whole, so more than `wanted` may be gathered; `log` cuts the rest
            // off.
            return out.commits.size() < wanted;
        }
        if (std::holds_alternative<repo::Step::Pause>(step.kind)) {
            // The cancel flag is looked at only at a pause. Relaxed order is enough, as no other
            // data is read on the strength of the flag.
            out.stopped = cancel.load(std::memory_order_relaxed) || ++pauses >= kMostPauses;
            return !out.stopped;
        }
        // A stopped walk hands over commits in this step too; without adding them, the answer
        // would miss some that were found.
        auto& rest = std::get<repo::Step::Stopped>(step.kind).commits;
        out.commits.insert(out.commits.end(), std::make_move_iterator(rest.begin()),
                           std::make_move_iterator(rest.end()));
        return false;
    });
    return out;
}

}  // namespace history_cpp

ReadAnswer log(const Path& vault, const Query::Log& query, const std::atomic<bool>& cancel) {
    using namespace history_cpp;
    std::optional<Path> path;
    if (query.path) {
        path = vault_path(*query.path);
        if (!path) return outside(*query.path);
    }
    // The page is the range from skip up to this sum: skip 20 and count 10 gather 30 commits and
    // show those at 20 to 29.
    const std::uint64_t wanted = sum(query.skip, query.count);
    const Walked found = walked(vault, path, wanted, cancel);
    const std::string subject = path ? quoted(*path) : "the vault";
    // Told as an answer, not as a failure, and without the commits gathered before the problem.
    if (found.problem) return said("The history could not be read: " + found.problem->text() + "\n");
    std::string lines;
    for (std::uint64_t i = query.skip; i < found.commits.size() && i < wanted; ++i) {
        const ostrel_core::git::Commit& c = found.commits[i];
        lines += c.short_id + "  " + c.date() + "  " + c.author + "  " + c.summary + "\n";
    }
    if (lines.empty()) {
        if (found.stopped)
            return said("No commit that changed " + subject + " was found. " + std::string(kStopNote));
        // With a skip, an empty page means only that the history ended before it, so the wording
        // differs.
        return said((query.skip == 0 ? "No commit changed " : "No more commits changed ") + subject + ".\n");
    }
    std::string out = "Commits that changed " + subject +
                      ", the newest first (commit, date, author, first line of the message):\n" + lines;
    // The stop note comes first, since a walk given up at its bound would not get further with a
    // larger skip. Otherwise the next skip is `wanted`, the first commit not shown.
    if (found.stopped)
        out += kStopNote;
    else if (found.more || found.commits.size() > wanted)
        out += "[There may be more: ask again with skip " + std::to_string(wanted) + ".]\n";
    return said(std::move(out));
}

}  // namespace ostrel_git::query
