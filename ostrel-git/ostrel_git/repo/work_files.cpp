#include "ostrel_git/repo/work_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_git/repo/access.hpp"

namespace ostrel_git::repo::work_files {

// Every path that differs between the trees of `from` (none: an empty tree) and `to`.
std::expected<std::vector<Path>, Problem> between(git_repository* repo, const git_commit* from,
                                                  const git_commit* to) {
    lib::Tree from_tree;
    if (from != nullptr) {
        git_tree* raw = nullptr;
        if (int rc = git_commit_tree(&raw, from); rc < 0) return std::unexpected(told(lib::last(rc)));
        from_tree.reset(raw);
    }
    git_tree* raw = nullptr;
    if (int rc = git_commit_tree(&raw, to); rc < 0) return std::unexpected(told(lib::last(rc)));
    const lib::Tree to_tree(raw);
    git_diff* diff_raw = nullptr;
    if (int rc = git_diff_tree_to_tree(&diff_raw, repo, from_tree.get(), to_tree.get(), nullptr); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Diff diff(diff_raw);
    std::vector<Path> out;
    for (std::size_t i = 0, n = git_diff_num_deltas(diff.get()); i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        for (const char* p : {d->old_file.path, d->new_file.path})
            if (p != nullptr) out.push_back(git_path(p));
    }
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// What the file at repository path `path` holds now, as git would keep it: its blob's id, or none where there
// is no file; "other" (the outer none) for a folder or a file that cannot be read.
std::optional<std::optional<git_oid>> held_now(git_repository* repo, const Path& path) {
    const char* work = git_repository_workdir(repo);
    if (work == nullptr) return std::nullopt;
    const std::string place = std::string(work) + path.bytes();
    struct stat st;
    if (::lstat(place.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? std::optional<std::optional<git_oid>>(std::in_place, std::nullopt)
                   : std::nullopt;
    git_oid id;
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(place.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
        if (git_odb_hash(&id, target.data(), static_cast<std::size_t>(n), GIT_OBJECT_BLOB) < 0)
            return std::nullopt;
        return std::optional<git_oid>(id);
    }
    if (!S_ISREG(st.st_mode) ||
        git_repository_hashfile(&id, repo, path.bytes().c_str(), GIT_OBJECT_BLOB, nullptr) < 0)
        return std::nullopt;
    return std::optional<git_oid>(id);
}

// The id of what `commit` holds at `path` as a file; none when it holds none.
std::optional<git_oid> blob_at(const git_commit* commit, const Path& path) {
    git_tree* raw_tree = nullptr;
    if (commit == nullptr || git_commit_tree(&raw_tree, commit) < 0) return std::nullopt;
    const lib::Tree tree(raw_tree);
    git_tree_entry* raw = nullptr;
    if (git_tree_entry_bypath(&raw, tree.get(), path.bytes().c_str()) != 0) return std::nullopt;
    const std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> entry(raw, &git_tree_entry_free);
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) return std::nullopt;
    return *git_tree_entry_id(entry.get());
}

}  // namespace ostrel_git::repo::work_files
