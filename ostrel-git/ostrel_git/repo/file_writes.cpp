/*
 * Brings chosen files of the work tree to what a commit holds, in stages that share one list of
 * FileWrite records. to_commit fills the list from the commit and the disk before anything
 * changes, put then changes the disk, and enter sets the index from the same records, taking stat
 * data from the files on disk, so it belongs after put. now_of compares a record with the disk
 * again, and clear_sides removes leftover side files when given the mark that put was given. In a
 * record, no written id means that the file is to be removed.
 */
#include "ostrel_git/repo/file_writes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/work_files.hpp"

namespace ostrel_git::repo::file_writes {

namespace file_writes_cpp {

constexpr std::string_view kNoWork = "This vault is not a git repository.";

Problem os_problem(int code) {
    return Problem{Problem::Message{ostrel_core::errors::Error::os(code).text()}};
}

// What the file at `path` holds now as a blob id; none where there is no file (or a folder); "other" (the
// outer none) for a file that cannot be read.
std::optional<std::optional<std::string>> held_id(git_repository* repo, const Path& path) {
    const std::optional<std::optional<git_oid>> now = work_files::held_now(repo, path);
    // Both arms are the inner optional, so "no file" comes back as a set outer value holding none;
    // only the plain nullopt at the end leaves the outer one empty.
    if (now) return *now ? std::optional<std::string>(lib::hex(**now)) : std::nullopt;
    const char* work = git_repository_workdir(repo);
    struct stat st;
    // lstat does not follow links, so a link to a folder is not taken for a folder.
    if (work != nullptr && ::lstat((std::string(work) + path.bytes()).c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode))
        return std::optional<std::string>();
    return std::nullopt;
}

// Removes the folders up from `folder` that are left empty, up to the work tree's root.
void prune(const Path& work, Path folder) {
    while (!folder.empty() && folder.bytes() != ".") {
        // rmdir refuses a folder that still holds something, and that is the test for emptiness:
        // after a/b/c.txt goes, a/b is tried, then a, until one is refused.
        if (::rmdir((work / folder).bytes().c_str()) != 0) return;
        if (!folder.has_parent()) return;
        folder = folder.parent();
    }
}

// Makes the folders of `path` that are missing; the errno of a failure, else 0.
int folders_of(const Path& work, const Path& path) {
    std::string at = work.bytes();
    const std::string& rel = path.bytes();
    // Cuts the path at each slash: for "a/b/c.txt" it makes "a" and then "a/b", and leaves the
    // last name to the caller.
    for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        const std::string folder = at + (at.ends_with('/') ? "" : "/") + rel.substr(0, slash);
        // EEXIST does not say what is there, so the lstat below checks it: a file or a link in a
        // folder's place gives ENOTDIR, and nothing is written through the link.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
        struct stat st;
        if (::lstat(folder.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    return 0;
}

// The side file lies in the target's own folder so that the rename stays within one folder. Files
// of one folder share the name, which works because put finishes one file before it starts the
// next.
std::string side_of(const Path& work, const Path& path, std::string_view mark) {
    const Path folder = path.has_parent() ? work / path.parent() : work;
    return (folder / Path(".quondel-" + std::string(mark))).bytes();
}

// Writes `bytes` as the file or link (`mode`) at `side`; the errno of a failure, else 0.
int written_aside(const std::string& side, std::string_view bytes, std::uint32_t mode) {
    (void)::unlink(side.c_str());
    // A link's blob holds its target as text; the copy adds the final zero byte that symlink needs
    // and a string_view does not promise.
    if (mode == GIT_FILEMODE_LINK) {
        const std::string target(bytes);
        return ::symlink(target.c_str(), side.c_str()) == 0 ? 0 : errno;
    }
    // O_EXCL insists on a new file, so a leftover or a link at this name is not written into. The
    // umask still narrows 0777 or 0666.
    const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          mode == GIT_FILEMODE_BLOB_EXECUTABLE ? 0777 : 0666);
    if (fd < 0) return errno;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, and the loop goes on with the rest. A result of
        // 0 sets no errno, so it is told as EIO rather than looping without end.
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            (void)::close(fd);
            (void)::unlink(side.c_str());
            return code;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only on close, so this result counts before the file
    // may be renamed into place.
    if (::close(fd) != 0) {
        const int code = errno;
        (void)::unlink(side.c_str());
        return code;
    }
    return 0;
}

}  // namespace file_writes_cpp

std::expected<std::vector<FileWrite>, Problem> to_commit(git_repository* repo, const git_commit* commit,
                                                         std::span<const Path> paths) {
    // Without a commit the tree stays empty, and the paths are noted as files to remove.
    lib::Tree tree;
    if (commit != nullptr) {
        git_tree* raw = nullptr;
        if (int rc = git_commit_tree(&raw, commit); rc < 0) return std::unexpected(told(lib::last(rc)));
        tree.reset(raw);
    }
    std::vector<FileWrite> out;
    for (const Path& path : paths) {
        FileWrite w{path.bytes(), std::nullopt, std::nullopt, 0};
        if (tree) {
            git_tree_entry* raw = nullptr;
            if (git_tree_entry_bypath(&raw, tree.get(), path.bytes().c_str()) == 0) {
                const std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> e(raw,
                                                                                        &git_tree_entry_free);
                const git_filemode_t mode = git_tree_entry_filemode(e.get());
                if (mode == GIT_FILEMODE_COMMIT) continue;
                // Where the commit has a folder at this path there is no file to write, so the
                // record stays a removal.
                if (mode != GIT_FILEMODE_TREE) {
                    w.written = lib::hex(*git_tree_entry_id(e.get()));
                    w.mode = static_cast<std::uint32_t>(mode);
                }
            }
        }
        const std::optional<std::optional<std::string>> now = file_writes_cpp::held_id(repo, path);
        // One unreadable file refuses the whole list, since a later repair could not tell what it
        // had held.
        if (!now) return std::unexpected(file_writes_cpp::os_problem(EIO));
        w.before = *now;
        out.push_back(std::move(w));
    }
    return out;
}

Now now_of(git_repository* repo, const FileWrite& w) {
    const std::optional<std::optional<std::string>> now = file_writes_cpp::held_id(repo, Path(w.path));
    if (!now) return Now::Other;
    // Written is tested first: when the step leaves a file as it was, both ids are equal and the
    // answer is Written.
    if (*now == w.written) return Now::Written;
    if (*now == w.before) return Now::Before;
    return Now::Other;
}

std::optional<Problem> put(git_repository* repo, std::span<const FileWrite> writes, std::string_view mark) {
    using namespace file_writes_cpp;
    const char* workdir = git_repository_workdir(repo);
    if (workdir == nullptr) return refused(kNoWork);
    const Path work(workdir);
    // Removals come before writes, so that a file and a folder can change places: "a" must go
    // before "a/b" can be written, and "a/b" with its emptied folder before a file "a" can.
    for (const FileWrite& w : writes) {
        if (w.written) continue;
        const Path path(w.path);
        const std::string place = (work / path).bytes();
        struct stat st;
        if (::lstat(place.c_str(), &st) != 0) {
            // A parent of this path is now a file, so nothing can lie here to remove.
            if (errno == ENOTDIR) continue;
            if (errno != ENOENT) return os_problem(errno);
            // Gone already (a cut-off step removed it): the folders that left empty go as well.
            if (path.has_parent()) prune(work, path.parent());
            continue;
        }
        if (S_ISDIR(st.st_mode)) continue;
        if (::unlink(place.c_str()) != 0) return os_problem(errno);
        hooks::reach(hooks::At::WroteFile);
        if (path.has_parent()) prune(work, path.parent());
    }
    for (const FileWrite& w : writes) {
        if (!w.written) continue;
        const Path path(w.path);
        git_oid id;
        git_blob* raw = nullptr;
        if (int rc = git_oid_fromstr(&id, w.written->c_str()); rc < 0) return told(lib::last(rc));
        // The blob is looked up before the disk is touched for this file, so a missing object
        // leaves its place as it was.
        if (int rc = git_blob_lookup(&raw, repo, &id); rc < 0) return told(lib::last(rc));
        const std::unique_ptr<git_blob, decltype(&git_blob_free)> blob(raw, &git_blob_free);
        if (int code = folders_of(work, path); code != 0) return os_problem(code);
        const std::string place = (work / path).bytes();
        struct stat st;
        // A file cannot be renamed over a folder. rmdir clears only an empty one; a folder with
        // content stops the step here.
        if (::lstat(place.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::rmdir(place.c_str()) != 0)
            return os_problem(errno);
        const std::string side = side_of(work, path, mark);
        // The view points into the blob's own memory, so `blob` has to outlive the writing.
        const std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
        if (int code = written_aside(side, bytes, w.mode); code != 0) return os_problem(code);
        // The rename swaps the whole file in at once: a reader finds the old content or the new,
        // not a part.
        if (::rename(side.c_str(), place.c_str()) != 0) {
            const int code = errno;
            (void)::unlink(side.c_str());
            return os_problem(code);
        }
        hooks::reach(hooks::At::WroteFile);
    }
    return std::nullopt;
}

void clear_sides(git_repository* repo, std::span<const FileWrite> writes, std::string_view mark) {
    const char* workdir = git_repository_workdir(repo);
    if (workdir == nullptr || mark.empty()) return;
    const Path work(workdir);
    std::vector<std::string> sides;
    for (const FileWrite& w : writes) sides.push_back(file_writes_cpp::side_of(work, Path(w.path), mark));
    // Files of one folder share a side file: a/x and a/y both give the one in "a", which is then
    // removed once.
    std::ranges::sort(sides);
    sides.erase(std::unique(sides.begin(), sides.end()), sides.end());
    for (const std::string& side : sides) (void)::unlink(side.c_str());
}

std::optional<Problem> enter(git_repository* repo, git_index* index, std::span<const FileWrite> writes) {
    const char* workdir = git_repository_workdir(repo);
    if (workdir == nullptr) return refused(file_writes_cpp::kNoWork);
    const Path work(workdir);
    // Changes only the index in memory; writing it out is left to the caller. A failure midway
    // leaves the earlier entries changed.
    for (const FileWrite& w : writes) {
        (void)git_index_conflict_remove(index, w.path.c_str());
        if (!w.written) {
            (void)git_index_remove(index, w.path.c_str(), 0);
            continue;
        }
        git_index_entry e{};
        e.path = w.path.c_str();
        e.mode = w.mode;
        if (int rc = git_oid_fromstr(&e.id, w.written->c_str()); rc < 0) return told(lib::last(rc));
        // The stat data lets git take the file as unchanged without reading it again. If lstat
        // fails, the fields stay zero and the entry is still added.
        struct stat st;
        if (::lstat((work / Path(w.path)).bytes().c_str(), &st) == 0) {
            e.ctime.seconds = static_cast<std::int32_t>(st.st_ctim.tv_sec);
            e.ctime.nanoseconds = static_cast<std::uint32_t>(st.st_ctim.tv_nsec);
            e.mtime.seconds = static_cast<std::int32_t>(st.st_mtim.tv_sec);
            e.mtime.nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
            e.dev = static_cast<std::uint32_t>(st.st_dev);
            e.ino = static_cast<std::uint32_t>(st.st_ino);
            e.uid = st.st_uid;
            e.gid = st.st_gid;
            // The index keeps the low 32 bits of the size: 4294967301 bytes are stored as 5.
            e.file_size = static_cast<std::uint32_t>(st.st_size);
        }
        if (int rc = git_index_add(index, &e); rc < 0) return told(lib::last(rc));
    }
    return std::nullopt;
}

}  // namespace ostrel_git::repo::file_writes
