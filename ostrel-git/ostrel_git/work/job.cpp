/*
 * Executes the worker's jobs against a `Layer` and wraps what comes back in a `Done`, together
 * with the epoch, ticket or sequence number the job carried. `Job::run` visits the variant with
 * `Runner`, whose handlers check an expectation first where the job has one, and make the change
 * only if that check raises no Problem. Small helpers bring the differing return types of the
 * layer into the one `Result` variant. `Job::replaces` is separate from running: it decides which
 * queued readings a newer job makes needless.
 */
#include "ostrel_git/work/job.hpp"

#include "ostrel_git/work/layer.hpp"

namespace ostrel_git::work {

namespace {

using Result = std::variant<Outcome, Problem>;

bool lacks_identity(const Result& result) {
    const auto* problem = std::get_if<Problem>(&result);
    return problem && std::holds_alternative<Problem::NoIdentity>(problem->kind);
}

// A changing job's result; after a commit or merge that wants a name and address, what git would use
// now and what the job would need to be run again.
Done::Finished finished(Result result, std::uint64_t epoch, Doing op) {
    // Name, email and `again` start out empty; `unidentified_or` and the `Identify` handler fill
    // them in afterwards.
    return Done::Finished{{}, {}, std::nullopt, std::move(result), epoch, op};
}

// `standing` must have been read before the job ran, because it becomes the state a second attempt
// is held to. If that reading failed, `again` stays unset, but the name and email are still filled
// in.
Done::Finished unidentified_or(Layer& layer, const Path& root, Result result,
                               const std::expected<Standing, Problem>& standing,
                               std::optional<repo::Pulled> source, std::uint64_t epoch, Doing op) {
    auto done = finished(std::move(result), epoch, op);
    // `result` was moved from above, so the check has to look at the one inside `done`.
    if (lacks_identity(done.result)) {
        std::tie(done.name, done.email) = layer.who(root);
        if (standing) done.again.emplace(*standing, std::move(source));
    }
    return done;
}

// `T` must be one of the alternatives of `Outcome`, otherwise this does not compile.
template <class T>
Result outcome_of(std::expected<T, Problem> result) {
    if (!result) return std::move(result.error());
    return Outcome(std::move(*result));
}

// The merge's end is itself a variant, so it is visited and the alternative it holds is stored
// directly in `Outcome`, not nested one level deeper.
Result merge_outcome(std::expected<repo::MergeEnd, Problem> result) {
    if (!result) return std::move(result.error());
    return std::visit([](auto& end) { return Result(Outcome(std::move(end))); }, *result);
}

// For layer functions that return a Problem or nothing: success carries no value, so the caller
// names the empty type `T` that stands for it.
template <class T>
Result done_unless(std::optional<Problem> problem) {
    if (problem) return std::move(*problem);
    return Outcome(T{});
}

// The check of an expectation that carries a standing; none without one.
std::optional<Problem> stands_as(Layer& layer, const Path& root, const std::optional<Expectation>& expect) {
    if (!expect) return std::nullopt;
    return layer.stands(root, expect->standing);
}

// One overload for each alternative of `Job::kind`; a new kind without an overload here makes
// `std::visit` fail to compile.
struct Runner {
    Layer& layer;

