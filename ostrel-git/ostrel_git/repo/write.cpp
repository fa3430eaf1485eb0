/*
 * Moves a branch, writes the index and brings work tree files to a commit's content, refusing
 * where something would be overwritten. `published` and `write_index` take git's lock file through
 * `OwnLock`, fill it and have it renamed over the real file, so a reader finds the old content or
 * the new. `check_out` and `restore` both write the index through `write_index`: the first after
 * libgit2 has updated the files and the index in memory, the second after setting the entries
 * itself, with the files left to `file_writes`. Both report a path in the way by name.
 */
#include "ostrel_git/repo/write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <git2/sys/index.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <memory>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/file_writes.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/own_lock.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo {

namespace write_cpp {

constexpr std::string_view kInTheWay =
    "A file stands where the merge would put one, or has changes the merge would overwrite ({}). Move it "
    "away or commit it first; nothing was changed.";
constexpr std::string_view kWouldBeLost =
    "Something was put where the merge wrote a file ({}), and would be lost. Move it away first; nothing was "
    "changed.";
constexpr std::string_view kNotRepo = "This vault is not a git repository.";
// Git's default marker length, used when the attribute gives no usable number.
constexpr std::size_t kMarkerSize = 7;

// A test build's point after each file a check-out wrote or removed (libgit2 reports each as it goes).
void wrote_file(git_checkout_options& opts) {
#ifdef QUONDEL_GIT_HOOKS
    opts.progress_cb = [](const char* path, std::size_t, std::size_t, void*) {
        if (path != nullptr) hooks::reach(hooks::At::WroteFile);
    };
#else
    (void)opts;
#endif
}

// A configured text; none when missing, unreadable or blank.
std::optional<std::string> configured(git_config* config, const char* key) {
    lib::Buf value;
    if (git_config_get_string_buf(&value.buf, config, key) < 0) return std::nullopt;
    std::string text = value.text();
    // A blank value counts as missing, so `author` reports a missing identity and never signs with
    // an empty name.
    if (ostrel_core::text::is_blank(text)) return std::nullopt;
    return text;
}

// The conflict marker length for `path`, from its "conflict-marker-size" attribute: "12" and "+12"
// give 12, while "0", "-3", "12x", a number too large for 64 bits or no value at all give 7.
std::size_t marker_size(git_repository* repo, const Path& path) {
    const char* value = nullptr;
    if (git_attr_get(&value, repo, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.bytes().c_str(),
                     "conflict-marker-size") < 0 ||
        git_attr_value(value) != GIT_ATTR_VALUE_STRING)
        return kMarkerSize;
    std::string_view digits = ostrel_core::text::trim(value);
    // `from_chars` accepts no plus sign, so one is taken off by hand.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // The number must reach the end of the text; otherwise "12x" would be read as 12.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || size == 0)
        return kMarkerSize;
    return static_cast<std::size_t>(size);
}

// Whether a line of `bytes` starts with a run of exactly `size` '<' or '>' that ends the line or
// is followed by a space. With size 7, "<<<<<<< ours" counts; eight '<' or "<<<<<<<x" do not. A
// line of '=' is passed over, since ordinary text uses such lines as underlines.
bool marked(std::string_view bytes, std::size_t size) {
    for (std::size_t at = 0; at <= bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        // Past the last line this is beyond `bytes.size()`, which ends the loop even when the text
        // has no final newline.
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || (line[0] != '<' && line[0] != '>')) continue;
        // A line made of one character only gives `npos`, which the minimum turns into the line's
        // length.
        const std::size_t run = std::min(line.find_first_not_of(line[0]), line.size());
        if (run == size && (run == line.size() || line[run] == ' ')) return true;
    }
    return false;
}

// Called by libgit2 for each path the check-out finds in conflict; `payload` is the list of names
// handed to `safely`, which is filled with the paths in display form.
int notified(git_checkout_notify_t, const char* path, const git_diff_file*, const git_diff_file*,
             const git_diff_file*, void* payload) {
    if (path != nullptr)
        static_cast<std::vector<std::string>*>(payload)->push_back(
            ostrel_core::paths::rel_str(git_path(path)));
    return 0;  // never stops the survey: every file in the way is named
}

