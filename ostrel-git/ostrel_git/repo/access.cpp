/*
 * Leads from a vault's folder to its open repository and reads from it what an operation must know
 * before it starts. `located` discovers and opens the repository and works out where the vault
 * lies in its work tree; `place` turns its failures into Problems, and `standing` and `stands`
 * build on that. The lock checks look for git's lock files on disk and word a refusal by what is
 * locked, asking `linked_record_of` first whether a step of the app noted the lock. Paths in those
 * refusals are shortened to the work tree where they lie inside it.
 */
#include "ostrel_git/repo/access.hpp"

#include <sys/stat.h>

#include <fstream>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo {

namespace access_cpp {

constexpr std::string_view kNotRepo = "This vault is not a git repository.";
// Used when libgit2 reports a lock without naming the file, so there is nothing to point the user
// to.
constexpr std::string_view kLocked =
    "Another git program is working on this repository (its index is locked). Try again when it is done.";
// In the sentences with "{}", `with` puts a path in its place: the lock's in most, the record's in
// `kLinkedRecord`.
constexpr std::string_view kLockLeft =
    "The file “{}” is there: git's index is locked by another program, which may still be running or may "
    "have ended without removing it. Once no git program runs, delete that file.";
constexpr std::string_view kSettingsLockLeft =
    "The file “{}” is there: git's settings are locked by another program, which may still be running or "
    "may have ended without removing it. Once no git program runs, delete that file.";
constexpr std::string_view kBranchLockLeft =
    "The file “{}” is there: a branch of git is locked by another program, which may still be running or may "
    "have ended without removing it. Once no git program runs, delete that file.";
constexpr std::string_view kTrackingLockLeft =
    "The file “{}” is there: git's copy of a branch of a remote is locked by another program, which may "
    "still "
    "be running or may have ended without removing it. Once no git program runs, delete that file.";
constexpr std::string_view kOtherLockLeft =
    "The file “{}” is there: a file of git is locked by another program, which may still be running or may "
    "have ended without removing it. Once no git program runs, delete that file.";
constexpr std::string_view kLinkedLock =
    "The file “{}” is there: a step of the app made it as its own lock, and the record of that step is a "
    "link, which the app does not settle.";
constexpr std::string_view kLinkedRecord = "Once no app runs, delete that file and the link “{}”.";
constexpr std::string_view kMoved =
    "The repository is not as it was when this was asked for (another branch or commit is checked out, or "
    "the "
    "merge is over or another one): nothing was done.";
// MERGE_HEAD holds a line per merged commit; more than this is no file git wrote.
constexpr std::streamsize kMostMergeHead = 1 << 20;

// The lock file a locked error of libgit2 names ("failed to lock file '<path>' for writing"); none when it
// names none.
std::optional<std::string> lock_named(std::string_view message) {
    // This depends on libgit2's exact wording: "failed to lock file '/r/.git/config.lock' for
    // writing" gives "/r/.git/config.lock". An empty name between the quotes counts as none.
    constexpr std::string_view lead = "failed to lock file '";
    const std::size_t at = message.find(lead);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t begin = at + lead.size();
    const std::size_t end = message.find("' for writing", begin);
    if (end == std::string_view::npos || end == begin) return std::nullopt;
    return std::string(message.substr(begin, end - begin));
}

// The sentence of a lock file another program holds: by what it locks.
std::string_view lock_sentence(std::string_view lock, std::string_view common) {
    if (lock.ends_with("/index.lock") || lock == "index.lock") return kLockLeft;
    // `common` must end in "/", so that what remains begins with "config.lock" or "refs/". The
    // test for empty matters because every text starts with an empty prefix.
    if (!common.empty() && lock.starts_with(common)) {
        const std::string_view rest = lock.substr(common.size());
        if (rest == "config.lock") return kSettingsLockLeft;
        if (rest.starts_with("refs/heads/")) return kBranchLockLeft;
        if (rest.starts_with("refs/remotes/")) return kTrackingLockLeft;
    }
    return kOtherLockLeft;
}

}  // namespace access_cpp

