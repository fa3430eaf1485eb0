#include "ostrel_core/note/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ostrel_core/fs/beneath.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/leftovers.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/sys/parallel.hpp"

namespace ostrel_core::note {

namespace {

struct Listed {
    std::string name;
    unsigned char type;  // d_type
    ino_t ino = 0;       // d_ino: the entry's own inode
};

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Every entry of the folder `d` reads, or the errno of a failed read.
int read_entries(DIR* d, std::vector<Listed>& out) {
    for (;;) {
        errno = 0;
        dirent* e = readdir(d);
        if (!e) {
            if (errno != 0) return errno;
            break;
        }
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        out.push_back(Listed{std::string(name), e->d_type, e->d_ino});
    }
    return 0;
}

// Every entry of a folder, or the errno of the failure (of opening it or of reading any entry).
int list_dir(const std::string& dir, std::vector<Listed>& out) {
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d) return errno;
    return read_entries(d.get(), out);
}

std::optional<Path> realpath_of(const std::string& p) {
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(p.c_str(), nullptr), &std::free);
    if (!r) return std::nullopt;
    return Path(std::string(r.get()));
}

FileTime time_of(const struct stat& st) {
    auto d = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return FileTime(std::chrono::duration_cast<FileTime::duration>(d));
}

// The type of an entry, following a symbolic link: true for a folder, false for anything else, none
// when it could not be read. `regular` tells a regular file apart from FIFOs, sockets and devices.
struct Kind {
    bool known = false;
    bool folder = false;
    bool regular = false;
    bool link = false;
};

// The kind of the entry `name` of the folder `dirfd` (AT_FDCWD: `name` is a path), by its `d_type` where the
// listing gave one.
Kind kind_in(int dirfd, const char* name, unsigned char dtype) {
    Kind k;
    struct stat st {};
    if (dtype == DT_UNKNOWN) {
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return k;
        if (S_ISLNK(st.st_mode))
            dtype = DT_LNK;
        else if (S_ISDIR(st.st_mode))
            dtype = DT_DIR;
        else if (S_ISREG(st.st_mode))
            dtype = DT_REG;
        else
            dtype = DT_FIFO;  // any other type: neither folder nor regular file
    }
    if (dtype == DT_LNK) {
        k.link = true;
        if (::fstatat(dirfd, name, &st, 0) != 0) return k;
        k.known = true;
        k.folder = S_ISDIR(st.st_mode);
        k.regular = S_ISREG(st.st_mode);
        return k;
    }
    k.known = true;
    k.folder = dtype == DT_DIR;
    k.regular = dtype == DT_REG;
    return k;
}

Kind kind_of(const std::string& full, unsigned char dtype) {
    return kind_in(AT_FDCWD, full.c_str(), dtype);
}

// Whether walking into the folder whose canonical path is `canon` would go round: it is on the walk stack,
// or it holds the walk's own top folder (a link to the vault's parent, or to "/", leads back into the vault
// from above, after the whole tree around it).
bool loops(const std::vector<Path>& stack, const Path& canon) {
    return std::find(stack.begin(), stack.end(), canon) != stack.end() || stack.front().starts_with(canon);
}

std::string joined(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out += name;
    return out;
}

// A folder's own handle, for opening what it holds (and listing it: a folder that may not be read is still
// held, and its listing fails).
int dir_flags() {
    return O_PATH | O_DIRECTORY | O_CLOEXEC;
}

