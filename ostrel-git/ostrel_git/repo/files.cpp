/*
 * Matches the paths of files on disk with those git stores, and decides which conflicts only the
 * user may settle. held follows links to where a file lies in the work tree, and as_git_has_it
 * spells a path the way a tree does. yours runs the index's conflicts through held and keeps those
 * in the vault that are hidden or no text; in_conflict asks yours first and then looks through the
 * conflicts again for the rest. expected turns that answer into a refusal for an agent. The
 * functions share no state beyond the handles passed in.
 */
#include "ostrel_git/repo/files.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/stage/claim.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "ostrel_git/repo/access.hpp"

namespace ostrel_git::repo {

namespace files_cpp {

// A side larger than this, or with a NUL among its first `kScanned` bytes, is no text.
constexpr git_object_size_t kMostText = 1 << 20;
constexpr std::size_t kScanned = 8000;

// The name under which `folder` lists the entry with inode `ino`; none when no entry has it.
std::optional<std::string> listed_as(const Path& folder, ino_t ino) {
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, Closer> dir(::opendir(folder.bytes().c_str()));
    if (!dir) return std::nullopt;
    while (const dirent* e = ::readdir(dir.get())) {
        // Matching by inode gives the name as the folder spells it, which may differ from the one
        // asked for where the file system ignores case. Of several hard links in the folder, the
        // first one listed is taken.
        if (e->d_ino == ino && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            return std::string(e->d_name);
    }
    return std::nullopt;
}

// `name` when `folder` holds it, else the one entry of `folder` equal to it but for ASCII case (`name` again
// when none or several are).
std::string folded(const Path& folder, const std::string& name) {
    struct stat st;
    if (::lstat((folder / Path(name)).bytes().c_str(), &st) == 0) return name;
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, Closer> dir(::opendir(folder.bytes().c_str()));
    if (!dir) return name;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view entry = e->d_name;
        const bool same =
            entry.size() == name.size() &&
            std::equal(entry.begin(), entry.end(), name.begin(), [](char a, char b) {
                // Folds only A to Z: "README" equals "readme", while the bytes of other letters
                // must match exactly.
                const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                return lower(a) == lower(b);
            });
        if (!same) continue;
        // A second match makes the choice ambiguous: with "Note.md" and "NOTE.md" present,
        // "note.md" is given back as it came.
        if (found) return name;
        found = std::string(entry);
    }
    return found.value_or(name);
}

// Reads the object's header first, so that an oversized blob is turned away before its content is
// loaded: 1048576 bytes still pass, 1048577 do not. An object whose header cannot be read counts
// as no text, which leaves its conflict to the user.
bool no_text(git_repository* repo, const git_oid& id) {
    git_odb* raw = nullptr;
    if (git_repository_odb(&raw, repo) < 0) return true;
    const std::unique_ptr<git_odb, decltype(&git_odb_free)> odb(raw, &git_odb_free);
    std::size_t size = 0;
    git_object_t type{};
    if (git_odb_read_header(&size, &type, odb.get(), &id) < 0) return true;
    if (size > kMostText) return true;
    git_blob* blob_raw = nullptr;
    if (git_blob_lookup(&blob_raw, repo, &id) < 0) return false;
    const std::unique_ptr<git_blob, decltype(&git_blob_free)> blob(blob_raw, &git_blob_free);
    const auto* bytes = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    const std::size_t n = std::min<std::size_t>(git_blob_rawsize(blob.get()), kScanned);
    // The null test keeps memchr from being handed a null pointer. An empty blob holds no NUL byte
    // and so counts as text.
    return bytes != nullptr && std::memchr(bytes, '\0', n) != nullptr;
}

// Each conflict of the index with its present sides (ancestor, ours, theirs); false when they cannot be
// listed.
template <class Each>
bool each_conflict(git_index* index, Each&& each) {
    git_index_conflict_iterator* raw = nullptr;
    if (git_index_conflict_iterator_new(&raw, index) < 0) return false;
    const std::unique_ptr<git_index_conflict_iterator, decltype(&git_index_conflict_iterator_free)> it(
        raw, &git_index_conflict_iterator_free);
    const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, it.get()) == 0) {
        std::vector<const git_index_entry*> sides;
        // A side is null where that version has no such file: when theirs deleted it, `sides`
        // holds ancestor and ours. The entries belong to the index, so `each` must not keep them
        // or change the index.
        for (const git_index_entry* side : {ancestor, ours, theirs}) {
            if (side != nullptr) sides.push_back(side);
        }
        if (!sides.empty()) each(sides);
    }
    return true;
}

}  // namespace files_cpp