Problem told(const lib::Error& error) {
    if (error.code == GIT_ELOCKED) {
        if (std::optional<std::string> lock = access_cpp::lock_named(error.message)) {
            // Common folder unknown here: the folder above "refs" (or of "config.lock") stands for it.
            std::string common;
            // Cutting after the "/" before "refs" keeps the slash that `lock_sentence` relies on:
            // "/r/.git/refs/heads/main.lock" gives "/r/.git/", and the rest then selects the
            // branch sentence.
            if (const std::size_t refs = lock->rfind("/refs/"); refs != std::string::npos)
                common = lock->substr(0, refs + 1);
            else if (lock->ends_with("/config.lock"))
                common = lock->substr(0, lock->size() - std::string_view("config.lock").size());
            return Problem{
                Problem::Message{ostrel_core::git::with(access_cpp::lock_sentence(*lock, common), *lock)}};
        }
        return refused(access_cpp::kLocked);
    }
    return Problem{Problem::Message{error.message}};
}

std::string ref_lock(git_repository* repo, const std::string& name) {
    const bool own = name == "HEAD" || name.starts_with("refs/worktree/") ||
                     name.starts_with("refs/bisect/") || name.starts_with("refs/rewritten/");
    // libgit2 ends both folders with "/", so the name is appended directly: "refs/heads/main"
    // becomes "refs/heads/main.lock" below the common folder. The two folders differ in a linked
    // work tree, and a lock sought in the wrong one would not be found.
    return std::string(own ? git_repository_path(repo) : git_repository_commondir(repo)) + name + ".lock";
}

Problem linked_lock(git_repository* repo, const std::string& lock, const std::string& record) {
    std::string shown = lock, link = record;
    // A bare repository has no work tree, and then both paths stay whole. The work tree's path
    // ends in "/", so erasing it leaves a relative path such as ".git/index.lock".
    if (const char* work = git_repository_workdir(repo); work != nullptr) {
        for (std::string* p : {&shown, &link})
            if (p->starts_with(work)) p->erase(0, std::string_view(work).size());
    }
    return Problem{Problem::Message{ostrel_core::git::with(access_cpp::kLinkedLock, shown) + " " +
                                    ostrel_core::git::with(access_cpp::kLinkedRecord, link)}};
}

Problem locked_by_other(git_repository* repo, const std::string& lock) {
    // This is asked first because such a lock needs another answer: the user has to delete the
    // record's link as well as the lock.
    if (const std::optional<std::string> record = linked_record_of(repo, lock))
        return linked_lock(repo, lock, *record);
    std::string shown = lock;
    if (const char* work = git_repository_workdir(repo); work != nullptr && shown.starts_with(work))
        shown.erase(0, std::string_view(work).size());
    // The kind is chosen by the full path, since the shortened one no longer starts with the
    // common folder; only the displayed text is shortened.
    return Problem{Problem::Message{
        ostrel_core::git::with(access_cpp::lock_sentence(lock, git_repository_commondir(repo)), shown)}};
}

Problem refused(std::string_view sentence) {
    return Problem{Problem::Message{std::string(ostrel_core::i18n::tr(sentence))}};
}

std::optional<Path> below(const Path& path, const Path& prefix) {
    // Passing this test means `path` has at least as many components as `prefix`, so the loop
    // starts within range or at the end. "notes/sub/a.md" below "notes" gives "sub/a.md", and
    // equal paths give an empty one.
    if (!path.starts_with(prefix)) return std::nullopt;
    const auto all = path.components();
    std::string rest;
    for (std::size_t i = prefix.components().size(); i < all.size(); ++i) {
        if (!rest.empty()) rest += '/';
        rest += all[i];
    }
    return Path(std::move(rest));
}

std::string in_repo(const Path& inside, const Path& file) {
    std::string out;
    for (const Path* p : {&inside, &file}) {
        for (std::string_view c : p->components()) {
            // Root, "." and empty names are left out, because paths in git's index and trees hold
            // plain names alone. "notes" and "a.md" give "notes/a.md"; an empty `inside` gives
            // "a.md".
            if (c == "/" || c == "." || c.empty()) continue;
            if (!out.empty()) out += '/';
            out += c;
        }
    }
    return out;
}

Path git_path(std::string_view bytes) {
    return Path(bytes);
}

std::expected<lib::Repository, lib::Error> open_found(const char* git_folder) {
    git_repository* raw = nullptr;
    if (int rc = git_repository_open(&raw, git_folder); rc < 0) {
        lib::Error error = lib::last(rc);
        // libgit2 1.5.1 refuses a folder of another owner with the error of its safe.directory lookup.
        if (error.message.find("safe.directory") != std::string::npos)
            error = {GIT_EOWNER,
                     "repository path '" + std::string(git_folder) + "' is not owned by current user"};
        return std::unexpected(std::move(error));
    }
    return lib::Repository(raw);
}