// Every entry of the folder held by `dir`, or the errno of the failure.
int list_at(const fs::File& dir, std::vector<Listed>& out) {
    // Straight to the kernel, as the listing itself.
    const int fd = ::openat(dir.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return errno;
    std::unique_ptr<DIR, DirCloser> d(::fdopendir(fd));
    if (!d) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    return read_entries(d.get(), out);
}

// The kind of the entry `name` of the folder held by `dir`.
Kind kind_at(const fs::File& dir, const std::string& name, unsigned char dtype) {
    return kind_in(dir.fd(), name.c_str(), dtype);
}

// The real path of the folder held by `dir`.
std::optional<Path> real_of(const fs::File& dir) {
    return realpath_of("/proc/self/fd/" + std::to_string(dir.fd()));
}

// One walk: the vault's real folder held, from which every folder inside it is opened.
struct Walk {
    const Path& root;
    const fs::Beneath* below;  // none: the root could not be held, nothing is opened below it
    ScanLists& lists;
    OldNotes& old;
};

// A folder entered: its handle, whether it lies outside the vault's real folder (it was reached through
// a link that leads out, or lies below such a folder), and its real path for the loop check.
struct Entered {
    fs::File dir;
    bool outside = false;
    bool link = false;
    Path canon;
};

// Whether the folder link met at the vault path `rel` is another program's swap: the walks since the vault
// was opened saw a real folder there, or such a swap. A link there when the vault was opened (the first
// walk has nothing before it), or made where nothing was, is the user's.
bool swapped_in(const ScanLists& lists, const std::string& rel) {
    if (lists.real_before != nullptr && lists.real_before->contains(Path(rel))) return true;
    if (lists.before == nullptr) return false;
    auto it = lists.before->find(Path(rel));
    return it != lists.before->end() && (!it->second.link || it->second.swapped);
}

// Whether the folder whose real path is `canon`, inside the walk's top folder `top`, is one the walk comes
// to by its own name: it lies under no folder that starts with a dot. A link to it gives it a second name.
bool walked_by_name(const Path& top, const Path& canon) {
    const std::vector<std::string_view> parts = canon.components();
    const auto below = parts.begin() + static_cast<std::ptrdiff_t>(top.components().size());
    return std::none_of(below, parts.end(), [](std::string_view part) { return part.starts_with('.'); });
}

// Records the folder `rel` as entered through `dir`.
void record_seen(ScanLists& lists, const std::string& rel, const fs::File& dir, bool link, bool outside) {
    struct stat st {};
    // A folder whose identity cannot be had matches nothing later.
    if (::fstat(dir.fd(), &st) != 0) st = {};
    lists.seen.emplace_back(Path(rel), SeenFolder{st.st_dev, st.st_ino, link, outside});
}

// Enters the folder entry `name` (vault path `v`) of the folder held by `dir`. A folder that is no link is
// opened from its folder's handle without following a link; a link that stays inside is followed from the
// vault's real folder (never out of it); only a link that leads out is followed as the user's link, and
// what lies behind it is marked as outside. Inside a folder that lies outside everything is outside.
std::optional<Entered> enter(const Walk& w, const fs::File& dir, bool outside, const std::string& name,
                             const std::string& v, const Kind& k, const Path& parent_canon) {
    Entered e;
    e.link = true;
    if (!outside && !k.link) {
        e.dir = fs::File(::openat(dir.fd(), name.c_str(), dir_flags() | O_NOFOLLOW, 0));
        if (e.dir.is_open()) {
            e.canon = parent_canon / name;
            e.link = false;
            return e;
        }
        if (errno != ELOOP && errno != ENOTDIR) return std::nullopt;
        // Swapped for a link since it was listed: as a link.
    }
    if (!outside && w.below != nullptr) {
        auto inside = w.below->open_at(Path(v), dir_flags());
        if (inside) {
            e.dir = std::move(*inside);
            auto real = real_of(e.dir);
            if (!real) return std::nullopt;
            e.canon = std::move(*real);
            return e;
        }
        if (!fs::leads_out(inside.error())) return std::nullopt;
    }
    e.outside = true;
    e.link = k.link || !outside;
    if (outside && !k.link) {
        e.dir = fs::File(::openat(dir.fd(), name.c_str(), dir_flags() | O_NOFOLLOW, 0));
        if (e.dir.is_open()) {
            auto real = real_of(e.dir);
            if (!real) return std::nullopt;
            e.canon = std::move(*real);
            return e;
        }
        if (errno != ELOOP && errno != ENOTDIR) return std::nullopt;
        e.link = true;
    }
    e.dir = fs::File(::openat(dir.fd(), name.c_str(), dir_flags(), 0));
    if (!e.dir.is_open()) return std::nullopt;
    auto real = real_of(e.dir);
    if (!real) return std::nullopt;
    e.canon = std::move(*real);
    return e;
}

void walk(const Walk& w, const fs::File& dir, bool outside, const std::string& rel,
          std::vector<Path>& stack) {
    ScanLists& lists = w.lists;
    OldNotes& old = w.old;
    std::vector<Listed> entries;
    if (int err = list_at(dir, entries); err != 0) {
        if (rel.empty() || err != ENOENT) lists.unreadable_folders.emplace_back(rel);
        return;
    }
    if (outside) lists.outside_folders.emplace_back(rel);
    // The device of the entries listed here, for the identity of the notes among them.
    struct stat held {};
    const std::uint64_t dev = ::fstat(dir.fd(), &held) == 0 ? static_cast<std::uint64_t>(held.st_dev) : 0;
    const std::string here = rel.empty() ? w.root.bytes() : (w.root / Path(rel)).bytes();
    for (const Listed& e : entries) {
        if (e.name.front() == '.') {
            if (fs::stage_number(e.name)) {
                Kind k = kind_at(dir, e.name, e.type);
                if (k.known && k.folder) lists.stage_dirs.emplace_back(joined(here, e.name));
            } else if (fs::withdrawal_owner(e.name)) {
                lists.withdrawals.emplace_back(joined(here, e.name));
            }
            continue;
        }
        Kind k = kind_at(dir, e.name, e.type);
        std::string v = rel.empty() ? e.name : rel + "/" + e.name;
        if (k.link && !(k.known && k.folder) && swapped_in(lists, v)) {
            // A link to no folder (to a file, to nothing, to itself) swapped in for a folder: recorded as the
            // swap it is, and nothing else.
            lists.seen.emplace_back(Path(v), SeenFolder{.link = true, .swapped = true});
            continue;
        }
        if (k.known && k.folder) {
            auto entered = enter(w, dir, outside, e.name, v, k, stack.back());
            if (!entered) continue;
            if (loops(stack, entered->canon)) continue;
            const bool swapped = entered->link && swapped_in(lists, v);
            // A link of the user's to a folder the walk comes to anyway is passed over as a loop is: one
            // note, one name.
            if (!swapped && entered->link && !entered->outside &&
                walked_by_name(stack.front(), entered->canon))
                continue;
            lists.folders.emplace_back(v);
            record_seen(lists, v, entered->dir, entered->link, entered->outside);
            if (swapped) {
                lists.seen.back().second.swapped = true;
                lists.outside_folders.emplace_back(v);
                continue;
            }
            stack.push_back(std::move(entered->canon));
            walk(w, entered->dir, entered->outside, v, stack);
            stack.pop_back();
            continue;
        }
        if (k.known && !k.regular) continue;
        if (!paths::is_note(Path(e.name))) {
            if (k.link) (swapped_in(lists, v) ? lists.file_swaps : lists.file_links).emplace_back(v);
            lists.files.emplace_back(std::move(v));
            continue;
        }

        Path vp(std::move(v));
        md::Eol eol = md::Eol::Lf;
        // A link where the walk before saw a regular file (or such a link) is another program's swap.
        bool swapped = false;
        // A note known from the previous scan is read again only when its file's time or length changed,
        // or when it was listed on the other side of a link out.
        if (auto it = old.find(vp); it != old.end()) {
            Note prev = std::move(it->second);
            old.erase(it);
            swapped = k.link && (!prev.linked || prev.swapped || swapped_in(lists, vp.bytes()));
            struct stat st {};
            if (prev.file_time && prev.read_outside == outside && prev.linked == k.link && !swapped &&
                ::fstatat(dir.fd(), e.name.c_str(), &st, 0) == 0 && *prev.file_time == time_of(st) &&
                prev.size == static_cast<std::uint64_t>(st.st_size)) {
                prev.dev = dev;
                prev.ino = e.ino;
                lists.notes.push_back(std::move(prev));
                continue;
            }
            eol = prev.eol;
        } else {
            swapped = k.link && swapped_in(lists, vp.bytes());
            lists.fresh.push_back(lists.notes.size());
        }
        // A swapped note is read as a file of the folder's own: the link's text is never taken for it.
        lists.reads.push_back(ScanLists::Read{lists.notes.size(), Path(joined(here, e.name)), eol,
                                              !outside && (!k.link || swapped)});
        Note placeholder;
        placeholder.path = std::move(vp);
        placeholder.dev = dev;
        placeholder.ino = e.ino;
        // Listed behind a link out: whatever is read of it is the outside's.
        placeholder.read_outside = outside;
        placeholder.linked = k.link;
        placeholder.swapped = swapped;
        lists.notes.push_back(std::move(placeholder));
    }
}

}  // namespace

