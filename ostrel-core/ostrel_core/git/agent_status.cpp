/*
 * Writes the status text the agent gets, in plain English. A state other than a read repository is
 * answered with a single line, without regard to the last operation or the budget. A read
 * repository goes to a helper that appends its facts to one string, the changed files last. The
 * length of that string decides how many files are still named, so every line written earlier
 * leaves less room for the list.
 */
#include "ostrel_core/git/agent_status.hpp"

#include <algorithm>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::git {

namespace agent_status_cpp {

constexpr std::size_t kMostFiles = 200;
// The closing line takes 38 bytes besides its number, so 60 hold even a count of 20 digits; a
// longer wording there needs a larger value here.
constexpr std::size_t kClosingRoom = 60;
constexpr std::size_t kMostLastChars = 1000;

void said_of(const Repo& repo, const std::optional<std::string>& last, std::size_t budget, std::string& out) {
    using i18n::fill;
    out += repo.branch ? fill("Branch: {}\n", {*repo.branch})
                       : "Branch: none (a commit is checked out by itself: detached HEAD)\n";
    out += repo.upstream ? fill("Upstream: {} ({} commits ahead of it, {} behind, as of the last fetch)\n",
                                {repo.upstream->name, std::to_string(repo.upstream->ahead),
                                 std::to_string(repo.upstream->behind)})
                         : "Upstream: none (the branch follows no branch of a remote)\n";
    out += repo.remote ? fill("Remote origin: {}\n", {*repo.remote}) : "Remote origin: none\n";
    if (repo.merging)
        out +=
            "A merge is in progress: it is concluded by a commit once no file is in conflict, or aborted.\n";
    if (!repo.outside.empty()) {
        out += fill(
            "{} files outside the vault are in conflict too: only the user can settle those, with a git "
            "tool, and the merge cannot be concluded before.\n",
            {std::to_string(repo.outside.size())});
    }
    if (repo.lfs) out += "The repository uses Git LFS, which the app does not support.\n";
    if (last) out += "The last git operation: " + at_most(text::trim(*last), kMostLastChars) + "\n";
    const auto& files = repo.changes.entries;
    if (files.empty()) {
        out += "No changes since the last commit.\n";
        return;
    }
    out += fill("Changed files ({}; A added, M modified, D deleted, R renamed, ! in conflict):\n",
                {std::to_string(files.size())});
    // The sizes are unsigned: a budget of 20 less 60 would wrap to a huge room. Room 0 instead
    // ends the list before its first file.
    const std::size_t room = budget >= kClosingRoom ? budget - kClosingRoom : 0;
    std::size_t named = 0;
    for (; named < files.size() && named < kMostFiles; ++named) {
        const std::string line =
            std::string(Changes::letter(files[named].kind)) + " " + paths::rel_str(files[named].path) + "\n";
        // Stops at the first line that does not fit, even if a later one would, so the named files
        // are the first ones in order and the rest is a plain subtraction. With a budget of 300
        // the room is 240: after 230 bytes, a line of 11 ends the list.
        if (out.size() + line.size() > room) break;
        out += line;
    }
    if (named < files.size())
        out += fill("… and {} more that are not named here\n", {std::to_string(files.size() - named)});
}

}  // namespace agent_status_cpp

std::string told_to_agent(const State& state, const std::optional<std::string>& last, std::size_t budget) {
    if (std::holds_alternative<State::Reading>(state.kind))
        return "The repository is still being read. Ask again in a moment.\n";
    if (std::holds_alternative<State::NoRepo>(state.kind)) return "This vault is not a git repository.\n";
    if (const auto* failed = std::get_if<State::Failed>(&state.kind))
        return "The repository could not be read: " + failed->problem.text() + "\n";
    std::string out;
    // `std::get` throws for another alternative than `Repo`, so each other kind of state has to
    // return above.
    agent_status_cpp::said_of(std::get<Repo>(state.kind), last, budget, out);
    return out;
}

}  // namespace ostrel_core::git