std::expected<std::optional<Place>, lib::Error> located(const Path& vault) {
    // libgit2 must be initialised before its first call, and discovery below is that call for the
    // functions that come through here.
    lib::init();
    lib::Buf found;
    if (int rc = git_repository_discover(&found.buf, vault.bytes().c_str(), 1, nullptr); rc < 0)
        return std::unexpected(lib::last(rc));
    std::expected<lib::Repository, lib::Error> opened = open_found(found.buf.ptr);
    if (!opened) return std::unexpected(std::move(opened.error()));
    lib::Repository repo = std::move(*opened);
    const char* workdir = git_repository_workdir(repo.get());
    if (workdir == nullptr) return std::nullopt;
    // Both folders are resolved before they are compared, since a vault reached through a symbolic
    // link would otherwise seem to lie outside its work tree. A folder that cannot be resolved
    // gives none, not an error.
    const std::optional<Path> work = ostrel_core::vaults::real(Path(workdir));
    const std::optional<Path> folder = ostrel_core::vaults::real(vault);
    if (!work || !folder) return std::nullopt;
    std::optional<Path> inside = below(*folder, *work);
    if (!inside) return std::nullopt;
    return Place{*work, std::move(repo), std::move(*inside)};
}

std::expected<Place, Problem> place(const Path& vault) {
    std::expected<std::optional<Place>, lib::Error> at = located(vault);
    if (!at) return std::unexpected(told(at.error()));
    // The outer value is present here but holds no place: a repository was found that does not
    // hold the vault. A failed discovery has already returned with libgit2's own message.
    if (!*at) return std::unexpected(refused(access_cpp::kNotRepo));
    return std::move(**at);
}

std::vector<std::string> merge_heads(git_repository* repo) {
    std::vector<std::string> out;
    // MERGE_HEAD belongs to a single work tree, hence the repository's own git folder and not the
    // common one.
    std::ifstream file(std::string(git_repository_path(repo)) + "MERGE_HEAD", std::ios::binary);
    if (!file) return out;
    std::string text(static_cast<std::size_t>(access_cpp::kMostMergeHead), '\0');
    file.read(text.data(), access_cpp::kMostMergeHead);
    // The buffer was made at the full limit; `gcount` tells how much was really read, and without
    // this the rest would stay as NULs.
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (!ostrel_core::text::is_valid_utf8(text)) return out;
    constexpr std::string_view blanks = " \t\r\n\f\v";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // A last line without a line feed still counts, and `at` then moves past the end, which
        // stops the loop.
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        const std::size_t from = line.find_first_not_of(blanks);
        if (from == std::string_view::npos) continue;
        // A character that is not blank was found, so the search from the back succeeds too. For "
        // abc\r" the bounds are 1 and 3, which gives the 3 characters "abc".
        line = line.substr(from, line.find_last_not_of(blanks) + 1 - from);
        git_oid oid;
        if (git_oid_fromstrn(&oid, line.data(), line.size()) == 0) out.emplace_back(line);
    }
    return out;
}

std::string short_id(git_repository* repo, const std::string& id) {
    git_oid oid;
    // This call wants a full-length id. Text that is not one comes back unchanged, as it does at
    // each later step that fails, so the caller has something to display in every case.
    if (git_oid_fromstr(&oid, id.c_str()) < 0) return id;
    git_object* raw = nullptr;
    if (git_object_lookup(&raw, repo, &oid, GIT_OBJECT_ANY) < 0) return id;
    lib::Object object(raw);
    lib::Buf abbreviated;
    if (git_object_short_id(&abbreviated.buf, object.get()) < 0) return id;
    const std::string text = abbreviated.text();
    return ostrel_core::text::is_valid_utf8(text) && !text.empty() ? text : id;
}

std::vector<Path> conflicts(git_index* index) {
    std::vector<Path> out;
    const std::size_t n = git_index_entrycount(index);
    for (std::size_t i = 0; i < n; ++i) {
        const git_index_entry* e = git_index_get_byindex(index, i);
        // Stage 0 is a settled entry; stages 1 to 3 hold the ancestor, ours and theirs of a
        // conflict.
        if (e == nullptr || (e->flags & GIT_INDEX_ENTRY_STAGEMASK) == 0) continue;
        Path path = git_path(e->path);
        // The index is sorted by path and then by stage, so entries of one path are neighbours and
        // a look at the last one kept is enough: "a.md" at stages 1, 2 and 3 is listed once.
        if (!out.empty() && out.back().bytes() == path.bytes()) continue;
        out.push_back(std::move(path));
    }
    return out;
}

