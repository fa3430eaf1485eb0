#include "ostrel_git/repo/write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <git2/sys/index.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/file_writes.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/hooks.hpp"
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
    if (ostrel_core::text::is_blank(text)) return std::nullopt;
    return text;
}

std::size_t marker_size(git_repository* repo, const Path& path) {
    const char* value = nullptr;
    if (git_attr_get(&value, repo, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.bytes().c_str(),
                     "conflict-marker-size") < 0 ||
        git_attr_value(value) != GIT_ATTR_VALUE_STRING)
        return kMarkerSize;
    std::string_view digits = ostrel_core::text::trim(value);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || size == 0)
        return kMarkerSize;
    return static_cast<std::size_t>(size);
}

bool marked(std::string_view bytes, std::size_t size) {
    for (std::size_t at = 0; at <= bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || (line[0] != '<' && line[0] != '>')) continue;
        const std::size_t run = std::min(line.find_first_not_of(line[0]), line.size());
        if (run == size && (run == line.size() || line[run] == ' ')) return true;
    }
    return false;
}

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
    if (int rc = git_index_set_caps(to, git_index_caps(from)); rc < 0) return rc;
    if (int rc = git_index_set_version(to, git_index_version(from)); rc < 0) return rc;
    for (std::size_t i = 0, n = git_index_entrycount(from); i < n; ++i) {
        if (int rc = git_index_add(to, git_index_get_byindex(from, i)); rc < 0) return rc;
    }
    for (std::size_t i = 0, n = git_index_reuc_entrycount(from); i < n; ++i) {
        const git_index_reuc_entry* e = git_index_reuc_get_byindex(from, i);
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

std::optional<std::string> whole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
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

bool all_written(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace write_cpp

std::expected<lib::Signature, Problem> author(git_repository* repo, std::int64_t time) {
    git_config* raw = nullptr;
    if (int rc = git_repository_config(&raw, repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    const lib::Config config(raw);
    const std::optional<std::string> name = write_cpp::configured(config.get(), "user.name");
    const std::optional<std::string> email = write_cpp::configured(config.get(), "user.email");
    if (!name || !email) return std::unexpected(Problem{Problem::NoIdentity{}});
    int offset = 0;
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

std::expected<bool, Problem> published(git_repository* repo, const std::string& branch,
                                       const std::optional<std::string>& expected, const git_oid& id,
                                       const std::string& message) {
    git_reference* raw = nullptr;
    if (int rc = git_reference_lookup(&raw, repo, "HEAD"); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Reference head(raw);
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC ||
        std::string_view(git_reference_symbolic_target(head.get())) != branch)
        return false;
    // git's lock of the branch is taken first and noted in the step's record as soon as it is held; the
    // branch is compared while it is held, so no program that keeps to git's locks moves it in between.
    git_transaction* raw_tx = nullptr;
    if (int rc = git_transaction_new(&raw_tx, repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    const std::string held = ref_lock(repo, branch);
    bool locked = false;
    const auto free_tx = [&](git_transaction* t) {
        git_transaction_free(t);
        if (locked) released(held);
    };
    const std::unique_ptr<git_transaction, decltype(free_tx)> tx(raw_tx, free_tx);
    if (int rc = git_transaction_lock_ref(tx.get(), branch.c_str()); rc < 0) {
        if (rc == GIT_ELOCKED) return std::unexpected(locked_by_other(repo, held));
        return std::unexpected(told(lib::last(rc)));
    }
    locked = true;
    holding(held);
    hooks::reach(hooks::At::Publishing);
    git_oid now;
    const int found = git_reference_name_to_id(&now, repo, branch.c_str());
    if (found < 0 && found != GIT_ENOTFOUND) return std::unexpected(told(lib::last(found)));
    if (expected) {
        git_oid current;
        if (git_oid_fromstr(&current, expected->c_str()) < 0) return false;
        if (found < 0 || git_oid_cmp(&now, &current) != 0) return false;
    } else if (found == 0) {
        return false;
    }
    if (int rc = git_transaction_set_target(tx.get(), branch.c_str(), &id, nullptr, message.c_str()); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    if (int rc = git_transaction_commit(tx.get()); rc < 0) {
        if (rc == GIT_ELOCKED) return std::unexpected(locked_by_other(repo, held));
        return std::unexpected(told(lib::last(rc)));
    }
    return true;
}

int write_index(git_index* index) {
    using namespace write_cpp;
    const char* at = git_index_path(index);
    if (at == nullptr) {
        git_error_set_str(GIT_ERROR_INDEX, "the index has no file");
        return -1;
    }
    const std::string path = at;
    const std::string lock = path + ".lock";
    const std::string aside = path + ".quondel-" + own_mark();
    const std::string pin = aside + ".held";
    // git's lock of the index is made by the step itself: first as a file of the step's own (its pin), whose
    // identity is noted in the step's record, then linked to the lock's name, which succeeds only where there
    // is no lock (as git's own making of it). libgit2 writes the entries into another file of the step's
    // own, whose bytes then go into the lock, which is renamed into place; the pin goes last.
    (void)::unlink(pin.c_str());
    const int fd = ::open(pin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        git_error_set_str(GIT_ERROR_OS, ("failed to lock file '" + lock + "' for writing").c_str());
        return -1;
    }
    holding_pinned(lock, pin);
    if (::link(pin.c_str(), lock.c_str()) != 0) {
        const int code = errno;
        (void)::close(fd);
        (void)::unlink(pin.c_str());
        released(lock);
        const std::string said = "failed to lock file '" + lock + "' for writing";
        git_error_set_str(code == EEXIST ? GIT_ERROR_INDEX : GIT_ERROR_OS, said.c_str());
        return code == EEXIST ? GIT_ELOCKED : -1;
    }
    bool renamed = false;
    const auto done = [&](int rc) {
        (void)::close(fd);
        (void)::unlink(aside.c_str());
        if (!renamed) (void)::unlink(lock.c_str());
        (void)::unlink(pin.c_str());
        released(lock);
        return rc;
    };
    hooks::reach(hooks::At::WritingIndex);
    git_index* raw = nullptr;
    (void)::unlink(aside.c_str());
    if (int rc = git_index_open(&raw, aside.c_str()); rc < 0) return done(rc);
    const lib::Index copy(raw);
    if (int rc = copied(copy.get(), index); rc < 0) return done(rc);
    if (int rc = git_index_write(copy.get()); rc < 0) return done(rc);
    const std::optional<std::string> bytes = whole(aside);
    if (!bytes || ::ftruncate(fd, 0) != 0 || !all_written(fd, *bytes) || ::fsync(fd) != 0 ||
        ::rename(lock.c_str(), path.c_str()) != 0) {
        git_error_set_str(GIT_ERROR_OS, ("failed to write the index '" + path + "'").c_str());
        return done(-1);
    }
    renamed = true;
    // The index object learns what its file holds now, as after its own write.
    if (int rc = git_index_read(index, 1); rc < 0) return done(rc);
    hooks::reach(hooks::At::WroteIndex);
    return done(0);
}

std::optional<Problem> fit(git_repository* repo, const Path& work, const Path& inside,
                           std::span<const Path> paths, std::uint32_t lookup, std::string_view sentence) {
    std::vector<std::string> names;
    std::string first;
    for (const Path& path : paths) {
        for (const char* attribute : {"filter", "working-tree-encoding"}) {
            const char* value = nullptr;
            if (int rc = git_attr_get(&value, repo, lookup, path.bytes().c_str(), attribute); rc < 0)
                return told(lib::last(rc));
            if (git_attr_value(value) != GIT_ATTR_VALUE_STRING) continue;
            if (names.empty()) first = std::string(attribute) + "=" + value;
            const std::optional<Path> in_vault = below(held(work, path), inside);
            names.push_back(ostrel_core::paths::rel_str(in_vault && !in_vault->empty() ? *in_vault : path));
        }
    }
    if (names.empty()) return std::nullopt;
    return Problem{Problem::Message{ostrel_core::git::with(sentence, first) + " " + some(names)}};
}

bool has_marks(git_repository* repo, const Path& path, std::string_view bytes) {
    const std::size_t size = write_cpp::marker_size(repo, path);
    if (write_cpp::marked(bytes, size)) return true;
    return size != write_cpp::kMarkerSize && write_cpp::marked(bytes, write_cpp::kMarkerSize);
}

git_checkout_options safely(std::vector<std::string>& names) {
    git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
    opts.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_DONT_OVERWRITE_IGNORED;
    opts.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
    opts.notify_cb = &write_cpp::notified;
    opts.notify_payload = &names;
    write_cpp::wrote_file(opts);
    return opts;
}

std::optional<Problem> check_out(git_repository* repo, const git_object* target) {
    std::vector<std::string> names;
    git_checkout_options opts = safely(names);
    // The check-out brings the repository's index up to date in memory; the step's own write puts it on disk.
    opts.checkout_strategy |= GIT_CHECKOUT_DONT_WRITE_INDEX;
    if (std::optional<Problem> p = checked(git_checkout_tree(repo, target, &opts), names)) return p;
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, repo); rc < 0) return told(lib::last(rc));
    const lib::Index index(raw);
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    return std::nullopt;
}

std::optional<Problem> checked(int rc, const std::vector<std::string>& names) {
    if (rc >= 0) return std::nullopt;
    if (!names.empty()) return in_the_way(names);
    return told(lib::last(rc));
}

Problem in_the_way(std::span<const std::string> names) {
    return Problem{Problem::Message{ostrel_core::git::with(write_cpp::kInTheWay, some(names))}};
}

bool no_folder(const Path& root, const Path& path) {
    for (Path at = path; at.has_parent();) {
        at = at.parent();
        if (!at.starts_with(root)) return false;
        struct stat st;
        if (::lstat(at.bytes().c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    }
    return false;
}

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
    for (const Path& path : paths) {
        if (std::optional<Path> in_way = blocked(work, path))
            lost.push_back(ostrel_core::paths::rel_str(*in_way));
    }
    if (!lost.empty()) {
        std::sort(lost.begin(), lost.end());
        lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
        return Problem{Problem::Message{ostrel_core::git::with(write_cpp::kWouldBeLost, some(lost))}};
    }
    const std::expected<std::vector<FileWrite>, Problem> writes = file_writes::to_commit(repo, commit, paths);
    if (!writes) return writes.error();
    git_index* index_raw = nullptr;
    if (int rc = git_repository_index(&index_raw, repo); rc < 0) return told(lib::last(rc));
    const lib::Index index(index_raw);
    if (int rc = git_index_read(index.get(), 1); rc < 0) return told(lib::last(rc));
    std::vector<Path> all(paths.begin(), paths.end());
    all.insert(all.end(), index_only.begin(), index_only.end());
    for (const Path& path : all) {
        const std::string& p = path.bytes();
        (void)git_index_conflict_remove(index.get(), p.c_str());
        git_tree_entry* raw = nullptr;
        const bool found = git_tree_entry_bypath(&raw, tree.get(), p.c_str()) == 0;
        const std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> entry(raw,
                                                                                    &git_tree_entry_free);
        if (!found || git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE) {
            (void)git_index_remove_bypath(index.get(), p.c_str());
        } else {
            git_index_entry put{};
            put.path = p.c_str();
            put.mode = git_tree_entry_filemode(entry.get());
            put.id = *git_tree_entry_id(entry.get());
            if (int rc = git_index_add(index.get(), &put); rc < 0) return told(lib::last(rc));
        }
    }
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    if (writes->empty()) return std::nullopt;
    // Each file whole, through a side file of the step's own renamed into place; the index then learns the
    // files' stat data.
    if (std::optional<Problem> p = file_writes::put(repo, *writes, mark.empty() ? own_mark() : mark))
        return p;
    if (std::optional<Problem> p = file_writes::enter(repo, index.get(), *writes)) return p;
    if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
    return std::nullopt;
}

}  // namespace ostrel_git::repo