std::string some(std::span<const std::string> names) {
    return ostrel_core::git::listed(names);
}

// Climbs from the path until a folder resolves to a place inside the work tree, then puts the
// names it passed back on. With "a" a link to "b" and "new" missing, "a/new/x.md" collects "x.md"
// and "new", resolves "a" to "b", and gives "b/new/x.md".
Path held(const Path& work, const Path& path, bool fold) {
    std::vector<std::string> rest;
    Path at = path;
    struct stat st;
    // Git stores a link as an entry of its own, so when the path itself is a link only its folder
    // is resolved and its own name is kept, spelled as the folder lists it.
    if (::lstat((work / at).bytes().c_str(), &st) == 0 && S_ISLNK(st.st_mode) && at.has_parent() &&
        !at.file_name().empty()) {
        const std::optional<std::string> name = files_cpp::listed_as(work / at.parent(), st.st_ino);
        rest.push_back(name ? *name : std::string(at.file_name()));
        at = at.parent();
    }
    for (;;) {
        if (const std::optional<Path> real = ostrel_core::vaults::real(work / at)) {
            // A real place outside the work tree has no path git could hold, so the climb goes on
            // past it.
            if (std::optional<Path> inside = below(*real, work)) {
                std::string out = inside->bytes();
                for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
                    // Goes from the outermost name inwards, because each name is looked up in the
                    // folder whose spelling was settled just before.
                    if (fold) *it = files_cpp::folded(work / Path(out), *it);
                    if (!out.empty()) out += '/';
                    out += *it;
                }
                return Path(std::move(out));
            }
        }
        // Nothing on the way up resolved inside the work tree, so the path goes back unchanged.
        if (!at.has_parent() || at.file_name().empty()) return path;
        rest.emplace_back(at.file_name());
        at = at.parent();
    }
}

Path as_git_has_it(git_repository* repo, const git_tree* tree, const Path& work, const Path& path) {
    using TreeOwner = lib::Owned<git_tree, git_tree_free>;
    TreeOwner held_tree;  // the subtree loaded on the way, when it is not `tree` itself
    const git_tree* current = tree;
    std::string out;
    Path on_disk = work;
    for (std::string_view c : path.components()) {
        if (c == "/" || c == "." || c == "..") continue;
        std::string name(c);
        const git_tree_entry* matched = nullptr;
        if (current != nullptr) {
            if (ostrel_core::text::is_valid_utf8(c)) matched = git_tree_entry_byname(current, name.c_str());
            // The tree may spell the name otherwise. If both spellings reach the same device and
            // inode, the disk takes them for one file: with "Notes" in the tree, "notes" becomes
            // "Notes". A name not on disk keeps the caller's spelling.
            if (matched == nullptr) {
                struct stat mine;
                const bool here = ::lstat((on_disk / c).bytes().c_str(), &mine) == 0;
                const std::size_t n = git_tree_entrycount(current);
                for (std::size_t i = 0; here && i < n && matched == nullptr; ++i) {
                    const git_tree_entry* e = git_tree_entry_byindex(current, i);
                    const char* entry_name = git_tree_entry_name(e);
                    struct stat theirs;
                    if (ostrel_core::text::is_valid_utf8(entry_name) &&
                        ::lstat((on_disk / entry_name).bytes().c_str(), &theirs) == 0 &&
                        theirs.st_dev == mine.st_dev && theirs.st_ino == mine.st_ino)
                        matched = e;
                }
            }
            if (matched != nullptr) {
                name = git_tree_entry_name(matched);
                git_tree* sub = nullptr;
                if (git_tree_entry_type(matched) == GIT_OBJECT_TREE &&
                    git_tree_lookup(&sub, repo, git_tree_entry_id(matched)) == 0) {
                    // The reset frees the earlier subtree, which owns `matched`, so the entry's
                    // name, type and id must have been read by now.
                    held_tree.reset(sub);
                    current = sub;
                } else {
                    current = nullptr;
                }
            } else {
                // Once a name is not in the tree, the names below it have nothing to be matched
                // with and are taken as written.
                current = nullptr;
            }
        }
        if (!out.empty()) out += '/';
        out += name;
        on_disk = on_disk / c;
    }
    return Path(std::move(out));
}