errors::Result<std::size_t> entry_count(const Path& dir) {
    std::vector<Listed> entries;
    if (int err = list_dir(dir.bytes(), entries); err != 0) {
        return std::unexpected(errors::Error::os(err));
    }
    return entries.size();
}

Path canonical_or_self(const Path& dir) {
    if (auto r = realpath_of(dir.bytes())) return *r;
    return dir;
}

void scan(const Path& root, const Path& dir, std::vector<Path>& stack, ScanLists& lists, OldNotes& old,
          Reads reads) {
    std::string rel;
    if (dir.starts_with(root)) {
        auto rc = root.components().size();
        auto dc = dir.components();
        for (std::size_t i = rc; i < dc.size(); ++i) {
            if (!rel.empty()) rel.push_back('/');
            rel += dc[i];
        }
    }
    lists.root = root;
    // Everything is opened from the vault's real folder down, never through a name another program may
    // swap meanwhile; straight from the kernel, as the listing itself.
    auto below = fs::Beneath::open(root, &fs::real_calls());
    const Walk w{root, below ? &*below : nullptr, lists, old};
    if (!below) {
        lists.unreadable_folders.emplace_back(rel);
    } else if (rel.empty()) {
        auto top = below->open_at(Path(), dir_flags());
        if (top) {
            record_seen(lists, rel, *top, false, false);
            walk(w, *top, false, rel, stack);
        } else
            lists.unreadable_folders.emplace_back(rel);
    } else {
        // A folder below the root (a partial walk): entered as the whole walk would enter it.
        const Path parent = Path(rel).parent();
        const std::string name = std::string(Path(rel).file_name());
        auto up = below->open_at(parent, dir_flags());
        std::optional<Entered> entered;
        if (up) {
            Kind k = kind_at(*up, name, DT_UNKNOWN);
            if (k.known && k.folder) entered = enter(w, *up, false, name, rel, k, stack.back().parent());
        }
        if (entered)
            walk(w, entered->dir, entered->outside, rel, stack);
        else
            lists.unreadable_folders.emplace_back(rel);
    }
    // The list grew by doubling; the notes stay in it for as long as the vault is open, and their texts
    // read next may take the room it leaves.
    if (lists.notes.capacity() - lists.notes.size() > lists.notes.size() / 8) lists.notes.shrink_to_fit();
    if (reads == Reads::Now) read_notes(lists);
}