// The entries of `from` (conflicts included), its resolve-undo and conflict names, its version and its
// capabilities, into `to`.
int copied(git_index* to, git_index* from) {
    // Capabilities go before the entries, so that these are added under the same rule on upper and
    // lower case as in the source.
    if (int rc = git_index_set_caps(to, git_index_caps(from)); rc < 0) return rc;
    if (int rc = git_index_set_version(to, git_index_version(from)); rc < 0) return rc;
    for (std::size_t i = 0, n = git_index_entrycount(from); i < n; ++i) {
        if (int rc = git_index_add(to, git_index_get_byindex(from, i)); rc < 0) return rc;
    }
    for (std::size_t i = 0, n = git_index_reuc_entrycount(from); i < n; ++i) {
        const git_index_reuc_entry* e = git_index_reuc_get_byindex(from, i);
        // The three slots are the ancestor's, our and their side of a conflict already resolved;
        // git keeps them so that the resolution can be undone.
        if (int rc = git_index_reuc_add(to, e->path, e->mode[0], &e->oid[0], e->mode[1], &e->oid[1],
                                        e->mode[2], &e->oid[2]);
            rc < 0)
            return rc;
    }
    for (std::size_t i = 0, n = git_index_name_entrycount(from); i < n; ++i) {
        const git_index_name_entry* e = git_index_name_get_byindex(from, i);
        if (int rc = git_index_name_add(to, e->ancestor, e->ours, e->theirs); rc < 0) return rc;
    }
    return 0;
}

// The full bytes of the file at `path`. A read that fails midway gives none, never the part read
// so far; an empty file gives an empty text, not none.
std::optional<std::string> whole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal that arrives during the read is no failure; the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            (void)::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    (void)::close(fd);
    return out;
}

// Whether a move of the reference `name` gets a line in its reflog, as libgit2 decides it: always where
// its log is there; else as "core.logAllRefUpdates" says (by default: but in a bare repository), for
// branches, remote-tracking branches, notes and HEAD, or for every reference ("always").
bool logged(git_repository* repo, const std::string& name, const std::string& log) {
    struct stat st;
    if (::lstat(log.c_str(), &st) == 0) return true;
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) < 0) return false;
    const lib::Config config(raw);
    lib::Buf value;
    std::string all = git_repository_is_bare(repo) ? "false" : "true";
    if (git_config_get_string_buf(&value.buf, config.get(), "core.logallrefupdates") == 0) all = value.text();
    for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (all == "always") return true;
    int yes = 0;
    // Other spellings are left to git's own parser, so "yes", "on" or "1" work as "true" does; a
    // value it cannot read means no log.
    if (all != "true" && (git_config_parse_bool(&yes, all.c_str()) < 0 || yes == 0)) return false;
    return name == "HEAD" || name.starts_with("refs/heads/") || name.starts_with("refs/remotes/") ||
           name.starts_with("refs/notes/");
}

}  // namespace write_cpp

