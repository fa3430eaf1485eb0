/*
 * Lists the commits that changed one path by walking from HEAD and comparing what each commit's
 * tree holds there with what its parents' trees hold. `log` finds the repository, HEAD's commit
 * and the path as HEAD's tree spells it, then gives them to `Walk::run`. That loop takes commits
 * from a queue ordered by time, remembers those it has queued and keeps the states of parents
 * until their own turn comes. A libgit2 failure in the walk is thrown as `Failed`, which `log`
 * catches and turns into a last page.
 */
#include "ostrel_git/repo/log.hpp"

#include <cstring>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/files.hpp"

namespace ostrel_git::repo {

namespace log_cpp {

using CommitObject = lib::Owned<git_commit, git_commit_free>;
using Tree = lib::Owned<git_tree, git_tree_free>;
using TreeEntry = lib::Owned<git_tree_entry, git_tree_entry_free>;

constexpr std::uint32_t kFolderMode = 040000;

// What a commit's tree holds at the walked path: an id and a mode, or nothing.
struct State {
    git_oid id{};
    std::uint32_t mode = 0;
    bool present = false;
    // Two absent states are equal whatever their id and mode, so a path missing on both sides is
    // no change. When present, a new mode alone (a file made executable) counts as a change.
    friend bool operator==(const State& a, const State& b) {
        return a.present == b.present && (!a.present || (a.mode == b.mode && git_oid_equal(&a.id, &b.id)));
    }
};

struct OidHash {
    std::size_t operator()(const git_oid& oid) const {
        std::size_t h;
        // The object id is a hash already, so its leading bytes serve as the table's hash.
        std::memcpy(&h, oid.id, sizeof h);
        return h;
    }
};
struct OidEqual {
    bool operator()(const git_oid& a, const git_oid& b) const { return git_oid_equal(&a, &b); }
};

// A commit waiting in the queue: the newest committer time first, then the greater id.
struct Queued {
    git_time_t time = 0;
    git_oid id{};
    // `std::priority_queue` hands out the greatest element, so "less" here means "later in the
    // walk". The id breaks ties, which keeps the order of commits with the same second the same on
    // every run.
    friend bool operator<(const Queued& a, const Queued& b) {
        if (a.time != b.time) return a.time < b.time;
        return git_oid_cmp(&a.id, &b.id) < 0;
    }
};

// A failed libgit2 call, carried out of the walk.
struct Failed {
    lib::Error error;
};

// Borrows the repository, which must outlive the walk. The path is relative to the repository's
// root; an empty one stands for the whole tree.
class Walk {
  public:
    Walk(git_repository* repo, std::string path) : repo_(repo), path_(std::move(path)) {}

    State state_of(git_commit* commit) const {
        git_tree* raw = nullptr;
        if (int rc = git_commit_tree(&raw, commit); rc < 0) throw Failed{lib::last(rc)};
        const Tree tree(raw);
        // Without a path the tree's own id is the state, so a difference anywhere in the
        // repository's tree counts as a change.
        if (path_.empty()) return {*git_tree_id(tree.get()), kFolderMode, true};
        git_tree_entry* entry_raw = nullptr;
        const int rc = git_tree_entry_bypath(&entry_raw, tree.get(), path_.c_str());
        // A path the tree lacks is an ordinary answer (absent); other failures end the walk.
        if (rc == GIT_ENOTFOUND) return {};
        if (rc < 0) throw Failed{lib::last(rc)};
        const TreeEntry entry(entry_raw);
        return {*git_tree_entry_id(entry.get()),
                static_cast<std::uint32_t>(git_tree_entry_filemode(entry.get())), true};
    }

    CommitObject lookup(const git_oid& id) const {
        git_commit* raw = nullptr;
        if (int rc = git_commit_lookup(&raw, repo_, &id); rc < 0) throw Failed{lib::last(rc)};
        return CommitObject(raw);
    }

    // The time shown is the author's, while the walk is ordered by the committer's, so listed
    // times may run out of order. Texts pass through `lossy` since a commit need not hold valid
    // UTF-8; a missing name, summary or short id leaves its field empty.
    Commit entry_of(git_commit* commit) const {
        Commit out;
        out.id = lib::hex(*git_commit_id(commit));
        lib::Buf abbreviated;
        if (git_object_short_id(&abbreviated.buf, reinterpret_cast<const git_object*>(commit)) == 0)
            out.short_id = ostrel_core::text::lossy(abbreviated.text());
        const git_signature* author = git_commit_author(commit);
        if (author != nullptr) {
            if (author->name != nullptr) out.author = ostrel_core::text::lossy(author->name);
            out.time = author->when.time;
        }
        if (const char* summary = git_commit_summary(commit)) out.summary = ostrel_core::text::lossy(summary);
        return out;
    }

    // Whether a merge of two parents changed the path: only when both sides had changed it since their
    // base, so that the merge kept one side over the other.
    bool both_sides_changed(const git_oid& left, const git_oid& right, const State& l, const State& r) const {
        git_oid base;
        const int rc = git_merge_base(&base, repo_, &left, &right);
        // Histories without a common commit give no base to compare with, so the merge is not
        // listed.
        if (rc == GIT_ENOTFOUND) return false;
        if (rc < 0) throw Failed{lib::last(rc)};
        const State b = state_of(lookup(base).get());
        return !(l == b) && !(r == b);
    }

