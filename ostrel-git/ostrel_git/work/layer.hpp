// The repository functions the git threads call, behind one seam: the real layer calls the repository;
// a test derives from it and answers in its place (a slow reading, a walk of its own, a run that throws).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/net/destination.hpp"
#include "ostrel_git/net/ended.hpp"
#include "ostrel_git/net/wire.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/log.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/settle.hpp"
#include "ostrel_git/suggest/describe.hpp"

namespace ostrel_git::work {

using ostrel_core::git::Expectation;
using ostrel_core::git::Problem;
using ostrel_core::git::Standing;
using ostrel_core::paths::Path;

// Each function is the repository function of the same name (repo::, suggest::, query::, net::). May be
// called from several threads at once.
class Layer {
  public:
    virtual ~Layer() = default;

    virtual repo::Read state(const Path& vault);
    virtual std::expected<ostrel_core::git::FileDiff, Problem> diff(const Path& vault, const Path& file,
                                                                    const std::optional<std::string>& commit);
    virtual void log(const Path& vault, const std::optional<Path>& file,
                     const std::function<bool(repo::Step)>& callback);
    virtual suggest::Described describe(const Path& vault, const Path& inside,
                                        std::span<const ostrel_core::git::Changes::Entry> files,
                                        const std::optional<std::string>& extra,
                                        std::optional<std::uint64_t> last);
    virtual ostrel_core::git::ReadAnswer answer(const Path& vault, const ostrel_core::git::Query& query,
                                                std::size_t limit, const std::atomic<bool>& cancel);
    virtual std::expected<std::pair<net::Expect, std::string>, Problem> plan(const Path& vault,
                                                                             std::uint8_t op);

    virtual std::expected<Standing, Problem> standing(const Path& vault);
    virtual std::optional<Problem> stands(const Path& vault, const std::optional<Standing>& expected);
    virtual std::optional<Problem> expected(const Path& vault, const std::optional<Expectation>& expectation,
                                            const Path& file);
    virtual std::pair<std::string, std::string> who(const Path& vault);
    virtual std::expected<repo::Committed, Problem> commit(const Path& vault, std::string_view message,
                                                           std::int64_t time);
    virtual std::optional<repo::Pulled> merging(const Path& vault);
    virtual std::expected<repo::MergeEnd, Problem> merge(const Path& vault, std::int64_t time,
                                                         const std::optional<repo::Pulled>& expected);
    virtual std::expected<repo::Resolved, Problem> resolve(const Path& vault, const Path& file, bool keep);
    virtual std::expected<repo::Aborted, Problem> abort(const Path& vault);
    virtual std::optional<Problem> identify(const Path& vault, std::string_view name, std::string_view email);
    virtual std::optional<Problem> init(const Path& vault);
    virtual std::optional<Problem> set_remote(const Path& vault, std::string_view address);

    virtual net::Ended fetch(const Path& vault, net::Wire& wire);
    virtual net::Ended push(const Path& vault, net::Wire& wire);
    virtual std::variant<repo::Pulled, net::Cancelled, Problem> pull(const Path& vault, net::Wire& wire);
};

// The layer that calls the repository, shared by every thread of the program.
std::shared_ptr<Layer> real_layer();

}  // namespace ostrel_git::work