void read_notes(ScanLists& lists) {
    auto& reads = lists.reads;
    if (reads.empty()) return;
    std::vector<char> failed(reads.size(), 0);
    const auto now = std::chrono::system_clock::now();
    // Each note is opened below the root, so that the text of one reached through a link that leads out of
    // it is known to be such (another program may swap a note for such a link at any time).
    auto below = fs::Beneath::open(lists.root);
    auto read_one = [&](std::size_t i) {
        ScanLists::Read& r = reads[i];
        Note& slot = lists.notes[r.slot];
        const bool listed_outside = slot.read_outside;
        bool outside = !below;
        // No error is made up front: it would cost every note an allocation.
        fs::Result<fs::StampedText> read = [&]() -> fs::Result<fs::StampedText> {
            if (!below) return fs::read_stamped_text(r.full);
            auto reached = below->reach(slot.path);
            if (!reached) return std::unexpected(reached.error());
            if (r.direct && reached->outside) return std::unexpected(fs::Error::os(EXDEV));
            outside = reached->outside;
            return fs::read_stamped_text(reached->file);
        }();
        if (!read) failed[i] = 1;
        Note n = Note::with_eol(std::move(slot.path), read ? std::move(read->text) : std::string(), r.eol);
        n.read_outside = listed_outside || (read && outside);
        n.linked = slot.linked;
        n.swapped = slot.swapped;
        n.dev = slot.dev;
        n.ino = slot.ino;
        // Only a file that had rested 2 s when read can be trusted to be unchanged while time and length
        // stay the same.
        if (read && now - read->time > std::chrono::seconds(2)) {
            n.file_time = read->time;
            n.size = read->size;
        }
        slot = std::move(n);
    };
    // Reading and parsing are nearly all of the opening of a large vault and each note stands alone:
    // every core takes a share, up to a bound that keeps a very wide machine from paying for idle threads.
    constexpr std::size_t kMostThreads = 16;
    std::size_t threads = std::min<std::size_t>(sys::cores(), kMostThreads);
    if (reads.size() < 64) threads = 1;
    sys::for_each_index(reads.size(), threads, read_one);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (failed[i]) lists.unreadable.push_back(lists.notes[reads[i].slot].path);
    }
    reads = {};
}

