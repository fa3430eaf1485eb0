/*
 * Turns a call of one of git's reading tools into a `Query` and runs nothing itself.
 * `git_question` picks the kind by the tool's name; `git_diff` and `git_show` share `file_at`, as
 * both take a path and an optional revision. The first argument that fails ends the reading, and
 * its error text goes back in place of a question.
 */
#include "ostrel_agent/tools/git_question.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/args.hpp"
#include "ostrel_agent/tools/names.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::tools {

namespace {

using ostrel_core::git::Query;

constexpr std::uint64_t kMostSkipped = 100000;
constexpr std::uint64_t kMostCommits = 200;

// The file of `git_diff` and `git_show` and the revision, trimmed (none when empty).
struct FileAt {
    std::string path;
    std::optional<std::string> revision;
};

// The path is required and goes through `git_rel_arg` before it is put in the question; a revision
// of nothing but whitespace counts as none given.
std::expected<FileAt, std::string> file_at(const nlohmann::json& args) {
    auto text = text_arg(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    auto rel = git_rel_arg(*text);
    if (!rel) return std::unexpected(std::move(rel.error()));
    auto revision = opt_text(args, "revision");
    if (!revision) return std::unexpected(std::move(revision.error()));
    FileAt out{ostrel_core::paths::rel_str(*rel), std::nullopt};
    if (*revision) {
        const std::string_view trimmed = ostrel_core::text::trim(**revision);
        if (!trimmed.empty()) out.revision = std::string(trimmed);
    }
    return out;
}

}  // namespace

std::expected<Query, std::string> git_question(std::string_view name, const nlohmann::json& args,
                                               std::optional<std::string> last) {
    if (name == "git_status") return Query{Query::Status{std::move(last)}};
    if (name == "git_diff" || name == "git_show") {
        auto file = file_at(args);
        if (!file) return std::unexpected(std::move(file.error()));
        if (name == "git_diff") return Query{Query::Diff{std::move(file->revision), std::move(file->path)}};
        return Query{Query::Show{std::move(file->revision), std::move(file->path)}};
    }
    if (name == "git_log") {
        auto path = opt_text(args, "path");
        if (!path) return std::unexpected(std::move(path.error()));
        Query::Log log;
        // A missing or blank path leaves `log.path` as `Query::Log` sets it, and is no error here,
        // unlike in `file_at`.
        if (*path && !ostrel_core::text::trim(**path).empty()) {
            auto rel = git_rel_arg(**path);
            if (!rel) return std::unexpected(std::move(rel.error()));
            log.path = ostrel_core::paths::rel_str(*rel);
        }
        auto skip = opt_count(args, "skip");
        if (!skip) return std::unexpected(std::move(skip.error()));
        auto limit = opt_count(args, "limit");
        if (!limit) return std::unexpected(std::move(limit.error()));
        // Numbers out of range are pulled in, not refused: a skip of 250000 becomes 100000, a
        // limit of 0 becomes 1 and one of 500 becomes 200. Without them the log skips nothing and
        // asks for 20 commits.
        log.skip = std::min(skip->value_or(0), kMostSkipped);
        log.count = std::clamp<std::uint64_t>(limit->value_or(20), 1, kMostCommits);
        return Query{std::move(log)};
    }
    return std::unexpected(no_such_tool(name));
}

}  // namespace ostrel_agent::tools
