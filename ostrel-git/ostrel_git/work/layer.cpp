/*
 * Forwards each virtual call, arguments unchanged, to a free function in `repo`, `suggest`,
 * `query` or `net`. `Layer` has no data members, so it adds no state or locking of its own, and
 * concurrent calls depend on the functions behind it. Callers hold a `Layer` reference or pointer,
 * which lets a derived class replace single calls. `real_layer` hands out the one shared instance.
 */
#include "ostrel_git/work/layer.hpp"

#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/plan.hpp"
#include "ostrel_git/net/push.hpp"
#include "ostrel_git/query/answer.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/diff.hpp"
#include "ostrel_git/repo/facts.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/setup.hpp"

namespace ostrel_git::work {

repo::Read Layer::state(const Path& vault) {
    // The namespace is needed here and in the other bodies: a plain `state(vault)` would find this
    // member first and call itself without end.
    return repo::state(vault);
}

std::expected<ostrel_core::git::FileDiff, Problem> Layer::diff(const Path& vault, const Path& file,
                                                               const std::optional<std::string>& commit) {
    return repo::diff(vault, file, commit);
}

void Layer::log(const Path& vault, const std::optional<Path>& file,
                const std::function<bool(repo::Step)>& callback) {
    repo::log(vault, file, callback);
}

// `files` is only a view, so the caller must keep the entries alive during the call; a `Suggest`
// job passes its own vector. The job's `head` arrives as `extra`.
suggest::Described Layer::describe(const Path& vault, const Path& inside,
                                   std::span<const ostrel_core::git::Changes::Entry> files,
                                   const std::optional<std::string>& extra,
                                   std::optional<std::uint64_t> last) {
    return suggest::describe(vault, inside, files, extra, last);
}

ostrel_core::git::ReadAnswer Layer::answer(const Path& vault, const ostrel_core::git::Query& query,
                                           std::size_t limit, const std::atomic<bool>& cancel) {
    return query::answer(vault, query, limit, cancel);
}

// `op` takes the `Doing` numbers of job.hpp, which are also `std::uint8_t`.
std::expected<std::pair<net::Expect, std::string>, Problem> Layer::plan(const Path& vault, std::uint8_t op) {
    return net::plan(vault, op);
}

std::expected<Standing, Problem> Layer::standing(const Path& vault) {
    return repo::standing(vault);
}

// An empty return means no objection, and the job then goes ahead with its change.
std::optional<Problem> Layer::stands(const Path& vault, const std::optional<Standing>& expected) {
    return repo::stands(vault, expected);
}

std::optional<Problem> Layer::expected(const Path& vault, const std::optional<Expectation>& expectation,
                                       const Path& file) {
    return repo::expected(vault, expectation, file);
}

// The order is name, then email; job.cpp unpacks the pair by position, and both are strings, so a
// swap would still compile.
std::pair<std::string, std::string> Layer::who(const Path& vault) {
    return repo::who(vault);
}

std::expected<repo::Committed, Problem> Layer::commit(const Path& vault, std::string_view message,
                                                      std::int64_t time) {
    return repo::commit(vault, message, time);
}

std::optional<repo::Pulled> Layer::merging(const Path& vault) {
    return repo::merging(vault);
}

// `expected` is the source the job brought or, failing that, what `merging` returned just before;
// it may be absent.
std::expected<repo::MergeEnd, Problem> Layer::merge(const Path& vault, std::int64_t time,
                                                    const std::optional<repo::Pulled>& expected) {
    return repo::merge(vault, time, expected);
}

std::expected<repo::Resolved, Problem> Layer::resolve(const Path& vault, const Path& file, bool keep) {
    return repo::resolve(vault, file, keep);
}

std::expected<repo::Aborted, Problem> Layer::abort(const Path& vault) {
    return repo::abort(vault);
}

// Here, as in `init` and `set_remote`, an empty optional is success. This is the reverse of the
// functions returning `std::expected`, where holding a value is success.
std::optional<Problem> Layer::identify(const Path& vault, std::string_view name, std::string_view email) {
    return repo::identify(vault, name, email);
}

std::optional<Problem> Layer::init(const Path& vault) {
    return repo::init(vault);
}

std::optional<Problem> Layer::set_remote(const Path& vault, std::string_view address) {
    return repo::set_remote(vault, address);
}

net::Ended Layer::fetch(const Path& vault, net::Wire& wire) {
    return net::fetch(vault, wire);
}

net::Ended Layer::push(const Path& vault, net::Wire& wire) {
    return net::push(vault, wire);
}

// Unlike `fetch` and `push`, success yields a `repo::Pulled`, the type that a `Merge` job accepts
// as its source.
std::variant<repo::Pulled, net::Cancelled, Problem> Layer::pull(const Path& vault, net::Wire& wire) {
    return net::pull(vault, wire);
}

std::shared_ptr<Layer> real_layer() {
    // A function-local static is initialised once even if several threads arrive together. Callers
    // receive copies of the pointer, so they share one object, and it outlives the temporary
    // pointer that `Job::run()` dereferences.
    static const auto layer = std::make_shared<Layer>();
    return layer;
}

}  // namespace ostrel_git::work