    void run(const git_oid& head, const std::string& head_id, const std::function<bool(Step)>& callback) {
        std::priority_queue<Queued> queue;
        std::unordered_set<git_oid, OidHash, OidEqual> seen;
        std::unordered_map<git_oid, State, OidHash, OidEqual> cache;
        std::size_t visited = 0;
        std::vector<Commit> gathered;
        {
            const CommitObject first = lookup(head);
            queue.push({git_commit_time(first.get()), head});
            seen.insert(head);
        }
        while (!queue.empty()) {
            const Queued next = queue.top();
            queue.pop();
            // With `visited` at 199, 399 and so on, the callback is asked before the next commit
            // is looked at. After the answer false, the commits not yet sent go out as `Stopped`,
            // and the answer to that is ignored.
            if (visited % kPauseEvery == kPauseEvery - 1 && !callback(Step{Step::Pause{}})) {
                callback(Step{Step::Stopped{std::move(gathered)}});
                return;
            }
            const CommitObject commit = lookup(next.id);
            ++visited;
            State mine;
            // The state was worked out when a child was looked at. It is dropped here because a
            // commit leaves the queue once, which keeps the cache near the walk's edge.
            if (auto it = cache.find(next.id); it != cache.end()) {
                mine = it->second;
                cache.erase(it);
            } else {
                mine = state_of(commit.get());
            }
            const unsigned int count = git_commit_parentcount(commit.get());
            std::vector<State> parents;
            std::vector<git_oid> parent_ids;
            parents.reserve(count);
            for (unsigned int i = 0; i < count; ++i) {
                const git_oid id = *git_commit_parent_id(commit.get(), i);
                parent_ids.push_back(id);
                // A cached parent was put in the queue before its state was stored, so nothing
                // more is needed. One that already had its turn is read again, but `seen` keeps it
                // from being queued twice.
                if (auto it = cache.find(id); it != cache.end()) {
                    parents.push_back(it->second);
                    continue;
                }
                const CommitObject parent = lookup(id);
                if (seen.insert(id).second) queue.push({git_commit_time(parent.get()), id});
                const State s = state_of(parent.get());
                cache.emplace(id, s);
                parents.push_back(s);
            }
            bool changed;
            // A root commit changed the path if it has it. Otherwise a state unlike all the
            // parents' is a change, and a state shared with a parent is none, except in a merge of
            // two differing parents, which needs the base: with base A, sides B and C and result
            // B, the merge chose B over C and is listed; with sides A and B it is not.
            if (count == 0) {
                changed = mine.present;
            } else if (std::ranges::find(parents, mine) == parents.end()) {
                changed = true;
            } else if (count != 2 || parents[0] == parents[1]) {
                changed = false;
            } else {
                changed = both_sides_changed(parent_ids[0], parent_ids[1], parents[0], parents[1]);
            }
            if (!changed) continue;
            gathered.push_back(entry_of(commit.get()));
            // A full page goes out here only while commits are waiting. When the 50th find empties
            // the queue, it leaves as the last page below; if the waiting commits bring no find,
            // the last page is empty.
            if (gathered.size() == kPageSize && !queue.empty()) {
                Page page{std::move(gathered), head_id, std::nullopt, true};
                gathered.clear();
                if (!callback(Step{std::move(page)})) return;
            }
        }
        callback(Step{Page{std::move(gathered), head_id, std::nullopt, false}});
    }

  private:
    git_repository* repo_;
    std::string path_;
};

void failed(const lib::Error& error, const std::function<bool(Step)>& callback) {
    callback(Step{Page{{}, std::nullopt, Problem{Problem::Message{error.message}}, false}});
}

void empty(const std::function<bool(Step)>& callback) {
    callback(Step{Page{}});
}

}  // namespace log_cpp

void log(const Path& vault, const std::optional<Path>& file, const std::function<bool(Step)>& callback) {
    using namespace log_cpp;
    std::expected<std::optional<Place>, lib::Error> at = located(vault);
    if (!at) {
        // No repository at the vault is an empty history, not a problem to show.
        if (at.error().code == GIT_ENOTFOUND) return empty(callback);
        return failed(at.error(), callback);
    }
    if (!*at) return empty(callback);
    git_repository* repo = (*at)->repo.get();
    git_object* head_raw = nullptr;
    if (git_revparse_single(&head_raw, repo, "HEAD^{commit}") < 0) return empty(callback);
    const lib::Object head(head_raw);
    const git_oid head_oid = *git_object_id(head.get());
    git_tree* tree_raw = nullptr;
    if (int rc = git_commit_tree(&tree_raw, reinterpret_cast<git_commit*>(head_raw)); rc < 0)
        return failed(lib::last(rc), callback);
    const Tree tree(tree_raw);
    // The whole vault is asked for with an empty path, which gives the vault's own folder in the
    // repository, or an empty text when the vault is the root.
    const std::string wanted = in_repo((*at)->inside, file ? *file : Path());
    const std::string path =
        wanted.empty() ? wanted : as_git_has_it(repo, tree.get(), (*at)->work, Path(wanted)).bytes();
    // `Failed` must not reach the caller, who learns of failures through the page alone.
    try {
        Walk(repo, path).run(head_oid, lib::hex(head_oid), callback);
    } catch (const Failed& f) {
        failed(f.error, callback);
    }
}

}  // namespace ostrel_git::repo