// Appends the move from `old` to `id` to the reflog of `name`, and to that of HEAD when HEAD
// points at it. Without `by` the line is signed with the configured identity, or "unknown" where
// there is none. It returns nothing: a line that cannot be written does not stop the caller's move
// of the branch.
void log_move(git_repository* repo, const std::string& name, const git_oid& old, const git_oid& id,
              const std::string& message, const git_signature* by) {
    using namespace write_cpp;
    git_signature* raw = nullptr;
    if (by != nullptr
            ? git_signature_dup(&raw, by) < 0
            : git_signature_default(&raw, repo) < 0 && git_signature_now(&raw, "unknown", "unknown") < 0)
        return;
    const lib::Signature who(raw);
    const int offset = who.get()->when.offset;
    // The offset is in minutes, and the remainder by 6000 keeps the hours within two digits. An
    // offset of -330 gives the sign '-' and 330 minutes: 330 / 600 is 0, 330 / 60 % 10 is 5, 330 %
    // 60 / 10 is 3 and 330 % 10 is 0, so the zone reads "-0530".
    const int minutes = (offset < 0 ? -offset : offset) % (100 * 60);
    const std::string zone = std::string(1, offset < 0 ? '-' : '+') + static_cast<char>('0' + minutes / 600) +
                             static_cast<char>('0' + minutes / 60 % 10) +
                             static_cast<char>('0' + minutes % 60 / 10) +
                             static_cast<char>('0' + minutes % 10);
    std::string line = lib::hex(old) + " " + lib::hex(id) + " " + who.get()->name + " <" + who.get()->email +
                       "> " + std::to_string(who.get()->when.time) + " " + zone;
    if (!message.empty()) {
        std::string text = message;
        // A reflog entry is a single line, so a commit message of several lines is joined with
        // spaces; a newline left inside would read as the start of another entry.
        std::ranges::replace(text, '\n', ' ');
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        line += "\t" + text;
    }
    line += "\n";
    const auto append = [&](const std::string& ref, const std::string& folder) {
        const std::string log = folder + "logs/" + ref;
        if (!logged(repo, ref, log)) return;
        // Makes each missing folder above the log, from the top down: a branch "topic/x" needs
        // "logs/refs/heads/topic". The search starts at 1 to skip the root's slash. A failed
        // `mkdir` is passed over, as the folder mostly exists already; the open below shows
        // whether the path is there.
        for (std::size_t slash = log.find('/', 1); slash != std::string::npos;
             slash = log.find('/', slash + 1))
            (void)::mkdir(log.substr(0, slash).c_str(), 0777);
        // Append mode puts the line after whatever the log holds at the moment of the write.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) return;
        (void)!::write(fd, line.data(), line.size());
        (void)::close(fd);
    };
    // Branches are shared by all linked work trees, so their logs lie in the common folder; HEAD
    // belongs to one work tree, so its log lies in that tree's own git folder.
    append(name, git_repository_commondir(repo));
    git_reference* head_raw = nullptr;
    if (git_reference_lookup(&head_raw, repo, "HEAD") == 0) {
        const lib::Reference head(head_raw);
        if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC &&
            std::string_view(git_reference_symbolic_target(head.get())) == name)
            append("HEAD", git_repository_path(repo));
    }
}

