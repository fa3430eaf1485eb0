/*
 * Merges the branch's upstream, or a commit the caller confirmed, into the checked-out branch, and
 * answers what such a merge would write. `merge` runs `merged`, which first checks the repository,
 * works the result out in an index in memory and compares it with the work tree, so that a refusal
 * up to there leaves the user's files alone. It then notes the step in a record, writes the files
 * and the index, and moves the branch last. A result with conflicts moves no branch: it leaves
 * git's merge state, files with both sides and an index with the conflicts. `written`, `free` and
 * `without_changes` supply the path lists and checks this rests on.
 */
#include "ostrel_git/repo/merge.hpp"

#include <git2/sys/index.h>
#include <git2/sys/repository.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/file_writes.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/remote.hpp"
#include "ostrel_git/repo/update.hpp"
#include "ostrel_git/repo/work_files.hpp"
#include "ostrel_git/repo/write.hpp"

namespace ostrel_git::repo {

namespace merge_cpp {

constexpr std::string_view kMerging = "A merge is in progress already: conclude or abort it first.";
constexpr std::string_view kOtherOperation =
    "The repository is in the middle of another operation (a rebase, a revert…). Finish it with your git "
    "tool "
    "first.";
constexpr std::string_view kDetached =
    "No branch is checked out (a detached HEAD): there is none to merge into. Check out a branch with your "
    "git "
    "tool first.";
constexpr std::string_view kChanged =
    "The repository changed meanwhile (another program committed or checked out a branch). Nothing was "
    "merged; try again.";
constexpr std::string_view kNoUpstream =
    "The branch follows no branch of a remote: there is nothing to merge.";
constexpr std::string_view kNotFetched = "Nothing was fetched of “{}” yet: there is nothing to merge.";
constexpr std::string_view kNoHistory = "The two branches share no history: they cannot be merged here.";
constexpr std::string_view kFiltered =
    "These files are kept through a git filter the app cannot run ({}), and the merge would write them "
    "unfiltered. Merge with your git tool:";
constexpr std::string_view kOnlyForward =
    "Git is set to move a branch on only (merge.ff = only), and this branch has commits of its own: they are "
    "not merged here.";
// `put_back` answers with this text when the files could be restored, and with the next one when
// they could not.
constexpr std::string_view kPutBack =
    "The branch was moved by another program while the merge wrote its files. Nothing was merged, and the "
    "files are put back. If that program made a commit just then, look at it: it may hold files of the "
    "merge.";
constexpr std::string_view kLeft =
    "The branch was moved by another program while the files were brought up to date. The files are as the "
    "merge left them, and show as changes against the branch now; nothing is lost. Look at the repository "
    "with your git tool.";
constexpr std::string_view kUnsettled =
    "“{}” has a conflict that is not settled. Settle it with your git tool first: nothing is merged while a "
    "file holds both sides of a conflict.";
constexpr std::string_view kNotClean =
    "Commit your changes first: a merge starts from a vault without changes, so that it can be taken back.";
constexpr std::string_view kStaged =
    "Files the merge would change have staged changes of their own ({}). Commit or unstage them with your "
    "git "
    "tool first.";

using Repository = lib::Repository;

// "refs/remotes/origin/main" becomes "origin/main"; a name outside that folder, such as a local
// branch's, stays whole.
std::string shortened(const std::string& upstream) {
    constexpr std::string_view remotes = "refs/remotes/";
    return upstream.starts_with(remotes) ? upstream.substr(remotes.size()) : upstream;
}

Problem message(std::string text) {
    return Problem{Problem::Message{std::move(text)}};
}

// None means both "no such reference" and a failed read. A caller that must tell them apart passes
// `rc_out` and looks for `GIT_ENOTFOUND`.
std::optional<std::string> resolved(git_repository* repo, const std::string& name, int* rc_out = nullptr) {
    git_oid oid;
    const int rc = git_reference_name_to_id(&oid, repo, name.c_str());
    if (rc_out != nullptr) *rc_out = rc;
    if (rc < 0) return std::nullopt;
    return lib::hex(oid);
}

// The upstream's name from the branch's configuration; none when unset or no text.
std::optional<std::string> upstream_of(git_repository* repo, const std::string& branch) {
    std::optional<std::string> up = upstream_name(repo, branch);
    if (!up || !ostrel_core::text::is_valid_utf8(*up)) return std::nullopt;
    return up;
}

// Whether HEAD is still symbolic to `branch` and the branch still holds `head` (or still has no commit).
std::expected<bool, Problem> unmoved(git_repository* repo, const std::string& branch,
                                     const std::optional<std::string>& head) {
    // HEAD is looked up without being followed, so a switch to another branch at the same commit
    // is noticed too. For a branch without commits both sides of the last comparison are empty,
    // and equal.
    git_reference* raw = nullptr;
    if (int rc = git_reference_lookup(&raw, repo, "HEAD"); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Reference ref(raw);
    if (git_reference_type(ref.get()) != GIT_REFERENCE_SYMBOLIC ||
        std::string_view(git_reference_symbolic_target(ref.get())) != branch)
        return false;
    return resolved(repo, branch) == head;
}

void add_path(std::vector<Path>& out, const char* path) {
    if (path != nullptr) out.push_back(git_path(path));
}

// The order matters beyond tidiness: `touching` searches these lists by halves.
void sort_unique(std::vector<Path>& paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// The names of the differences whose new path, else old path, is a written one.
void touching(git_diff* diff, const std::vector<Path>& written, std::vector<std::string>& names) {
    const std::size_t n = git_diff_num_deltas(diff);
    for (std::size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff, i);
        for (const char* p : {d->new_file.path, d->old_file.path}) {
            if (p == nullptr) continue;
            const Path path = git_path(p);
            if (std::binary_search(written.begin(), written.end(), path)) {
                names.push_back(ostrel_core::paths::rel_str(path));
                break;
            }
        }
    }
}

// `lstat` looks at the entry itself, so a symbolic link whose target is gone still counts as
// existing.
bool exists_unfollowed(const Path& place) {
    struct stat st;
    return ::lstat(place.bytes().c_str(), &st) == 0;
}

// After the branch was moved by another program: the written paths put back as HEAD's commit has them.
Problem put_back(git_repository* repo, const std::vector<Path>& written) {
    git_object* raw = nullptr;
    if (git_revparse_single(&raw, repo, "HEAD^{commit}") < 0) return refused(kLeft);
    const lib::Object commit(raw);
    if (restore(repo, reinterpret_cast<const git_commit*>(commit.get()), written)) return refused(kLeft);
    return refused(kPutBack);
}

// A step's files (`writes`, noted in its record) written whole, once each still holds what it held when
// noted (else the files in the way are named, and nothing is written), and the index with them.
std::optional<Problem> brought(git_repository* repo, std::span<const FileWrite> writes,
                               std::span<const FileWrite> entered) {
    // All the files are compared before the first is written, so one changed file stops the whole
    // step with nothing done.
    std::vector<std::string> names;
    for (const FileWrite& w : writes) {
        if (file_writes::now_of(repo, w) != file_writes::Now::Before)
            names.push_back(ostrel_core::paths::rel_str(git_path(w.path)));
    }
    if (!names.empty()) return in_the_way(names);
    if (std::optional<Problem> p = file_writes::put(repo, writes, own_mark())) return p;
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, repo); rc < 0) return told(lib::last(rc));
    const lib::Index index(raw);
    // The forced read drops what the handle had in memory, so that entries another program wrote
    // in the meantime are kept when the index is written back.
    if (int rc = git_index_read(index.get(), 1); rc < 0) return told(lib::last(rc));
    if (std::optional<Problem> p = file_writes::enter(repo, index.get(), entered)) return p;
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    return std::nullopt;
}

// What a merge stopped at conflicts writes into the work tree at `paths`: the merge result's file, or, for a
// conflict, the file with both sides and git's markers (labelled "HEAD" and `theirs`), or the one side
// there is. Each written blob is stored, so that the step's record names it.
std::expected<std::vector<FileWrite>, Problem> conflict_writes(git_repository* repo, git_index* result,
                                                               const std::vector<Path>& paths,
                                                               const std::string& theirs) {
    std::vector<FileWrite> out;
    for (const Path& path : paths) {
        const std::string& p = path.bytes();
        // The write starts with neither an earlier nor a new content. If `written` is still unset
        // when it is added to the list, it stands for a removal.
        FileWrite w{p, std::nullopt, std::nullopt, 0};
        const std::optional<std::optional<git_oid>> now = work_files::held_now(repo, path);
        if (now && *now) w.before = lib::hex(**now);
        // Stage 0 holds a path the merge settled, so its blob is taken as it is.
        if (const git_index_entry* e = git_index_get_bypath(result, p.c_str(), 0)) {
            if (e->mode == GIT_FILEMODE_COMMIT) continue;
            w.written = lib::hex(e->id);
            w.mode = e->mode;
            out.push_back(std::move(w));
            continue;
        }
        const git_index_entry *base = nullptr, *ours = nullptr, *their = nullptr;
        if (git_index_conflict_get(&base, &ours, &their, result, p.c_str()) != 0) {
            out.push_back(std::move(w));  // the merge removes the file
            continue;
        }
        // The base may be null here, when both branches added the file; the two sides are then
        // merged without one.
        if (ours != nullptr && their != nullptr) {
            git_merge_file_options options = GIT_MERGE_FILE_OPTIONS_INIT;
            options.our_label = "HEAD";
            options.their_label = theirs.c_str();
            git_merge_file_result merged{};
            if (git_merge_file_from_index(&merged, repo, base, ours, their, &options) == 0 &&
                merged.ptr != nullptr) {
                git_oid id;
                const int rc = git_blob_create_from_buffer(&id, repo, merged.ptr, merged.len);
                // A merged mode of 0 means that the sides disagree on it; ours is kept then.
                const std::uint32_t mode = merged.mode != 0 ? merged.mode : ours->mode;
                // The buffer is freed before the result of storing the blob is looked at, so the
                // early return does not leak it.
                git_merge_file_result_free(&merged);
                if (rc < 0) return std::unexpected(told(lib::last(rc)));
                w.written = lib::hex(id);
                w.mode = mode;
                out.push_back(std::move(w));
                continue;
            }
            git_merge_file_result_free(&merged);
        }
        // One side only (the other removed it), or sides that cannot be merged line by line: ours, else
        // theirs.
        const git_index_entry* side = ours != nullptr ? ours : their;
        if (side != nullptr && side->mode != GIT_FILEMODE_COMMIT) {
            w.written = lib::hex(side->id);
            w.mode = side->mode;
        }
        out.push_back(std::move(w));
    }
    return out;
}

// git's files of a merge in progress: the branch's commit before it, the commit merged, the mode and the
// message that names the conflicts.
std::optional<Problem> merge_state(git_repository* repo, const std::optional<std::string>& head,
                                   const git_oid& theirs, const std::string& message) {
    const std::string git = git_repository_path(repo);
    const auto put = [&](const char* name, const std::string& text) {
        std::ofstream out(git + name, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes what is still buffered, so the stream is asked for a failure only
        // afterwards; a full disk may show no sooner than here.
        out.close();
        return !out.fail();
    };
    // The files are written in this order and the first failure stops the rest. ORIG_HEAD is left
    // out for a branch without commits. Once MERGE_HEAD exists, libgit2 reports a merge in
    // progress, and `merged_into` refuses another one.
    if ((head && !put("ORIG_HEAD", *head + "\n")) || !put("MERGE_HEAD", lib::hex(theirs) + "\n") ||
        !put("MERGE_MODE", "no-ff") || !put("MERGE_MSG", message))
        return told(lib::last(-1));
    return std::nullopt;
}

// The index of a merge stopped at conflicts: at `paths`, the result's entries (with the written files' stat
// data) and its conflicts, and the names of its renamed sides.
std::optional<Problem> conflict_index(git_repository* repo, git_index* result, const std::vector<Path>& paths,
                                      std::span<const FileWrite> writes) {
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, repo); rc < 0) return told(lib::last(rc));
    const lib::Index index(raw);
    if (int rc = git_index_read(index.get(), 1); rc < 0) return told(lib::last(rc));
    std::vector<FileWrite> entered;
    // What the index held at the path goes first, both a settled entry and an old conflict, since
    // a path is either settled or in conflict. Those two results are ignored because having
    // nothing to remove is normal.
    for (const Path& path : paths) {
        const std::string& p = path.bytes();
        (void)git_index_conflict_remove(index.get(), p.c_str());
        (void)git_index_remove(index.get(), p.c_str(), 0);
        const git_index_entry *base = nullptr, *ours = nullptr, *their = nullptr;
        if (git_index_conflict_get(&base, &ours, &their, result, p.c_str()) == 0) {
            if (int rc = git_index_conflict_add(index.get(), base, ours, their); rc < 0)
                return told(lib::last(rc));
            // A conflicted path gets its sides' entries and no settled one, so it must not reach
            // `enter`.
            continue;
        }
        const auto w = std::ranges::find(writes, p, &FileWrite::path);
        if (w != writes.end()) entered.push_back(*w);
    }
    if (std::optional<Problem> p = file_writes::enter(repo, index.get(), entered)) return p;
    // The records of renames sit in the index apart from its entries, so they are carried over one
    // by one.
    for (std::size_t i = 0, n = git_index_name_entrycount(result); i < n; ++i) {
        const git_index_name_entry* e = git_index_name_get_byindex(result, i);
        if (int rc = git_index_name_add(index.get(), e->ancestor, e->ours, e->theirs); rc < 0)
            return told(lib::last(rc));
    }
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    return std::nullopt;
}

