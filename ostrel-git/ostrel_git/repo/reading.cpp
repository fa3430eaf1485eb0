/*
 * Turns a vault folder into one snapshot of its git state: it finds and opens the repository
 * around the folder, settles an interrupted update, then gathers the facts about branch, upstream,
 * merge, changes, attributes and conflicts. The list of changed files comes straight from
 * libgit2's status while nothing is staged, and otherwise from a second diff limited to the paths
 * that status named. Paths start out relative to the work tree and end up relative to the vault.
 * An error while the facts are gathered replaces the state, yet the folders to watch and HEAD's
 * commit are still read afterwards.
 */
#include "ostrel_git/repo/reading.hpp"

#include <memory>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/address.hpp"
#include "ostrel_git/repo/facts.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/remote.hpp"

namespace ostrel_git::repo {

namespace reading_cpp {

using ostrel_core::git::Changes;
using Entry = Changes::Entry;

constexpr std::uint8_t kAdded = 0, kModified = 1, kDeleted = 2, kRenamed = 3, kConflict = 4;

// Lets the caller skip the look at the disk for plain names: a name with a byte of 0x80 or above
// can be spelled in more than one Unicode form, so git's spelling and the disk's may differ.
bool ascii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Frees the list on every way out, early error returns included; libgit2 accepts null here, so a
// list that was not made is fine.
struct StatusList {
    git_status_list* list = nullptr;
    ~StatusList() { git_status_list_free(list); }
};
struct DiffList {
    git_diff* diff = nullptr;
    ~DiffList() { git_diff_free(diff); }
};

// A config that cannot be read, or one without the key, counts as case-sensitive.
bool ignore_case(git_repository* repo) {
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) < 0) return false;
    lib::Config config(raw);
    int on = 0;
    return git_config_get_bool(&on, config.get(), "core.ignorecase") == 0 && on != 0;
}

// The net change from HEAD's tree to the work tree over the paths the status named.
std::optional<lib::Error> net_changes(git_repository* repo, git_status_list* status,
                                      std::vector<std::pair<std::string, std::uint8_t>>& out) {
    // Both sides of both deltas are collected, so a rename contributes its old and its new name;
    // the diff below needs the two to pair them again.
    std::vector<std::string> paths;
    const std::size_t n = git_status_list_entrycount(status);
    for (std::size_t i = 0; i < n; ++i) {
        const git_status_entry* e = git_status_byindex(status, i);
        for (const git_diff_delta* d : {e->head_to_index, e->index_to_workdir}) {
            if (d == nullptr) continue;
            if (d->old_file.path != nullptr) paths.emplace_back(d->old_file.path);
            if (d->new_file.path != nullptr) paths.emplace_back(d->new_file.path);
        }
    }
    std::vector<char*> specs;
    // The pointers lead into the strings of `paths`, so they are taken only once that vector has
    // stopped growing, and it must stay unchanged until the diff is made.
    for (std::string& p : paths) specs.push_back(p.data());
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    // The pathspec holds real file names, so matching is switched off: a file named "a[1].md" must
    // not be read as a pattern.
    opts.flags = GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_INCLUDE_TYPECHANGE |
                 GIT_DIFF_IGNORE_SUBMODULES | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = {specs.data(), specs.size()};
    git_object* tree_raw = nullptr;
    git_tree* tree = nullptr;
    lib::Object tree_object;
    // Before the first commit there is no such tree; `tree` then stays null, which libgit2 takes
    // as an empty tree, so the files show as added.
    if (git_revparse_single(&tree_raw, repo, "HEAD^{tree}") == 0) {
        tree_object.reset(tree_raw);
        tree = reinterpret_cast<git_tree*>(tree_raw);
    }
    DiffList diff;
    if (int rc = git_diff_tree_to_workdir(&diff.diff, repo, tree, &opts); rc < 0) return lib::last(rc);
    git_diff_find_options find = GIT_DIFF_FIND_OPTIONS_INIT;
    // A file moved by hand is untracked under its new name. Without the second flag it would not
    // be paired with the deleted one and would be listed as a deletion and an addition.
    find.flags = GIT_DIFF_FIND_RENAMES | GIT_DIFF_FIND_FOR_UNTRACKED;
    if (int rc = git_diff_find_similar(diff.diff, &find); rc < 0) return lib::last(rc);
    const std::size_t deltas = git_diff_num_deltas(diff.diff);
    for (std::size_t i = 0; i < deltas; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.diff, i);
        switch (d->status) {
            case GIT_DELTA_ADDED:
            case GIT_DELTA_UNTRACKED:
                out.emplace_back(d->new_file.path, kAdded);
                break;
            case GIT_DELTA_DELETED:
                out.emplace_back(d->old_file.path, kDeleted);
                break;
            case GIT_DELTA_MODIFIED:
            case GIT_DELTA_TYPECHANGE:
                out.emplace_back(d->new_file.path, kModified);
                break;
            case GIT_DELTA_RENAMED:
                out.emplace_back(d->new_file.path, kRenamed);
                break;
            default:
                break;
        }
    }
    // A file staged as new stays added even where the work tree's rules ignore it.
    for (std::size_t i = 0; i < n; ++i) {
        const git_status_entry* e = git_status_byindex(status, i);
        // A file staged as new and then deleted from the work tree is no change against HEAD, and
        // one renamed since is no longer at the staged path, so both are passed over.
        if ((e->status & GIT_STATUS_INDEX_NEW) != 0 &&
            (e->status & (GIT_STATUS_WT_DELETED | GIT_STATUS_WT_RENAMED)) == 0 && e->head_to_index != nullptr)
            out.emplace_back(e->head_to_index->new_file.path, kAdded);
    }
    return std::nullopt;
}

}  // namespace reading_cpp