    std::optional<Done> operator()(const Job::State& job) const {
        return Done{Done::State{layer.state(job.root), job.epoch, job.ticket}};
    }
    std::optional<Done> operator()(const Job::Log&) const { return std::nullopt; }
    std::optional<Done> operator()(const Job::More&) const { return std::nullopt; }
    std::optional<Done> operator()(const Job::Stop&) const { return std::nullopt; }
    std::optional<Done> operator()(const Job::Diff& job) const {
        return Done{Done::Diff{layer.diff(job.root, job.path, job.commit), job.ticket}};
    }
    std::optional<Done> operator()(const Job::Suggest& job) const {
        // Absence, not zero, means there is no earlier description: with `reuse` set, even a
        // fingerprint of 0 is passed on.
        auto last = job.reuse ? std::optional<std::uint64_t>(job.fingerprint) : std::nullopt;
        auto described = layer.describe(job.root, job.inside, job.files, job.head, last);
        // `Layer::describe` has no way to return a Problem, so the `expected` in this result holds
        // a value.
        return Done{Done::Described{std::move(described), job.epoch, job.seq}};
    }
    std::optional<Done> operator()(const Job::Query& job) const {
        // An absent limit is passed as 0. The flag is a reference into state shared by the copies
        // of `job.cancel`, so a `set()` on another thread is visible while the answer is being
        // worked out.
        auto answer = layer.answer(job.root, job.query, job.limit.value_or(0), job.cancel.flag());
        return Done{Done::Answer{std::move(answer), job.ticket}};
    }
    std::optional<Done> operator()(const Job::Plan& job) const {
        return Done{Done::Planned{layer.plan(job.root, job.op), job.ticket, job.op}};
    }
    std::optional<Done> operator()(const Job::Commit& job) const {
        // Read before the commit and kept for a possible second attempt; a failure here does not
        // stop the commit.
        auto standing = layer.standing(job.root);
        Result result;
        if (auto problem = stands_as(layer, job.root, job.expect))
            result = std::move(*problem);
        else
            result = outcome_of(layer.commit(job.root, job.message, job.time));
        return Done{unidentified_or(layer, job.root, std::move(result), standing, std::nullopt, job.epoch,
                                    doing::kCommit)};
    }
    std::optional<Done> operator()(const Job::Merge& job) const {
        auto standing = layer.standing(job.root);
        // A source that came with the job wins; otherwise the layer is asked for one, and there
        // may be none.
        auto source = job.pulled ? job.pulled : layer.merging(job.root);
        Result result;
        if (auto problem = stands_as(layer, job.root, job.expect))
            result = std::move(*problem);
        else
            result = merge_outcome(layer.merge(job.root, job.time, source));
        // Worked out before the next statement moves `source` away. No source, or a plain one,
        // reports as a merge; any other source reports as a pull.
        Doing op = !source || source->plain ? doing::kMerge : doing::kPull;
        return Done{
            unidentified_or(layer, job.root, std::move(result), standing, std::move(source), job.epoch, op)};
    }
    std::optional<Done> operator()(const Job::Resolve& job) const {
        Result result;
        // Unlike commit, merge and abort, this check also takes the file, and it is called even
        // when the job carries no expectation.
        if (auto problem = layer.expected(job.root, job.expect, job.path))
            result = std::move(*problem);
        else
            result = outcome_of(layer.resolve(job.root, job.path, job.keep));
        return Done{finished(std::move(result), job.epoch, doing::kResolve)};
    }
    std::optional<Done> operator()(const Job::Abort& job) const {
        Result result;
        if (auto problem = stands_as(layer, job.root, job.expect))
            result = std::move(*problem);
        else
            result = outcome_of(layer.abort(job.root));
        return Done{finished(std::move(result), job.epoch, doing::kAbort)};
    }
    std::optional<Done> operator()(const Job::Identify& job) const {
        auto done = finished(done_unless<Identified>(layer.identify(job.root, job.name, job.email)),
                             job.epoch, doing::kIdentify);
        // The given name and email go back with the result whether or not storing them succeeded.
        done.name = job.name;
        done.email = job.email;
        return Done{std::move(done)};
    }
    std::optional<Done> operator()(const Job::Init& job) const {
        return Done{finished(done_unless<Initialized>(layer.init(job.root)), job.epoch, doing::kInit)};
    }
    std::optional<Done> operator()(const Job::SetRemote& job) const {
        return Done{finished(done_unless<RemoteSet>(layer.set_remote(job.root, job.address)), job.epoch,
                             doing::kSetRemote)};
    }
};

// The ticket is not compared, so a repeated request matches under a new ticket. Two absent commits
// are equal, so two requests for the uncommitted changes of one path match.
bool same_diff(const Job::Diff& a, const Job::Diff& b) {
    return a.path == b.path && a.commit == b.commit;
}

}  // namespace

std::optional<Done> Job::run(Layer& layer) const {
    return std::visit(Runner{layer}, kind);
}

std::optional<Done> Job::run() const {
    return run(*real_layer());
}

bool Job::replaces(const Job& fresh, const Job& queued) {
    auto is = [](const Job& job, auto... kinds) { return ((job.kind.index() == kinds) || ...); };
    // These numbers are positions in the `Job::kind` variant and must follow its order if
    // alternatives are added or moved.
    constexpr std::size_t state = 0, log = 1, more = 2, stop = 3, diff = 4, suggest = 5;
    if (is(fresh, state)) return is(queued, state);
    // A new walk or a stop ends whatever walk was queued, so its start, its next pages and earlier
    // stops all go. A `More` replaces only another `More`; dropping a queued `Log` would lose the
    // start of a walk.
    if (is(fresh, log, stop)) return is(queued, log, more, stop);
    if (is(fresh, more)) return is(queued, more);
    if (is(fresh, suggest)) return is(queued, suggest);
    if (is(fresh, diff))
        return is(queued, diff) && same_diff(std::get<Diff>(fresh.kind), std::get<Diff>(queued.kind));
    return false;
}

}  // namespace ostrel_git::work
