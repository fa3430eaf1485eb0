/*
 * Builds the diff of one file, either between the work tree and HEAD or between a commit and its
 * first parent. Both public overloads end in one of two paths: with a commit id two trees are
 * compared, without one HEAD is compared with the work tree. A file HEAD does not hold is read
 * from disk and turned into an all-added diff by hand; the other cases run a libgit2 diff narrowed
 * to a single path, which one shared step converts into hunks and numbered lines. Oversized and
 * binary content ends in a result that carries flags but no hunks.
 */
#include "ostrel_git/repo/diff.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/files.hpp"

namespace ostrel_git::repo {

namespace diff_cpp {

using ostrel_core::git::DiffLine;
using ostrel_core::git::Hunk;

// A side larger than this is never diffed; a NUL among the first `kScanned` bytes makes a new file binary.
constexpr std::uint64_t kMostSide = 1 << 20;
constexpr std::size_t kScanned = 8000;
// Two changes with up to six unchanged lines between them (three after the first, three before the
// second) share one hunk.
constexpr int kContext = 3;

using Tree = lib::Owned<git_tree, git_tree_free>;
using Commit = lib::Owned<git_commit, git_commit_free>;
using DiffList = lib::Owned<git_diff, git_diff_free>;
using Patch = lib::Owned<git_patch, git_patch_free>;
using Odb = lib::Owned<git_odb, git_odb_free>;

// To be called right after the libgit2 call that failed, before another one can replace the
// message of the last error.
std::unexpected<Problem> failed(int rc) {
    return std::unexpected(Problem{Problem::Message{lib::last(rc).message}});
}

// Takes the error number as an argument so that a caller can save errno before a cleanup call
// overwrites it.
std::unexpected<Problem> system_failed(int error) {
    return std::unexpected(Problem{Problem::Message{std::generic_category().message(error)}});
}

// A diff without status or hunks: the answer for a path without changes and for one found on
// neither side.
FileDiff unchanged() {
    return FileDiff::make({});
}

FileDiff flagged(std::optional<FileDiff::Status> status, bool large, bool binary) {
    FileDiff out = FileDiff::make({});
    out.status = status;
    out.large = large;
    out.binary = binary;
    return out;
}

// A missing tree, an empty path and a failed lookup all count as not held, so callers can pass the
// null tree of a branch without commits or of a commit without a parent.
bool holds(const git_tree* tree, const std::string& path) {
    if (tree == nullptr || path.empty()) return false;
    git_tree_entry* raw = nullptr;
    if (git_tree_entry_bypath(&raw, tree, path.c_str()) < 0) return false;
    git_tree_entry_free(raw);
    return true;
}

// Whether a folder above `path` inside the work tree (not the work tree itself) is a symbolic link.
bool under_linked_folder(const Path& work, const std::string& path) {
    // Cuts the path at its last slash each round: for "a/b/c.md" it checks "a/b", then "a", then
    // stops. The file itself is never checked, and a folder that does not exist is no link.
    std::string folder = path;
    for (std::size_t slash; (slash = folder.rfind('/')) != std::string::npos;) {
        folder.resize(slash);
        struct stat st;
        if (::lstat((work / folder).bytes().c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

// The all-new diff of a file git does not know yet.
FileDiff all_new(const std::string& content) {
    if (content.size() > kMostSide) return flagged(FileDiff::Added, true, false);
    // Without this return the loop below would make one blank added line out of an empty file.
    if (content.empty()) return flagged(FileDiff::Added, false, false);
    if (std::memchr(content.data(), '\0', std::min(content.size(), kScanned)) != nullptr)
        return flagged(FileDiff::Added, false, true);
    // The final newline is cut off first so that it does not count as the start of another line:
    // "a\nb\n" gives two lines and the header "@@ -0,0 +1,2 @@". "a" without a newline gives one
    // line, marked eof, and the header "@@ -0,0 +1 @@", where the count of one is left out.
    std::string_view rest = content;
    const bool ends = rest.ends_with('\n');
    if (ends) rest.remove_suffix(1);
    Hunk hunk;
    std::uint32_t number = 0;
    for (;;) {
        const std::size_t nl = rest.find('\n');
        DiffLine line;
        line.text = text_of(rest.substr(0, nl));
        line.new_no = ++number;
        line.origin = DiffLine::Added;
        hunk.lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    if (!ends) hunk.lines.back().eof = true;
    hunk.header = number == 1 ? std::string("@@ -0,0 +1 @@") : "@@ -0,0 +1," + std::to_string(number) + " @@";
    std::vector<Hunk> hunks;
    hunks.push_back(std::move(hunk));
    FileDiff out = FileDiff::make(std::move(hunks));
    out.status = FileDiff::Added;
    return out;
}

// The diff of a file HEAD does not hold, from the work tree entry at `full` (never followed).
std::expected<FileDiff, Problem> untracked(const Path& full) {
    struct stat st;
    if (::lstat(full.bytes().c_str(), &st) < 0) {
        // Neither HEAD nor the work tree has the file, so there is nothing to show; any other
        // failure is reported.
        if (errno == ENOENT || errno == ENOTDIR) return unchanged();
        return system_failed(errno);
    }
    std::string content;
    if (S_ISREG(st.st_mode)) {
        // O_NOFOLLOW makes the open fail if a link took the file's place after the lstat, instead
        // of reading what the link points to.
        const int fd = ::open(full.bytes().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return system_failed(errno);
        // Sized by the file's length rather than by the cap: most notes are small, and the buffer is
        // filled with zeros before the read. It grows (to the cap) when the file grew meanwhile.
        const std::size_t cap = kMostSide + 1;
        // The extra byte leaves room for the read that returns 0 at the end: a 10-byte file gets
        // an 11-byte buffer and needs no growth. The cap lies one byte above kMostSide, so a
        // longer file is read just far enough for all_new to flag it as large.
        content.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, cap));
        std::size_t got = 0;
        for (;;) {
            if (got == content.size()) {
                if (content.size() == cap) break;
                content.resize(std::min(content.size() * 2, cap));
            }
            const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Saved before close, which may set errno itself.
                const int error = errno;
                ::close(fd);
                return system_failed(error);
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        content.resize(got);
    } else if (S_ISLNK(st.st_mode)) {
        // readlink writes no terminating NUL, so the string is cut to the returned length.
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(full.bytes().c_str(), target.data(), target.size());
        if (n < 0) return system_failed(errno);
        target.resize(static_cast<std::size_t>(n));
        // A link is shown as git stores it: its target path is the content, here one added line
        // without a final newline.
        content = ostrel_core::text::lossy(target);
    } else {
        return std::unexpected(Problem{Problem::Message{
            ostrel_core::git::with("“{}” is no file that can be compared: it is neither a file nor a link.",
                                   ostrel_core::text::lossy(full.file_name()))}});
    }
    return all_new(content);
}

// Reads only the object's header, not its content. A zero id means the side is absent or not
// hashed yet, as for a changed work tree file, whose size uncommitted checks on disk; a header
// that cannot be read counts as within the limit.
bool over_limit(git_odb* odb, const git_diff_file& side) {
    if (odb == nullptr || git_oid_is_zero(&side.id)) return false;
    std::size_t size = 0;
    git_object_t type{};
    return git_odb_read_header(&size, &type, odb, &side.id) == 0 && size > kMostSide;
}

// Step from a diff narrowed to one path to the file's FileDiff.
std::expected<FileDiff, Problem> read_delta(git_repository* repo, git_diff* diff) {
    // The diff covers a single path, so only the first delta is read; none means that both sides
    // are equal.
    if (git_diff_num_deltas(diff) == 0) return unchanged();
    const git_diff_delta* delta = git_diff_get_delta(diff, 0);
    std::optional<FileDiff::Status> status;
    bool mode = false;
    switch (delta->status) {
        case GIT_DELTA_ADDED:
        case GIT_DELTA_UNTRACKED:
            status = FileDiff::Added;
            break;
        case GIT_DELTA_DELETED:
            status = FileDiff::Deleted;
            break;
        default:
            status = FileDiff::Modified;
            // Compared only here because an added or deleted file has a mode on one side only,
            // which would look like a change of mode.
            mode = delta->old_file.mode != delta->new_file.mode;
            break;
    }
    git_odb* odb_raw = nullptr;
    Odb odb(git_repository_odb(&odb_raw, repo) == 0 ? odb_raw : nullptr);
    // Checked before the patch is built, since building it loads and compares both sides.
    if (over_limit(odb.get(), delta->old_file) || over_limit(odb.get(), delta->new_file)) {
        FileDiff out = flagged(status, true, false);
        out.mode = mode;
        return out;
    }
    git_patch* patch_raw = nullptr;
    if (int rc = git_patch_from_diff(&patch_raw, diff, 0); rc < 0) return failed(rc);
    const Patch patch(patch_raw);
    FileDiff bare = flagged(status, false, false);
    bare.mode = mode;
    // libgit2 may succeed without making a patch; status and mode are then all there is to tell.
    if (!patch) return bare;
    if ((git_patch_get_delta(patch.get())->flags & GIT_DIFF_FLAG_BINARY) != 0) {
        bare.binary = true;
        return bare;
    }
    // libgit2 gives -1 as the line number on the side where a line does not exist.
    auto number = [](int n) { return n < 0 ? std::nullopt : std::optional<std::uint32_t>(n); };
    std::vector<Hunk> hunks;
    const std::size_t count = git_patch_num_hunks(patch.get());
    for (std::size_t h = 0; h < count; ++h) {
        const git_diff_hunk* gh = nullptr;
        std::size_t lines = 0;
        if (int rc = git_patch_get_hunk(&gh, &lines, patch.get(), h); rc < 0) return failed(rc);
        Hunk hunk;
        hunk.header = ostrel_core::text::lossy(std::string_view(gh->header, gh->header_len));
        while (!hunk.header.empty() && std::strchr(" \t\r\n\f\v", hunk.header.back()) != nullptr)
            hunk.header.pop_back();
        for (std::size_t i = 0; i < lines; ++i) {
            const git_diff_line* gl = nullptr;
            if (int rc = git_patch_get_line_in_hunk(&gl, patch.get(), h, i); rc < 0) return failed(rc);
            switch (gl->origin) {
                case GIT_DIFF_LINE_CONTEXT_EOFNL:
                case GIT_DIFF_LINE_ADD_EOFNL:
                case GIT_DIFF_LINE_DEL_EOFNL:
                    // libgit2 reports a missing final newline as an entry of its own after the
                    // line concerned; it becomes a flag on that line, not a line of the hunk.
                    if (!hunk.lines.empty()) hunk.lines.back().eof = true;
                    continue;
                case GIT_DIFF_LINE_FILE_HDR:
                case GIT_DIFF_LINE_HUNK_HDR:
                case GIT_DIFF_LINE_BINARY:
                    continue;
                default:
                    break;
            }
            DiffLine line;
            line.text = text_of(std::string_view(gl->content, gl->content_len));
            if (gl->origin == GIT_DIFF_LINE_ADDITION) {
                line.origin = DiffLine::Added;
                line.new_no = number(gl->new_lineno);
            } else if (gl->origin == GIT_DIFF_LINE_DELETION) {
                line.origin = DiffLine::Removed;
                line.old_no = number(gl->old_lineno);
            } else {
                // A context line stands on both sides and keeps both numbers, which differ once
                // lines were added or removed above it.
                line.old_no = number(gl->old_lineno);
                line.new_no = number(gl->new_lineno);
            }
            hunk.lines.push_back(std::move(line));
        }
        hunks.push_back(std::move(hunk));
    }
    FileDiff out = FileDiff::make(std::move(hunks));
    out.status = status;
    out.mode = mode;
    return out;
}

// The options only point to the caller's path, so the pointer and its string must outlive the diff
// call. Pathspec matching is off so that a name such as "a*.md" is taken literally. With type
// changes included, a file replaced by a link arrives as one delta, shown as Modified, instead of
// a deletion and an addition of which read_delta would see only the first.
git_diff_options options(char** path) {
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    opts.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.context_lines = kContext;
    opts.pathspec = {path, 1};
    return opts;
}

std::expected<FileDiff, Problem> uncommitted(git_repository* repo, const Path& work,
                                             const std::string& repo_path) {
    Tree head;
    git_object* raw = nullptr;
    // This fails on a branch without commits; head then stays null and the file is treated as new.
    if (git_revparse_single(&raw, repo, "HEAD^{tree}") == 0) head.reset(reinterpret_cast<git_tree*>(raw));
    const std::string path =
        head ? as_git_has_it(repo, head.get(), work, Path(repo_path)).bytes() : repo_path;
    const bool linked = under_linked_folder(work, path);
    if (!holds(head.get(), path)) {
        // The path leads through a link to a place git does not track under this name, so nothing
        // is reported as added.
        if (linked) return unchanged();
        return untracked(work / path);
    }
    // Skipped under a linked folder, where lstat would measure the file the link leads to rather
    // than the one git compares.
    struct stat st;
    if (!linked && ::lstat((work / path).bytes().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) > kMostSide) {
        // Too large to compare, but only when it changed at all: git's status tells that from the index's
        // record of the file, most often without reading it.
        unsigned int flags = 0;
        if (git_status_file(&flags, repo, path.c_str()) == 0 && flags == GIT_STATUS_CURRENT)
            return unchanged();
        return flagged(FileDiff::Modified, true, false);
    }
    std::string spec = path;
    char* specs = spec.data();
    const git_diff_options opts = options(&specs);
    git_diff* diff_raw = nullptr;
    if (int rc = git_diff_tree_to_workdir(&diff_raw, repo, head.get(), &opts); rc < 0) return failed(rc);
    const DiffList diff(diff_raw);
    return read_delta(repo, diff.get());
}

std::expected<FileDiff, Problem> committed(git_repository* repo, const Path& work,
                                           const std::string& repo_path, const std::string& id) {
    git_oid oid;
    // A shortened id passes here with its remaining digits set to zero, and then fails in the
    // commit lookup: the full id is needed.
    if (int rc = git_oid_fromstrn(&oid, id.data(), id.size()); rc < 0) return failed(rc);
    git_commit* commit_raw = nullptr;
    if (int rc = git_commit_lookup(&commit_raw, repo, &oid); rc < 0) return failed(rc);
    const Commit commit(commit_raw);
    git_tree* tree_raw = nullptr;
    if (int rc = git_commit_tree(&tree_raw, commit.get()); rc < 0) return failed(rc);
    const Tree tree(tree_raw);
    Tree parent_tree;
    git_commit* parent_raw = nullptr;
    // Only the first parent is compared, also for a merge commit. Without a parent the old tree
    // stays null, and every file of the commit shows as added.
    if (git_commit_parent(&parent_raw, commit.get(), 0) == 0) {
        const Commit parent(parent_raw);
        git_tree* raw = nullptr;
        if (int rc = git_commit_tree(&raw, parent.get()); rc < 0) return failed(rc);
        parent_tree.reset(raw);
    }
    std::string path = repo_path;
    // The path's form is looked for in the commit's tree first, then in its parent's, which still
    // holds a file the commit deleted. The first form that either tree holds is used; if there is
    // none, the given path stays and the diff comes out empty.
    for (const git_tree* t : {tree.get(), parent_tree.get()}) {
        if (t == nullptr) continue;
        const std::string form = as_git_has_it(repo, t, work, Path(repo_path)).bytes();
        if (holds(tree.get(), form) || holds(parent_tree.get(), form)) {
            path = form;
            break;
        }
    }
    char* specs = path.data();
    const git_diff_options opts = options(&specs);
    git_diff* diff_raw = nullptr;
    if (int rc = git_diff_tree_to_tree(&diff_raw, repo, parent_tree.get(), tree.get(), &opts); rc < 0)
        return failed(rc);
    const DiffList diff(diff_raw);
    return read_delta(repo, diff.get());
}

}  // namespace diff_cpp

// Removes at most one "\n" and then one "\r", so "a\r\n" and "a\n" both give "a". A change of line
// endings alone therefore shows as a removed and an added line with the same text.
std::string text_of(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return ostrel_core::text::lossy(line);
}

// Finds the repository for this one call; a vault for which located returns no place gives an
// unchanged diff, not an error.
std::expected<FileDiff, Problem> diff(const Path& vault, const Path& file,
                                      const std::optional<std::string>& commit) {
    std::expected<std::optional<Place>, lib::Error> at = located(vault);
    if (!at) return std::unexpected(Problem{Problem::Message{at.error().message}});
    if (!*at) return diff_cpp::unchanged();
    return diff(**at, file, commit);
}

// For a caller that already has the place; its repository is only borrowed here and must stay open
// during the call.
std::expected<FileDiff, Problem> diff(const Place& at, const Path& file,
                                      const std::optional<std::string>& commit) {
    const std::string repo_path = in_repo(at.inside, file);
    if (commit) return diff_cpp::committed(at.repo.get(), at.work, repo_path, *commit);
    return diff_cpp::uncommitted(at.repo.get(), at.work, repo_path);
}

}  // namespace ostrel_git::repo