std::expected<ostrel_core::git::Changes, lib::Error> changes(git_repository* repo, const Path& work,
                                                             const Path& inside) {
    using namespace reading_cpp;
    git_status_options opts = GIT_STATUS_OPTIONS_INIT;
    opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                 GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR |
                 GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
    std::string prefix;
    // The status is narrowed to the vault's folder only where that folder is below the work tree's
    // root and its name is valid UTF-8. Otherwise the whole work tree is read, and the filter at
    // the end of this method alone drops what lies outside.
    bool literal = !inside.empty();
    for (std::string_view c : inside.components()) {
        literal = literal && ostrel_core::text::is_valid_utf8(c);
        if (!prefix.empty()) prefix += '/';
        prefix += c;
    }
    // `spec` points into `prefix`, so it is taken after the last append, which could have moved
    // the text.
    char* spec = prefix.data();
    if (literal) opts.pathspec = {&spec, 1};
    StatusList status;
    if (int rc = git_status_list_new(&status.list, repo, &opts); rc < 0)
        return std::unexpected(lib::last(rc));

    std::vector<std::pair<std::string, std::uint8_t>> listed;
    const std::size_t n = git_status_list_entrycount(status.list);
    bool staged = false;
    for (std::size_t i = 0; i < n; ++i) {
        const git_status_entry* e = git_status_byindex(status.list, i);
        // Conflicts are gathered in this first pass, before the other kinds, whichever of the two
        // ways below lists the rest.
        if ((e->status & GIT_STATUS_CONFLICTED) != 0) {
            const git_diff_delta* d = e->index_to_workdir != nullptr ? e->index_to_workdir : e->head_to_index;
            if (d != nullptr && d->new_file.path != nullptr) listed.emplace_back(d->new_file.path, kConflict);
        }
        staged = staged ||
                 (e->status & (GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
                               GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE)) != 0;
    }
    // With nothing staged the index equals HEAD, so the step from index to work tree is already
    // the whole change and the second diff is saved.
    if (!staged) {
        for (std::size_t i = 0; i < n; ++i) {
            const git_status_entry* e = git_status_byindex(status.list, i);
            const git_diff_delta* d = e->index_to_workdir;
            if (d == nullptr) continue;
            // The first flag that fits decides, so a file both renamed and modified is listed
            // once, as renamed. A deleted file has its name on the old side of the delta.
            if ((e->status & GIT_STATUS_WT_DELETED) != 0) {
                listed.emplace_back(d->old_file.path, kDeleted);
            } else if ((e->status & GIT_STATUS_WT_NEW) != 0) {
                listed.emplace_back(d->new_file.path, kAdded);
            } else if ((e->status & GIT_STATUS_WT_RENAMED) != 0) {
                listed.emplace_back(d->new_file.path, kRenamed);
            } else if ((e->status & (GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_TYPECHANGE)) != 0) {
                listed.emplace_back(d->new_file.path, kModified);
            }
        }
    } else if (std::optional<lib::Error> failed = net_changes(repo, status.list, listed)) {
        return std::unexpected(std::move(*failed));
    }

    const bool fold = ignore_case(repo);
    std::vector<Entry> entries;
    for (auto& [path, kind] : listed) {
        const Path repo_path = git_path(path);
        if (left_alone(work, repo_path)) continue;
        // Git's spelling is used as it stands only for an ASCII path in a case-sensitive
        // repository; any other goes through `held` with the work tree at hand.
        const Path on_disk = !fold && ascii(path) ? repo_path : held(work, repo_path, fold);
        // With the vault at "notes", "notes/a.md" becomes "a.md", while "src/x.c" has no path
        // below it and is dropped.
        std::optional<Path> file = below(on_disk, inside);
        if (!file || file->empty()) continue;
        entries.push_back({std::move(*file), kind});
    }
    return Changes::of(std::move(entries));
}