bool left_alone(const Path& work, const Path& path) {
    const auto components = path.components();
    Path built = work;
    for (std::size_t i = 0; i < components.size(); ++i) {
        built = built / components[i];
        // Only the folders above the last name are tested as stages, and both the name and is_ours
        // must agree.
        if (i + 1 < components.size() && ostrel_core::text::is_valid_utf8(components[i]) &&
            ostrel_core::fs::is_stage_name(components[i]) && ostrel_core::stage::is_ours(built))
            return true;
        struct stat st;
        // A ".git" folder or file marks another repository inside this one. The work tree's own is
        // not tested, since `built` has already taken a first name: for "sub/a.md" the test starts
        // at "sub/.git".
        if (::stat((built / ".git").bytes().c_str(), &st) == 0) return true;
    }
    return false;
}

std::vector<Path> yours(git_repository* repo, git_index* index, const Path& work, const Path& inside) {
    std::vector<Path> out;
    files_cpp::each_conflict(index, [&](const std::vector<const git_index_entry*>& sides) {
        const std::optional<Path> file = below(held(work, git_path(sides.front()->path)), inside);
        if (!file) return;
        bool user = false;
        // One name starting with a dot is enough, be it a folder or the file, counted from the
        // vault and not from the work tree.
        for (std::string_view c : file->components()) user = user || c.starts_with('.');
        for (const git_index_entry* side : sides) user = user || files_cpp::no_text(repo, side->id);
        if (user) out.push_back(*file);
    });
    // Different index paths can lead to one file through links, so equal results are merged;
    // unique needs them sorted.
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Gives true for a conflict only the user can settle, false for another conflict, and none for a
// file not in conflict.
std::expected<std::optional<bool>, Problem> in_conflict(const Path& vault, const Path& file) {
    std::expected<Place, Problem> at = place(vault);
    if (!at) return std::unexpected(std::move(at.error()));
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, at->repo.get()); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    lib::Index index(raw);
    // The 1 forces a fresh read from disk, dropping what the handle held in memory.
    if (int rc = git_index_read(index.get(), 1); rc < 0) return std::unexpected(told(lib::last(rc)));
    const std::vector<Path> users = yours(at->repo.get(), index.get(), at->work, at->inside);
    if (std::ranges::find(users, file) != users.end()) return true;
    bool found = false;
    const bool listed =
        files_cpp::each_conflict(index.get(), [&](const std::vector<const git_index_entry*>& sides) {
            for (const git_index_entry* side : sides) {
                if (below(held(at->work, git_path(side->path)), at->inside) == file) found = true;
            }
        });
    // yours does not tell when the conflicts could not be listed, so this second pass reports it;
    // otherwise the file would pass as free of conflict.
    if (!listed) return std::unexpected(told(lib::last(-1)));
    if (found) return false;
    return std::nullopt;
}

std::optional<Problem> expected(const Path& vault,
                                const std::optional<ostrel_core::git::Expectation>& expectation,
                                const Path& file) {
    if (!expectation) return std::nullopt;
    // The standing is checked for everyone who brings an expectation, the conflict below only for
    // an agent.
    if (std::optional<Problem> moved = stands(vault, expectation->standing)) return moved;
    if (!expectation->agent) return std::nullopt;
    const auto conflicted = in_conflict(vault, file);
    if (!conflicted) return conflicted.error();
    // The comparison with true matters: testing the optional alone would also refuse a conflict
    // answered with false, which an agent may settle.
    if (*conflicted == true) {
        return Problem{
            Problem::Message{ostrel_core::git::with("“{}” is in conflict and is yours to settle: a side of "
                                                    "it is no text, or too large to compare, or it "
                                                    "is in a folder whose name starts with a dot.",
                                                    ostrel_core::paths::rel_str(file))}};
    }
    return std::nullopt;
}

}  // namespace ostrel_git::repo
