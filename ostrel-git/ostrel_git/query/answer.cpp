/*
 * Answers one question about the vault's repository as a text, or as a failure that is a text too.
 * `answer` picks a handler by the kind of question the query holds, and the handler reads the
 * repository afresh, so nothing is carried from one question to the next. The status, the
 * standing, a file's conflict and the preparing of a commit are handled here; diff, log and show
 * have handlers elsewhere that build their answers with the helpers at the end. A path in a
 * question passes `vault_path` before the repository is asked about it.
 */
#include "ostrel_git/query/answer.hpp"

#include <variant>

#include "ostrel_core/git/agent_status.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/query/kinds.hpp"
#include "ostrel_git/query/objects.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/reading.hpp"

namespace ostrel_git::query {

namespace answer_cpp {

constexpr std::string_view kUnread =
    "The changes of the repository could not be read just now (another program may be at work on it), so "
    "nothing was committed and the user was not asked. Try again.";
constexpr std::string_view kMovedMeanwhile =
    "The repository changed while the commit was being prepared (another program is at work on it). Look at "
    "git_status, and ask again.";

ReadAnswer status(const Path& vault, const Query::Status& query, std::size_t limit) {
    return said(ostrel_core::git::told_to_agent(repo::state(vault).state, query.last, limit));
}

ReadAnswer stand(const Path& vault) {
    const std::expected<ostrel_core::git::Standing, ostrel_core::git::Problem> now = repo::standing(vault);
    if (!now) return failed(now.error());
    return said(stood(*now));
}

ReadAnswer in_conflict(const Path& vault, const Query::InConflict& query) {
    const std::optional<Path> file = vault_path(query.path);
    if (!file) return outside(query.path);
    const std::expected<std::optional<bool>, ostrel_core::git::Problem> found =
        repo::in_conflict(vault, *file);
    if (!found) return failed(found.error());
    // The outer optional is empty when the file has no conflict to tell of, and the answer is then
    // an empty text rather than a failure. Inside it, true gives "yours" and false "conflict".
    if (!*found) return said("");
    return said(**found ? "yours" : "conflict");
}

// The parts are read one after another, not at one instant. The standing is therefore taken first
// and again last, and the parts between are used only if both are equal; moving either read inward
// would leave a part unguarded.
ReadAnswer prepare(const Path& vault, const Query::Prepare& query) {
    const std::expected<ostrel_core::git::Standing, ostrel_core::git::Problem> before = repo::standing(vault);
    if (!before) return failed(before.error());
    repo::hooks::reach(repo::hooks::At::PreparedStanding);
    const std::expected<repo::Place, ostrel_core::git::Problem> at = repo::place(vault);
    if (!at) return failed(at.error());
    const std::expected<std::pair<std::string, bool>, ostrel_core::git::Problem> message =
        repo::message_of(at->repo.get(), query.message);
    if (!message) return failed(message.error());
    const repo::Read read = repo::state(vault);
    const ostrel_core::git::Repo* now = read.state.repo();
    if (now == nullptr) return failed(std::string(kUnread));
    const std::expected<ostrel_core::git::Standing, ostrel_core::git::Problem> after = repo::standing(vault);
    if (!after) return failed(after.error());
    // The message's flag is compared as well, since a merge begun and ended between the two
    // standings would leave them equal while the message was read as a merge's.
    if (*after != *before || message->second != before->merge_head.has_value())
        return failed(std::string(kMovedMeanwhile));
    // The first line is the count of changes and the merge flag, then come the three lines of the
    // standing, then the message. Three changes in a merge give "3 1". Absent values keep their
    // empty line, so the message starts on the fifth line; it comes last because it may have
    // several lines.
    return said(std::to_string(now->changes.entries.size()) + (message->second ? " 1\n" : " 0\n") +
                stood(*before) + "\n" + message->first);
}

}  // namespace answer_cpp

ReadAnswer said(std::string text) {
    return {ReadAnswer::Answer, std::move(text)};
}

ReadAnswer failed(std::string text) {
    return {ReadAnswer::Failure, std::move(text)};
}

ReadAnswer failed(const ostrel_core::git::Problem& problem) {
    return failed(problem.text());
}

// `kWhole` must pass through untouched, or "no bound" would become a bound. Sizes are unsigned, so
// a small limit stops at 0 instead of wrapping: 1000 less 200 is 800, 150 less 200 is 0.
std::size_t less(std::size_t limit, std::size_t room) {
    if (limit == kWhole) return kWhole;
    return limit > room ? limit - room : 0;
}

std::optional<Path> vault_path(std::string_view text) {
    // libgit2 takes paths as C strings, so a path with a NUL would be cut there and name another
    // file.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Path path(text);
    const std::vector<std::string_view> components = path.components();
    if (path.is_absolute()) return std::nullopt;
    bool named = false;
    for (std::string_view c : components) {
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (c == "..") return std::nullopt;
        named = named || c != ".";
    }
    // A path of nothing but "." is the vault itself, not something in it.
    if (!named) return std::nullopt;
    return path;
}

ReadAnswer outside(std::string_view text) {
    return failed("“" + ostrel_core::text::lossy(text) +
                  "” is no path inside the vault: give the path from the vault's folder down, without “..”.");
}

std::string quoted(const Path& file) {
    return "“" + ostrel_core::paths::rel_str(file) + "”";
}

std::string stood(const ostrel_core::git::Standing& standing) {
    return standing.branch.value_or("") + "\n" + standing.head.value_or("") + "\n" +
           standing.merge_head.value_or("");
}

ReadAnswer answer(const Path& vault, const Query& query, std::size_t limit, const std::atomic<bool>& cancel) {
    using namespace answer_cpp;
    // Done once, before any handler runs: past this point 0 means that no room is left for
    // content, no longer that there is no bound.
    if (limit == 0) limit = kWhole;
    return std::visit(
        [&](const auto& kind) -> ReadAnswer {
            using Kind = std::decay_t<decltype(kind)>;
            // The tests are made at compile time because each handler takes its own kind. A kind
            // added to the query needs its line here, or the lambda ends without a value to
            // return.
            if constexpr (std::is_same_v<Kind, Query::Status>) return status(vault, kind, limit);
            if constexpr (std::is_same_v<Kind, Query::Stand>) return stand(vault);
            if constexpr (std::is_same_v<Kind, Query::InConflict>) return in_conflict(vault, kind);
            if constexpr (std::is_same_v<Kind, Query::Prepare>) return prepare(vault, kind);
            if constexpr (std::is_same_v<Kind, Query::Diff>) return diff(vault, kind, limit);
            if constexpr (std::is_same_v<Kind, Query::Log>) return log(vault, kind, cancel);
            if constexpr (std::is_same_v<Kind, Query::Show>) return show(vault, kind, limit);
        },
        query.kind);
}

}  // namespace ostrel_git::query