// The order of the steps is the rule to keep: checks, the merge in memory, checks against the work
// tree, the record, the files and index, the branch. The record comes before the first written
// file and names what each file held and will hold. The branch moves last, so until then it still
// names the commit the merge began from.
std::expected<MergeEnd, Problem> merged(const Path& vault, std::int64_t time,
                                        const std::optional<Pulled>& expected) {
    std::expected<Place, Problem> at = place(vault);
    if (!at) return std::unexpected(std::move(at.error()));
    git_repository* repo = at->repo.get();
    std::expected<std::string, Problem> into = merged_into(repo);
    if (!into) return std::unexpected(std::move(into.error()));
    const std::string& branch = *into;

    int rc = 0;
    const std::optional<std::string> head = resolved(repo, branch, &rc);
    // A branch that does not exist yet is a repository without commits and may be merged into; any
    // other failure to read it ends here.
    if (!head && rc != GIT_ENOTFOUND) return std::unexpected(told(lib::last(rc)));
    std::optional<std::string> upstream = upstream_of(repo, branch);
    // What the caller confirmed must still be true: the same branch, the same commit and the same
    // upstream. A branch with no upstream set passes only if `follow` says that it is to get one,
    // and the confirmed name is used from here on.
    if (expected) {
        const bool same_upstream = upstream ? *upstream == expected->upstream : expected->follow;
        if (expected->branch != branch || expected->head != head || !same_upstream)
            return std::unexpected(refused(kChanged));
        upstream = expected->upstream;
    } else if (!upstream) {
        return std::unexpected(refused(kNoUpstream));
    }
    const std::string short_up = shortened(*upstream);

    // Their commit: the one confirmed, or the upstream's now.
    const Problem not_fetched = message(ostrel_core::git::with(kNotFetched, short_up));
    git_annotated_commit* their_raw = nullptr;
    git_oid their_id;
    // The confirmed id is used, not what the upstream's reference holds now, so a fetch in between
    // cannot bring in commits the caller never saw. The plain lookup comes first so that an absent
    // commit is told as "nothing fetched" and not as a libgit2 error.
    if (expected) {
        git_commit* found = nullptr;
        if (git_oid_fromstr(&their_id, expected->upstream_id.c_str()) < 0 ||
            git_commit_lookup(&found, repo, &their_id) < 0)
            return std::unexpected(not_fetched);
        git_commit_free(found);
        if (int e = git_annotated_commit_lookup(&their_raw, repo, &their_id); e < 0)
            return std::unexpected(told(lib::last(e)));
    } else {
        git_reference* ref_raw = nullptr;
        if (git_reference_lookup(&ref_raw, repo, upstream->c_str()) < 0) return std::unexpected(not_fetched);
        const lib::Reference ref(ref_raw);
        git_object* peeled = nullptr;
        if (int e = git_reference_peel(&peeled, ref.get(), GIT_OBJECT_COMMIT); e < 0)
            return std::unexpected(told(lib::last(e)));
        their_id = *git_object_id(peeled);
        git_object_free(peeled);
        if (int e = git_annotated_commit_from_ref(&their_raw, repo, ref.get()); e < 0)
            return std::unexpected(told(lib::last(e)));
    }
    const lib::AnnotatedCommit theirs(their_raw);
    git_commit* their_commit_raw = nullptr;
    if (int e = git_commit_lookup(&their_commit_raw, repo, &their_id); e < 0)
        return std::unexpected(told(lib::last(e)));
    const lib::Commit their_commit(their_commit_raw);

    if (std::optional<Problem> locked = unlocked(repo)) return std::unexpected(std::move(*locked));
    git_merge_analysis_t analysis{};
    git_merge_preference_t preference{};
    const git_annotated_commit* heads[] = {theirs.get()};
    if (int e = git_merge_analysis(&analysis, &preference, repo, heads, 1); e < 0)
        return std::unexpected(told(lib::last(e)));
    // Answered before the vault is checked for changes, so having nothing to merge is not refused
    // because of uncommitted work.
    if ((analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) != 0) return UpToDate{};

    git_index* index_raw = nullptr;
    if (int e = git_repository_index(&index_raw, repo); e < 0) return std::unexpected(told(lib::last(e)));
    const lib::Index index(index_raw);
    if (std::optional<Problem> dirty = without_changes(repo, index.get(), at->work, at->inside))
        return std::unexpected(std::move(*dirty));

    // For a branch without commits `ours` and `our_tree` stay null; the later comparisons take a
    // null tree as an empty one, so all of their files count as new.
    lib::Commit ours;
    lib::Tree our_tree;
    lib::Index result;
    if (head) {
        git_oid our_id;
        git_oid_fromstr(&our_id, head->c_str());
        git_commit* c = nullptr;
        if (int e = git_commit_lookup(&c, repo, &our_id); e < 0) return std::unexpected(told(lib::last(e)));
        ours.reset(c);
        git_tree* t = nullptr;
        if (int e = git_commit_tree(&t, ours.get()); e < 0) return std::unexpected(told(lib::last(e)));
        our_tree.reset(t);
        git_oid base;
        // Asked separately because libgit2 would merge unrelated histories as well, treating the
        // files of both as added.
        if (int e = git_merge_base(&base, repo, &our_id, &their_id); e == GIT_ENOTFOUND) {
            return std::unexpected(refused(kNoHistory));
        } else if (e < 0) {
            return std::unexpected(told(lib::last(e)));
        }
        // The merge happens in memory: neither the work tree nor the repository's own index is
        // touched, and conflicts are entries of `result`, not a failure.
        git_index* m = nullptr;
        if (int e = git_merge_commits(&m, repo, ours.get(), their_commit.get(), nullptr); e < 0)
            return std::unexpected(told(lib::last(e)));
        result.reset(m);
    } else {
        // With no commit of our own the result is simply their tree, read into a fresh index.
        git_index* m = nullptr;
        if (int e = git_index_new(&m); e < 0) return std::unexpected(told(lib::last(e)));
        result.reset(m);
        git_tree* t = nullptr;
        if (int e = git_commit_tree(&t, their_commit.get()); e < 0)
            return std::unexpected(told(lib::last(e)));
        const lib::Tree their_tree(t);
        if (int e = git_index_read_tree(result.get(), their_tree.get()); e < 0)
            return std::unexpected(told(lib::last(e)));
    }
    std::expected<std::vector<Path>, lib::Error> paths = written(repo, our_tree.get(), result.get());
    if (!paths) return std::unexpected(told(paths.error()));

    {
        // The attributes of the result: a second handle given the merge index, read from the index only.
        std::expected<lib::Repository, lib::Error> second = open_found(git_repository_path(repo));
        if (!second) return std::unexpected(told(second.error()));
        if (int e = git_repository_set_index(second->get(), result.get()); e < 0)
            return std::unexpected(told(lib::last(e)));
        // Paths the merge removes are in none of the four stages and are left out, since no
        // content will be written for them. Stage 0 is a settled file; 1, 2 and 3 are the base,
        // our side and theirs.
        std::vector<Path> held_there;
        for (const Path& p : *paths) {
            for (int stage = 0; stage <= 3; ++stage) {
                if (git_index_get_bypath(result.get(), p.bytes().c_str(), stage) != nullptr) {
                    held_there.push_back(p);
                    break;
                }
            }
        }
        if (std::optional<Problem> unfit =
                fit(second->get(), at->work, at->inside, held_there, GIT_ATTR_CHECK_INDEX_ONLY, kFiltered))
            return std::unexpected(std::move(*unfit));
    }
    if (std::optional<Problem> busy = free(repo, at->work, our_tree.get(), index.get(), *paths))
        return std::unexpected(std::move(*busy));
    // The work above takes time, so the branch is compared again just before anything is written.
    // `published` gets the same `head` later, for a move made while the files are written.
    std::expected<bool, Problem> same = unmoved(repo, branch, head);
    if (!same) return std::unexpected(std::move(same.error()));
    if (!*same) return std::unexpected(refused(kChanged));

    const bool forward_allowed = (preference & GIT_MERGE_PREFERENCE_NO_FASTFORWARD) == 0;
    // A branch without commits is moved on even when merge.ff forbids it, for a merge commit would
    // have no first parent. Otherwise our commit must be an ancestor of theirs and the setting
    // must allow it.
    if (!head || ((analysis & GIT_MERGE_ANALYSIS_FASTFORWARD) != 0 && forward_allowed)) {
        const std::string log = "merge " + short_up + ": Fast-forward";
        WorkUpdate update{branch, head, lib::hex(their_id), WorkUpdate::Kind::Forward, log};
        std::expected<std::vector<FileWrite>, Problem> writes =
            file_writes::to_commit(repo, their_commit.get(), *paths);
        if (!writes) return std::unexpected(std::move(writes.error()));
        // Copied, since the record takes its own list with the move below while `brought` still
        // needs this one.
        update.files = *writes;
        const Marking marking(repo, std::move(update));
        if (marking.problem) return std::unexpected(std::move(*marking.problem));
        // In this case the same list serves twice: each file written is also entered into the
        // index.
        if (std::optional<Problem> p = brought(repo, *writes, *writes)) return std::unexpected(std::move(*p));
        hooks::reach(hooks::At::AfterCheckOut);
        std::expected<bool, Problem> moved = published(repo, branch, head, their_id, log);
        if (!moved) return std::unexpected(std::move(moved.error()));
        // The branch no longer held `head`, so the files just written belong to no commit it has
        // and are set back to what HEAD holds now.
        if (!*moved) return std::unexpected(put_back(repo, *paths));
        return Updated{short_id(repo, lib::hex(their_id)),
                       head ? std::optional(short_id(repo, *head)) : std::nullopt};
    }
    // Reached only once moving the branch on is ruled out, so the setting now leaves nothing that
    // may be done.
    if ((preference & GIT_MERGE_PREFERENCE_FASTFORWARD_ONLY) != 0)
        return std::unexpected(refused(kOnlyForward));
    const std::string text = "Merge remote-tracking branch '" + short_up + "'\n";

    if (git_index_has_conflicts(result.get())) {
        // Written as git's own merge writes it, but each file whole and noted first, and the index through
        // the step's own lock.
        std::expected<std::vector<FileWrite>, Problem> writes =
            conflict_writes(repo, result.get(), *paths, short_up);
        if (!writes) return std::unexpected(std::move(writes.error()));
        // The log text is empty because no branch is moved here; the commit that concludes the
        // merge will do that.
        WorkUpdate update{branch, head, lib::hex(their_id), WorkUpdate::Kind::Conflicts, {}};
        update.files = *writes;
        const Marking marking(repo, std::move(update));
        if (marking.problem) return std::unexpected(std::move(*marking.problem));
        const std::vector<Path> conflicted = conflicts(result.get());
        // For one conflict the text ends in a blank line, "# Conflicts:" and a line such as "#", a
        // tab and "notes/a.md". Git takes lines that begin with "#" as comments by default.
        std::string msg = text + "\n# Conflicts:\n";
        for (const Path& p : conflicted) msg += "#\t" + ostrel_core::paths::rel_str(p) + "\n";
        // Written before the files, so that a failure while they are written leaves a repository
        // that already counts as merging, not one with unexplained changes.
        if (std::optional<Problem> p = merge_state(repo, head, their_id, msg))
            return std::unexpected(std::move(*p));
        // No entries are handed over, because a conflicted file must not be entered as settled;
        // `conflict_index` sorts the paths next.
        if (std::optional<Problem> p = brought(repo, *writes, {})) return std::unexpected(std::move(*p));
        if (std::optional<Problem> p = conflict_index(repo, result.get(), *paths, *writes))
            return std::unexpected(std::move(*p));
        return Stopped{conflicted.size()};
    }

    std::expected<lib::Signature, Problem> signature = author(repo, time);
    if (!signature) return std::unexpected(std::move(signature.error()));
    git_oid tree_id;
    // An index with conflicts cannot be written as a tree, which is why that case has returned
    // above. The tree goes into `repo`, as an index in memory belongs to no repository.
    if (int e = git_index_write_tree_to(&tree_id, result.get(), repo); e < 0)
        return std::unexpected(told(lib::last(e)));
    git_tree* tree_raw = nullptr;
    if (int e = git_tree_lookup(&tree_raw, repo, &tree_id); e < 0) return std::unexpected(told(lib::last(e)));
    const lib::Tree tree(tree_raw);
    // The order is part of the history: our commit is the first parent, theirs the second. `ours`
    // is set here, since the case without a commit was handled as a move of the branch.
    const git_commit* parents[] = {ours.get(), their_commit.get()};
    git_oid made;
    // No reference is named, so the commit is stored without moving the branch. If a later step
    // fails, it stays behind as an object nothing points to.
    if (int e = git_commit_create(&made, repo, nullptr, signature->get(), signature->get(), nullptr,
                                  text.c_str(), tree.get(), 2, parents);
        e < 0)
        return std::unexpected(told(lib::last(e)));
    git_object* made_raw = nullptr;
    if (int e = git_object_lookup(&made_raw, repo, &made, GIT_OBJECT_COMMIT); e < 0)
        return std::unexpected(told(lib::last(e)));
    const lib::Object made_commit(made_raw);
    const std::string log = "merge " + short_up + ": Merge made by the 'ort' strategy.";
    WorkUpdate update{branch, head, lib::hex(made), WorkUpdate::Kind::Forward, log};
    std::expected<std::vector<FileWrite>, Problem> writes =
        file_writes::to_commit(repo, reinterpret_cast<const git_commit*>(made_commit.get()), *paths);
    if (!writes) return std::unexpected(std::move(writes.error()));
    update.files = *writes;
    const Marking marking(repo, std::move(update));
    if (marking.problem) return std::unexpected(std::move(*marking.problem));
    if (std::optional<Problem> p = brought(repo, *writes, *writes)) return std::unexpected(std::move(*p));
    hooks::reach(hooks::At::AfterCheckOut);
    std::expected<bool, Problem> moved = published(repo, branch, head, made, log);
    if (!moved) return std::unexpected(std::move(moved.error()));
    // As with the branch moved on, the files go back to HEAD's state; the merge commit made above
    // is not used.
    if (!*moved) return std::unexpected(put_back(repo, *paths));
    return Merged{lib::hex(made), short_id(repo, lib::hex(made))};
}

}  // namespace merge_cpp