Read state(const Path& vault) {
    using namespace reading_cpp;
    using ostrel_core::git::Problem;
    using ostrel_core::git::State;
    lib::init();
    Read out;
    lib::Buf found;
    // The search goes up through the parent folders, across file systems too. Finding nothing is
    // no failure: the state keeps its default, NoRepo.
    if (int rc = git_repository_discover(&found.buf, vault.bytes().c_str(), 1, nullptr); rc < 0) {
        if (rc != GIT_ENOTFOUND) out.state = State{State::Failed{told(lib::last(rc))}};
        return out;
    }
    std::expected<lib::Repository, lib::Error> opened = open_found(found.buf.ptr);
    if (!opened) {
        out.state = State{State::Failed{told(opened.error())}};
        return out;
    }
    lib::Repository repo = std::move(*opened);
    // Before the changes are looked at: a half-written update would show as the user's own changes.
    if (git_repository_is_bare(repo.get()) == 0) out.settled = settle_update(repo.get());
    const std::optional<Path> folder = ostrel_core::vaults::real(vault);
    const char* workdir = git_repository_workdir(repo.get());
    const std::optional<Path> work =
        workdir != nullptr ? ostrel_core::vaults::real(Path(workdir)) : std::nullopt;
    // Empty when the vault is the work tree's root; unset for a bare repository, an unresolvable
    // folder, or a vault outside the work tree. Both sides are resolved first, so that a symbolic
    // link does not hide that one holds the other.
    const std::optional<Path> inside = work && folder ? below(*folder, *work) : std::nullopt;

    // Failures from here on are marked as ones that may pass; those of finding and opening the
    // repository above are not.
    auto failed = [&](const lib::Error& e) {
        out.state = State{State::Failed{Problem{Problem::Message{e.message}}}};
        out.transient = true;
    };
    // Run at once as a lambda so that a return leaves only this part: the watched folders and
    // HEAD's id below are read whatever happens here.
    [&] {
        if (!inside) return;  // NoRepo
        // HEAD is looked up without being resolved, so a branch with no commit yet still gives its
        // name.
        git_reference* head_raw = nullptr;
        if (int rc = git_reference_lookup(&head_raw, repo.get(), "HEAD"); rc < 0)
            return failed(lib::last(rc));
        lib::Reference head(head_raw);
        ostrel_core::git::Repo r;
        r.work = *work;
        r.inside = *inside;
        const bool symbolic = git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC;
        // "refs/heads/main" gives "main"; a detached HEAD has no symbolic target and leaves the
        // branch as it was.
        const std::string_view target = symbolic ? git_reference_symbolic_target(head.get()) : "";
        if (target.size() >= 11 && target.starts_with("refs/heads/"))
            r.branch = ostrel_core::text::lossy(target.substr(11));
        if (symbolic && ostrel_core::text::is_valid_utf8(target)) {
            const std::optional<std::string> up = upstream_name(repo.get(), target);
            git_oid local, remote;
            // Both references must lead to a commit to be counted against each other. If either is
            // missing, as after a first local commit that was not pushed, the upstream stays unset
            // and the reading goes on.
            if (up && ostrel_core::text::is_valid_utf8(*up) &&
                git_reference_name_to_id(&local, repo.get(), std::string(target).c_str()) == 0 &&
                git_reference_name_to_id(&remote, repo.get(), up->c_str()) == 0) {
                std::size_t ahead = 0, behind = 0;
                if (git_graph_ahead_behind(&ahead, &behind, repo.get(), &local, &remote) == 0) {
                    std::string name = *up;
                    // "refs/remotes/origin/main" becomes "origin/main"; an upstream elsewhere
                    // keeps its full name.
                    if (name.starts_with("refs/remotes/")) name.erase(0, 13);
                    r.upstream = ostrel_core::git::Upstream{std::move(name), ahead, behind};
                }
            }
        }
        r.merging = git_repository_state(repo.get()) == GIT_REPOSITORY_STATE_MERGE;
        if (const std::optional<std::string> address = spoken_to(repo.get(), head.get())) {
            r.remote = shown(*address);
            r.host = site(*address);
        }
        auto read = changes(repo.get(), r.work, r.inside);
        if (!read) return failed(read.error());
        r.changes = std::move(*read);
        git_index* index_raw = nullptr;
        if (int rc = git_repository_index(&index_raw, repo.get()); rc < 0) return failed(lib::last(rc));
        lib::Index index(index_raw);
        // The root's and the vault's files are listed even when untracked; tracked ones from the
        // other folders are added from the index. The git folder's path ends in a slash, so the
        // last name is simply appended.
        std::vector<Path> attributes = {
            r.work / ".gitattributes", r.work / r.inside / ".gitattributes",
            Path(std::string(git_repository_path(repo.get())) + "info/attributes")};
        const std::size_t count = git_index_entrycount(index.get());
        for (std::size_t i = 0; i < count; ++i) {
            const git_index_entry* e = git_index_get_byindex(index.get(), i);
            if (e != nullptr && git_path(e->path).file_name() == ".gitattributes")
                attributes.push_back(r.work / git_path(e->path));
        }
        // The assignment is meant: the first file that uses LFS sets the flag and ends the search.
        for (const Path& a : attributes) {
            if ((r.lfs = uses_lfs(a))) break;
        }
        // These are conflicts the list of changes leaves out, as that list stops at the vault's
        // edge.
        for (const Path& p : conflicts(index.get())) {
            if (!held(r.work, p).starts_with(r.inside)) r.outside.push_back(ostrel_core::paths::rel_str(p));
        }
        if (r.merging) {
            if (auto m = merge_of_now(repo.get(), index.get(), r.work, r.inside,
                                      r.upstream ? std::optional(r.upstream->name) : std::nullopt)) {
                r.merge_head = m->head;
                r.merged_in = m->name;
                r.agent_hidden = std::move(m->yours);
            }
        }
        git_oid oid;
        if (git_reference_name_to_id(&oid, repo.get(), "HEAD") == 0) r.head = lib::hex(oid);
        out.state = State{std::move(r)};
    }();

    if (folder) {
        std::vector<Path> kept;
        // The common folder comes first on purpose. In a linked work tree the second is usually
        // inside it, as "/r/.git/worktrees/w" is in "/r/.git", and is then dropped as already
        // covered.
        for (const char* dir : {git_repository_commondir(repo.get()), git_repository_path(repo.get())}) {
            if (dir == nullptr) continue;
            const std::optional<Path> real = ostrel_core::vaults::real(Path(dir));
            if (!real || real->starts_with(*folder)) continue;
            if (!kept.empty() && real->starts_with(kept.back())) continue;
            kept.push_back(*real);
        }
        out.watch = std::move(kept);
    }
    git_oid oid;
    // Read apart from the state's own copy, so that it is there even when the state is Failed or
    // NoRepo; without a commit it stays unset.
    if (git_reference_name_to_id(&oid, repo.get(), "HEAD") == 0) out.head = lib::hex(oid);
    return out;
}

}  // namespace ostrel_git::repo