std::optional<bool> reached(const Path& root, const Path& rel) {
    auto comps = rel.components();
    if (comps.empty()) return std::nullopt;
    std::vector<Path> stack{canonical_or_self(root)};
    std::string dir = root.bytes();
    for (std::size_t i = 0; i < comps.size(); ++i) {
        std::string_view c = comps[i];
        if (c == ".." || c == "/" || c == ".") return std::nullopt;
        std::vector<Listed> entries;
        if (list_dir(dir, entries) != 0) return std::nullopt;
        const Listed* found = nullptr;
        for (const Listed& e : entries) {
            if (e.name == c) {
                found = &e;
                break;
            }
        }
        if (!found) {
            // A volume that ignores case lists the name in another case.
            Path want = Path(dir) / c;
            for (const Listed& e : entries) {
                if (fs::same_file(Path(joined(dir, e.name)), want)) {
                    found = &e;
                    break;
                }
            }
        }
        if (!found) return std::nullopt;
        if (found->name.front() == '.') return std::nullopt;
        std::string full = joined(dir, found->name);
        Kind k = kind_of(full, found->type);
        if (!k.known) return std::nullopt;
        bool last = i + 1 == comps.size();
        if (k.folder) {
            Path canon;
            if (k.link) {
                auto r = realpath_of(full);
                if (!r) return std::nullopt;
                canon = std::move(*r);
            } else {
                canon = stack.back() / found->name;
            }
            if (loops(stack, canon)) return std::nullopt;
            stack.push_back(std::move(canon));
            dir = std::move(full);
            continue;
        }
        if (k.regular && last) return false;
        return std::nullopt;
    }
    return true;
}

void reconcile_saved_notes(
    std::unordered_map<Path, std::pair<text::SharedText, std::chrono::steady_clock::time_point>>& written,
    const std::vector<Note>& notes) {
    if (written.empty()) return;
    for (const Note& n : notes) {
        auto it = written.find(n.path);
        if (it != written.end() && it->second.first != n.file_text().view()) written.erase(it);
    }
}

}  // namespace ostrel_core::note