// The signature for a commit made at `time`, from the configured name and email. Both must be set,
// or the answer is `NoIdentity`; no name is made up from the system's user.
std::expected<lib::Signature, Problem> author(git_repository* repo, std::int64_t time) {
    git_config* raw = nullptr;
    if (int rc = git_repository_config(&raw, repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    const lib::Config config(raw);
    const std::optional<std::string> name = write_cpp::configured(config.get(), "user.name");
    const std::optional<std::string> email = write_cpp::configured(config.get(), "user.email");
    if (!name || !email) return std::unexpected(Problem{Problem::NoIdentity{}});
    int offset = 0;
    // This signature is made only to learn the local time zone's offset and is then freed; if it
    // cannot be made, the offset stays 0, which is UTC.
    git_signature* now = nullptr;
    if (git_signature_default(&now, repo) == 0) {
        offset = now->when.offset;
        git_signature_free(now);
    }
    git_signature* made = nullptr;
    if (int rc = git_signature_new(&made, name->c_str(), email->c_str(), time, offset); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    return lib::Signature(made);
}

// Moves `branch` to `id` if HEAD points at it and it still stands at `expected` (none: the branch
// must not exist yet). True means moved; false means that one of these did not hold and the branch
// was left alone; a `Problem` means that a lookup, the lock or the write failed.
std::expected<bool, Problem> published(git_repository* repo, const std::string& branch,
                                       const std::optional<std::string>& expected, const git_oid& id,
                                       const std::string& message) {
    git_reference* raw = nullptr;
    if (int rc = git_reference_lookup(&raw, repo, "HEAD"); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Reference head(raw);
    // A detached HEAD, or one switched to another branch since the caller looked, gives false.
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC ||
        std::string_view(git_reference_symbolic_target(head.get())) != branch)
        return false;
    // git's lock of the branch is taken by the step itself (`OwnLock`, its pin in the common git folder);
    // the branch is compared while it is held, so no program that keeps to git's locks moves it in between.
    // The branch's file gets the new id, its reflog the move, as git writes them.
    const std::string held = ref_lock(repo, branch);
    // The branch's file is the lock's path without its ending: "refs/heads/main.lock" gives
    // "refs/heads/main".
    const std::string file = held.substr(0, held.size() - std::string_view(".lock").size());
    OwnLock lock;
    const std::string pin =
        std::string(git_repository_commondir(repo)) + "quondel-" + own_mark() + ".ref.held";
    if (const int code = lock.take(held, pin); code != 0) {
        // The lock file is already there, so another program holds the branch; this gets a message
        // of its own, apart from failures of the system.
        if (code == EEXIST) return std::unexpected(locked_by_other(repo, held));
        return std::unexpected(Problem{Problem::Message{ostrel_core::errors::Error::os(code).text()}});
    }
    hooks::reach(hooks::At::Publishing);
    git_oid now;
    const int found = git_reference_name_to_id(&now, repo, branch.c_str());
    // Not found is a valid state here, a branch without a commit; other failures end the step
    // before anything is written.
    if (found < 0 && found != GIT_ENOTFOUND) return std::unexpected(told(lib::last(found)));
    if (expected) {
        git_oid current;
        if (git_oid_fromstr(&current, expected->c_str()) < 0) return false;
        if (found < 0 || git_oid_cmp(&now, &current) != 0) return false;
    } else if (found == 0) {
        // The caller expected a branch with no commit, but one has appeared; writing now would
        // drop that commit from the branch.
        return false;
    }
    // Stays all zeros for a branch's first commit, which is how git's reflog marks a reference
    // that did not exist before.
    git_oid old{};
    if (found == 0) old = now;
    // Logged while the lock is still held, since `put` renames the lock into place and so ends the
    // hold.
    log_move(repo, branch, old, id, message);
    if (const int code = lock.put(lib::hex(id) + "\n", file); code != 0)
        return std::unexpected(Problem{Problem::Message{ostrel_core::errors::Error::os(code).text()}});
    return true;
}

// Writes `index` to its file and returns 0, or a negative libgit2 code with its error set, so that
// callers can use `lib::last`. Up to the rename in `put` a failure leaves the index file as it
// was; if the final read fails, the file already has the new content.
int write_index(git_index* index) {
    using namespace write_cpp;
    const char* at = git_index_path(index);
    // An index that exists only in memory has no path, and so nothing to lock or rename.
    if (at == nullptr) {
        git_error_set_str(GIT_ERROR_INDEX, "the index has no file");
        return -1;
    }
    const std::string path = at;
    const std::string lock = path + ".lock";
    // The app's mark in the name keeps two running apps from writing the same side file.
    const std::string aside = path + ".quondel-" + own_mark();
    // git's lock of the index is made by the step itself (`OwnLock`, its pin beside the index). libgit2
    // writes the entries into another file of the step's own, whose bytes then go into the lock, which is
    // renamed into place.
    OwnLock held;
    if (const int code = held.take(lock, aside + ".held"); code != 0) {
        const std::string said = "failed to lock file '" + lock + "' for writing";
        // A lock held by another is reported with the code libgit2 itself uses for it, so callers
        // can tell it from a failure of the system.
        git_error_set_str(code == EEXIST ? GIT_ERROR_INDEX : GIT_ERROR_OS, said.c_str());
        return code == EEXIST ? GIT_ELOCKED : -1;
    }
    const auto done = [&](int rc) {
        (void)::unlink(aside.c_str());
        return rc;
    };
    hooks::reach(hooks::At::WritingIndex);
    // A file left at `aside` is removed before the open, which would otherwise load its entries
    // and mix them with those copied in.
    git_index* raw = nullptr;
    (void)::unlink(aside.c_str());
    if (int rc = git_index_open(&raw, aside.c_str()); rc < 0) return done(rc);
    const lib::Index copy(raw);
    if (int rc = copied(copy.get(), index); rc < 0) return done(rc);
    // libgit2 takes a lock for this write too, but one named after `aside`, so it does not run
    // into the index lock already held here.
    if (int rc = git_index_write(copy.get()); rc < 0) return done(rc);
    const std::optional<std::string> bytes = whole(aside);
    if (!bytes || held.put(*bytes, path) != 0) {
        git_error_set_str(GIT_ERROR_OS, ("failed to write the index '" + path + "'").c_str());
        return done(-1);
    }
    // The index object learns what its file holds now, as after its own write.
    if (int rc = git_index_read(index, 1); rc < 0) return done(rc);
    hooks::reach(hooks::At::WroteIndex);
    return done(0);
}

// Refuses `paths` whose content git would convert between the repository and the work tree; none
// means that no such path was found. `lookup` tells libgit2 where to read the attributes, and
// `sentence` has a place for the first one met.
std::optional<Problem> fit(git_repository* repo, const Path& work, const Path& inside,
                           std::span<const Path> paths, std::uint32_t lookup, std::string_view sentence) {
    std::vector<std::string> names;
    std::string first;
    for (const Path& path : paths) {
        for (const char* attribute : {"filter", "working-tree-encoding"}) {
            const char* value = nullptr;
            if (int rc = git_attr_get(&value, repo, lookup, path.bytes().c_str(), attribute); rc < 0)
                return told(lib::last(rc));
            // Only an attribute with a value names a filter or an encoding; one that is unset, or
            // merely set, is passed over.
            if (git_attr_value(value) != GIT_ATTR_VALUE_STRING) continue;
            // The sentence quotes one attribute, such as "filter=x", while the list after it names
            // the paths found.
            if (names.empty()) first = std::string(attribute) + "=" + value;
            // A path below `inside` is shown relative to it, any other by its repository path.
            const std::optional<Path> in_vault = below(held(work, path), inside);
            names.push_back(ostrel_core::paths::rel_str(in_vault && !in_vault->empty() ? *in_vault : path));
        }
    }
    if (names.empty()) return std::nullopt;
    return Problem{Problem::Message{ostrel_core::git::with(sentence, first) + " " + some(names)}};
}

// Looks for markers of the path's own length and then of the default one: with the attribute at
// 10, a line of seven '<' written by a tool that ignores the attribute is still found.
bool has_marks(git_repository* repo, const Path& path, std::string_view bytes) {
    const std::size_t size = write_cpp::marker_size(repo, path);
    if (write_cpp::marked(bytes, size)) return true;
    return size != write_cpp::kMarkerSize && write_cpp::marked(bytes, write_cpp::kMarkerSize);
}

// Options for a check-out that stops rather than overwrite changed or ignored files, and collects
// the paths in the way into `names`. They keep a pointer to `names`, which must therefore outlive
// their use.
git_checkout_options safely(std::vector<std::string>& names) {
    git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
    opts.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_DONT_OVERWRITE_IGNORED;
    opts.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
    opts.notify_cb = &write_cpp::notified;
    opts.notify_payload = &names;
    write_cpp::wrote_file(opts);
    return opts;
}

// Brings the files and the index to `target`; the branch is not moved here. The index is written
// only after the check-out succeeded.
std::optional<Problem> check_out(git_repository* repo, const git_object* target) {
    std::vector<std::string> names;
    git_checkout_options opts = safely(names);
    // The check-out brings the repository's index up to date in memory; the step's own write puts it on disk.
    opts.checkout_strategy |= GIT_CHECKOUT_DONT_WRITE_INDEX;
    if (std::optional<Problem> p = checked(git_checkout_tree(repo, target, &opts), names)) return p;
    git_index* raw = nullptr;
    // The repository hands out the index object it keeps, the same one the check-out has just
    // updated, so its new entries are what gets written.
    if (int rc = git_repository_index(&raw, repo); rc < 0) return told(lib::last(rc));
    const lib::Index index(raw);
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    return std::nullopt;
}

std::optional<Problem> checked(int rc, const std::vector<std::string>& names) {
    if (rc >= 0) return std::nullopt;
    // Names collected during the survey tell the user more than libgit2's general error, so they
    // come first.
    if (!names.empty()) return in_the_way(names);
    return told(lib::last(rc));
}

Problem in_the_way(std::span<const std::string> names) {
    return Problem{Problem::Message{ostrel_core::git::with(write_cpp::kInTheWay, some(names))}};
}

// Whether the nearest existing thing above `path`, within `root`, is not a folder. For "/w/a/b/c"
// with a file at "/w/a", the look at "/w/a/b" fails, then "/w/a" is found and gives true. A
// symbolic link counts as no folder, as `lstat` does not follow it.
bool no_folder(const Path& root, const Path& path) {
    for (Path at = path; at.has_parent();) {
        at = at.parent();
        if (!at.starts_with(root)) return false;
        struct stat st;
        if (::lstat(at.bytes().c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    }
    return false;
}

// What keeps a file from being put at `path`: the path itself when a folder with something in it
// stands there, or the nearest parent that is neither a folder nor a link. With a regular file at
// "a/b", asking for "a/b/c" gives "a/b". An empty folder or a file at `path` itself is not in the
// way.
std::optional<Path> blocked(const Path& work, const Path& path) {
    const Path place = work / path;
    struct stat st;
    if (::lstat(place.bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        struct Closer {
            void operator()(DIR* d) const { ::closedir(d); }
        };
        const std::unique_ptr<DIR, Closer> dir(::opendir(place.bytes().c_str()));
        while (dir) {
            const dirent* e = ::readdir(dir.get());
            if (e == nullptr) break;
            const std::string_view name = e->d_name;
            if (name != "." && name != "..") return path;
        }
    }
    for (Path at = path; at.has_parent();) {
        at = at.parent();
        if (at.empty()) break;
        if (::lstat((work / at).bytes().c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
            return at;
    }
    return std::nullopt;
}

// Sets `paths` back to what `commit` holds, in the index and the work tree, and `index_only` in
// the index alone. A path the commit lacks loses its index entry. `mark` ends the names of the
// side files; when empty, this app's own mark is used.
std::optional<Problem> restore(git_repository* repo, const git_commit* commit, std::span<const Path> paths,
                               std::span<const Path> index_only, std::string_view mark) {
    if (paths.empty() && index_only.empty()) return std::nullopt;
    git_tree* tree_raw = nullptr;
    if (int rc = git_commit_tree(&tree_raw, commit); rc < 0) return told(lib::last(rc));
    const lib::Tree tree(tree_raw);
    const char* workdir = git_repository_workdir(repo);
    if (workdir == nullptr) return refused(write_cpp::kNotRepo);
    const Path work(workdir);
    std::vector<std::string> lost;
    // All paths are checked before the first change, so a refusal can name each obstacle and
    // truthfully say that nothing was changed.
    for (const Path& path : paths) {
        if (std::optional<Path> in_way = blocked(work, path))
            lost.push_back(ostrel_core::paths::rel_str(*in_way));
    }
    if (!lost.empty()) {
        std::sort(lost.begin(), lost.end());
        lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
        return Problem{Problem::Message{ostrel_core::git::with(write_cpp::kWouldBeLost, some(lost))}};
    }
    // Worked out before the index is touched, so an error here leaves the index as it was.
    const std::expected<std::vector<FileWrite>, Problem> writes = file_writes::to_commit(repo, commit, paths);
    if (!writes) return writes.error();
    git_index* index_raw = nullptr;
    if (int rc = git_repository_index(&index_raw, repo); rc < 0) return told(lib::last(rc));
    const lib::Index index(index_raw);
    // The forced read drops unsaved changes of the index object, so the entries are set on top of
    // what the file holds now.
    if (int rc = git_index_read(index.get(), 1); rc < 0) return told(lib::last(rc));
    std::vector<Path> all(paths.begin(), paths.end());
    all.insert(all.end(), index_only.begin(), index_only.end());
    for (const Path& path : all) {
        // Conflict entries are separate from the plain entry added below and would stay beside it,
        // leaving the path in conflict; a path without any is no error.
        const std::string& p = path.bytes();
        (void)git_index_conflict_remove(index.get(), p.c_str());
        git_tree_entry* raw = nullptr;
        const bool found = git_tree_entry_bypath(&raw, tree.get(), p.c_str()) == 0;
        const std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> entry(raw,
                                                                                    &git_tree_entry_free);
        // A folder in the commit at this path means that the commit has no file there, so the
        // entry goes, as for a path not found.
        if (!found || git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE) {
            (void)git_index_remove_bypath(index.get(), p.c_str());
        } else {
            // Only path, mode and id are filled in. The size and times stay zero until `enter` has
            // the written files to take them from.
            git_index_entry put{};
            put.path = p.c_str();
            put.mode = git_tree_entry_filemode(entry.get());
            put.id = *git_tree_entry_id(entry.get());
            if (int rc = git_index_add(index.get(), &put); rc < 0) return told(lib::last(rc));
        }
    }
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    // Nothing is left to write in the work tree, as when only `index_only` was given.
    if (writes->empty()) return std::nullopt;
    // Each file whole, through a side file of the step's own renamed into place; the index then learns the
    // files' stat data.
    if (std::optional<Problem> p = file_writes::put(repo, *writes, mark.empty() ? own_mark() : mark))
        return p;
    if (std::optional<Problem> p = file_writes::enter(repo, index.get(), *writes)) return p;
    // The second write saves the stat data, which could not be known before the files were in
    // place.
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    return std::nullopt;
}

}  // namespace ostrel_git::repo