std::optional<Problem> unlocked(git_repository* repo) {
    git_index* raw = nullptr;
    if (git_repository_index(&raw, repo) < 0) return std::nullopt;
    lib::Index index(raw);
    const char* path = git_index_path(index.get());
    // An index held only in memory has no file, and so no lock file either.
    if (path == nullptr) return std::nullopt;
    // git's lock of the index is the index file with the extension "lock".
    std::string lock(path);
    const std::size_t slash = lock.rfind('/');
    const std::size_t dot = lock.rfind('.');
    // Only a dot inside the file name, and not as its first character, begins an extension. In
    // "/r/.git/index" the last dot stands before the last slash, so nothing is cut and the lock is
    // "/r/.git/index.lock"; "/r/x.idx" would give "/r/x.lock".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) lock.resize(dot);
    lock += ".lock";
    struct stat st;
    if (::stat(lock.c_str(), &st) != 0) return std::nullopt;
    // A lock the app's own steps left is cleared away by the next reading (`settle_update`): this one no
    // step of the app explains (but one whose record is a link), and it stays until it is removed, so it is
    // named for what it is.
    if (const std::optional<std::string> record = linked_record_of(repo, lock))
        return linked_lock(repo, lock, *record);
    std::string shown = lock;
    if (const char* work = git_repository_workdir(repo); work != nullptr && shown.starts_with(work))
        shown.erase(0, std::string_view(work).size());
    return Problem{Problem::Message{ostrel_core::git::with(access_cpp::kLockLeft, shown)}};
}

std::optional<Problem> settings_unlocked(git_repository* repo) {
    std::string lock = std::string(git_repository_commondir(repo)) + "config.lock";
    struct stat st;
    // `lstat` looks at the entry itself, so a lock that is a link to a missing file still counts
    // as there.
    if (::lstat(lock.c_str(), &st) != 0) return std::nullopt;
    if (const std::optional<std::string> record = linked_record_of(repo, lock))
        return linked_lock(repo, lock, *record);
    if (const char* work = git_repository_workdir(repo); work != nullptr && lock.starts_with(work))
        lock.erase(0, std::string_view(work).size());
    return Problem{Problem::Message{ostrel_core::git::with(access_cpp::kSettingsLockLeft, lock)}};
}

std::expected<Standing, Problem> standing(const Path& vault) {
    std::expected<Place, Problem> at = place(vault);
    if (!at) return std::unexpected(std::move(at.error()));
    git_repository* repo = at->repo.get();
    Standing s;
    git_reference* raw = nullptr;
    // HEAD is read here without being resolved, which gives the branch name even before its first
    // commit. A detached HEAD is no symbolic reference and leaves the branch unset.
    if (git_reference_lookup(&raw, repo, "HEAD") == 0) {
        lib::Reference head(raw);
        if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC) {
            const std::string_view target = git_reference_symbolic_target(head.get());
            constexpr std::string_view heads = "refs/heads/";
            if (target.size() >= heads.size() && target.starts_with(heads))
                s.branch = ostrel_core::text::lossy(target.substr(heads.size()));
        }
    }
    git_oid oid;
    // This follows HEAD to a commit and fails on a branch without commits: a new repository on
    // "main" has a branch but no head.
    if (git_reference_name_to_id(&oid, repo, "HEAD") == 0) s.head = lib::hex(oid);
    // Other unfinished operations, such as a rebase, have states of their own and leave
    // `merge_head` unset.
    if (git_repository_state(repo) == GIT_REPOSITORY_STATE_MERGE) {
        const std::vector<std::string> heads = merge_heads(repo);
        if (!heads.empty() && git_oid_fromstrn(&oid, heads.front().data(), heads.front().size()) == 0)
            s.merge_head = lib::hex(oid);
    }
    return s;
}

std::optional<Problem> stands(const Path& vault, const std::optional<Standing>& expected) {
    if (!expected) return std::nullopt;
    // The repository is opened anew, so the comparison uses its present state. When that cannot be
    // read, the failure itself is returned as the refusal.
    std::expected<Standing, Problem> now = standing(vault);
    if (!now) return std::move(now.error());
    if (*now != *expected) return refused(access_cpp::kMoved);
    return std::nullopt;
}

}  // namespace ostrel_git::repo