// Gives the full name, such as "refs/heads/main", of the branch that HEAD names, even when it has
// no commit yet. The state is asked first because a rebase detaches HEAD: asked the other way
// round, the user would be told to check out a branch in the middle of it.
std::expected<std::string, Problem> merged_into(git_repository* repo) {
    const int state = git_repository_state(repo);
    if (state == GIT_REPOSITORY_STATE_MERGE) return std::unexpected(refused(merge_cpp::kMerging));
    if (state != GIT_REPOSITORY_STATE_NONE) return std::unexpected(refused(merge_cpp::kOtherOperation));
    git_reference* raw = nullptr;
    if (int rc = git_reference_lookup(&raw, repo, "HEAD"); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Reference head(raw);
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC)
        return std::unexpected(refused(merge_cpp::kDetached));
    const std::string target = git_reference_symbolic_target(head.get());
    if (!ostrel_core::text::is_valid_utf8(target)) return std::unexpected(refused(merge_cpp::kDetached));
    return target;
}

// Collects what `merge` takes as its expectation, without changing anything. Whatever stands in
// the way, from a failed lookup to an upstream never fetched, gives none without a reason. The
// branch's own commit may be missing, for a branch without commits.
std::optional<Pulled> merging(const Path& vault) {
    std::expected<Place, Problem> at = place(vault);
    if (!at) return std::nullopt;
    git_repository* repo = at->repo.get();
    std::expected<std::string, Problem> branch = merged_into(repo);
    if (!branch) return std::nullopt;
    std::optional<std::string> upstream = merge_cpp::upstream_of(repo, *branch);
    if (!upstream) return std::nullopt;
    std::optional<std::string> id = merge_cpp::resolved(repo, *upstream);
    if (!id) return std::nullopt;
    return Pulled{*branch, *upstream, *id, merge_cpp::resolved(repo, *branch), false, true};
}

std::expected<MergeEnd, Problem> merge(const Path& vault, std::int64_t time,
                                       const std::optional<Pulled>& expected) {
    std::expected<MergeEnd, Problem> out = merge_cpp::merged(vault, time, expected);
    // A pull's first merge of a branch new on the remote: the branch follows its namesake on "origin" from
    // now on. Whether that worked is not reported; the merge's outcome stands.
    if (out && expected && expected->follow) {
        // The vault is opened again, since `merged` closed its handle when it returned. This runs
        // for each outcome that is no problem, a stop at conflicts and "up to date" included.
        if (std::expected<Place, Problem> at = place(vault))
            (void)follow(at->repo.get(), expected->branch, "origin", expected->branch);
    }
    return out;
}

std::optional<Problem> without_changes(git_repository* repo, git_index* index, const Path& work,
                                       const Path& inside) {
    // Conflicts are looked for first, as they need other advice than plain changes; only the first
    // one is named.
    if (const std::vector<Path> conflicted = conflicts(index); !conflicted.empty())
        return merge_cpp::message(
            ostrel_core::git::with(merge_cpp::kUnsettled, ostrel_core::paths::rel_str(conflicted.front())));
    // A vault folder that is missing or is no folder falls through to the refusal: its files are
    // gone from the disk, which is a change in itself.
    struct stat st;
    if (::stat((work / inside).bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::expected<ostrel_core::git::Changes, lib::Error> now = changes(repo, work, inside);
        if (!now) return told(now.error());
        if (now->entries.empty()) return std::nullopt;
    }
    return refused(merge_cpp::kNotClean);
}

std::expected<std::vector<Path>, lib::Error> written(git_repository* repo, git_tree* tree,
                                                     git_index* merged) {
    git_diff* raw = nullptr;
    if (int rc = git_diff_tree_to_index(&raw, repo, tree, merged, nullptr); rc < 0)
        return std::unexpected(lib::last(rc));
    const lib::Diff diff(raw);
    std::vector<Path> out;
    const std::size_t n = git_diff_num_deltas(diff.get());
    for (std::size_t i = 0; i < n; ++i) {
        // Both names are taken, so a path is in the list whether the merge adds, changes or
        // removes it. They are mostly the same, and the duplicates go at the end.
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        merge_cpp::add_path(out, d->old_file.path);
        merge_cpp::add_path(out, d->new_file.path);
    }
    const std::size_t entries = git_index_entrycount(merged);
    for (std::size_t i = 0; i < entries; ++i) {
        const git_index_entry* e = git_index_get_byindex(merged, i);
        // A conflicted path is known by the stage bits in its entry's flags. It can come up three
        // times, once for each side, and is reduced to one below.
        if (e != nullptr && (e->flags & GIT_INDEX_ENTRY_STAGEMASK) != 0) merge_cpp::add_path(out, e->path);
    }
    merge_cpp::sort_unique(out);
    return out;
}

// Works the merge out again in memory, with `commit` as our side and the id in `head` as theirs,
// to learn which paths it writes and which are in conflict. The repository's index and files are
// not consulted, so later edits do not alter the answer.
std::expected<OfMerge, lib::Error> of_merge(git_repository* repo, const git_commit* commit,
                                            const std::string& head) {
    git_oid id;
    if (int rc = git_oid_fromstr(&id, head.c_str()); rc < 0) return std::unexpected(lib::last(rc));
    git_commit* theirs_raw = nullptr;
    if (int rc = git_commit_lookup(&theirs_raw, repo, &id); rc < 0) return std::unexpected(lib::last(rc));
    const lib::Commit theirs(theirs_raw);
    git_index* index_raw = nullptr;
    if (int rc = git_merge_commits(&index_raw, repo, commit, theirs.get(), nullptr); rc < 0)
        return std::unexpected(lib::last(rc));
    const lib::Index index(index_raw);
    git_tree* tree_raw = nullptr;
    if (int rc = git_commit_tree(&tree_raw, commit); rc < 0) return std::unexpected(lib::last(rc));
    const lib::Tree tree(tree_raw);
    std::expected<std::vector<Path>, lib::Error> paths = written(repo, tree.get(), index.get());
    if (!paths) return std::unexpected(std::move(paths.error()));
    return OfMerge{std::move(*paths), conflicts(index.get())};
}

// Looks for what the merge would overwrite, in three places: staged changes, changes in the work
// tree, and files git does not track. `written` must be sorted, as `touching` relies on it. Staged
// changes are answered on their own, since the user has to deal with them differently.
std::optional<Problem> free(git_repository* repo, const Path& work, git_tree* tree, git_index* index,
                            const std::vector<Path>& written) {
    std::vector<std::string> names;
    {
        git_diff* raw = nullptr;
        if (int rc = git_diff_tree_to_index(&raw, repo, tree, index, nullptr); rc < 0)
            return told(lib::last(rc));
        const lib::Diff staged(raw);
        merge_cpp::touching(staged.get(), written, names);
    }
    if (!names.empty()) return merge_cpp::message(ostrel_core::git::with(merge_cpp::kStaged, some(names)));
    // An empty list of paths would not limit the next comparison at all: libgit2 would then go
    // through the whole work tree.
    if (written.empty()) return std::nullopt;
    std::vector<std::string> specs_text;
    for (const Path& p : written) specs_text.push_back(p.bytes());
    // These pointers lead into the strings of `specs_text`, so they are taken once that list is
    // complete; a string added later could move the others and leave them dangling.
    std::vector<char*> specs;
    for (std::string& s : specs_text) specs.push_back(s.data());
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    // The paths are names, not patterns: without this flag a file called "a[1].md" would be read
    // as one that matches "a1.md".
    opts.flags = GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {specs.data(), specs.size()};
    git_diff* raw = nullptr;
    if (int rc = git_diff_index_to_workdir(&raw, repo, index, &opts); rc < 0) return told(lib::last(rc));
    const lib::Diff unstaged(raw);
    merge_cpp::touching(unstaged.get(), written, names);
    for (const Path& p : written) {
        // A path our commit has was covered by the comparison above. One that is new to us may
        // exist on disk as an untracked file, which that comparison does not report, so it is
        // looked up directly.
        if (tree != nullptr) {
            git_tree_entry* e = nullptr;
            if (git_tree_entry_bypath(&e, tree, p.bytes().c_str()) == 0) {
                git_tree_entry_free(e);
                continue;
            }
        }
        bool in_way = merge_cpp::exists_unfollowed(work / p);
        // A file can also be in the way higher up: to write "a/b/c.md", both "a/b" and "a" must be
        // folders or not exist. The climb ends at the first hit or at the root. A symbolic link
        // counts as in the way even if it leads to a folder, since writing through it would land
        // elsewhere.
        for (Path up = p; !in_way && up.has_parent();) {
            up = up.parent();
            if (up.empty()) break;
            struct stat st;
            in_way = ::lstat((work / up).bytes().c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        }
        if (in_way) names.push_back(ostrel_core::paths::rel_str(p));
    }
    // A path may have been named by the comparison and again by the loop; the message should hold
    // it once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.empty()) return std::nullopt;
    return in_the_way(names);
}

}  // namespace ostrel_git::repo
