#include "ostrel_core/note/scan.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/beneath.hpp"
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
};

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Every entry of a folder, or the errno of the failure (of opening it or of reading any entry).
int list_dir(const std::string& dir, std::vector<Listed>& out) {
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d) return errno;
    for (;;) {
        errno = 0;
        dirent* e = readdir(d.get());
        if (!e) {
            if (errno != 0) return errno;
            break;
        }
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        out.push_back(Listed{std::string(name), e->d_type});
    }
    return 0;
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

Kind kind_of(const std::string& full, unsigned char dtype) {
    Kind k;
    struct stat st {};
    if (dtype == DT_UNKNOWN) {
        if (lstat(full.c_str(), &st) != 0) return k;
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
        if (stat(full.c_str(), &st) != 0) return k;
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

void walk(const Path& root, const std::string& dir, const std::string& rel, std::vector<Path>& stack,
          ScanLists& lists, OldNotes& old) {
    std::vector<Listed> entries;
    if (int err = list_dir(dir, entries); err != 0) {
        // A folder below the root that vanished during the walk is simply gone.
        if (rel.empty() || err != ENOENT) lists.unreadable_folders.emplace_back(rel);
        return;
    }
    for (const Listed& e : entries) {
        std::string full = joined(dir, e.name);
        if (e.name.front() == '.') {
            if (fs::stage_number(e.name)) {
                Kind k = kind_of(full, e.type);
                if (k.known && k.folder) lists.stage_dirs.emplace_back(std::move(full));
            } else if (fs::withdrawal_owner(e.name)) {
                lists.withdrawals.emplace_back(std::move(full));
            }
            continue;
        }
        Kind k = kind_of(full, e.type);
        std::string v = rel.empty() ? e.name : rel + "/" + e.name;
        if (k.known && k.folder) {
            Path canon;
            if (k.link) {
                auto r = realpath_of(full);
                if (!r) continue;
                canon = std::move(*r);
            } else {
                canon = stack.back() / e.name;
            }
            if (loops(stack, canon)) continue;
            lists.folders.emplace_back(v);
            stack.push_back(std::move(canon));
            walk(root, full, v, stack, lists, old);
            stack.pop_back();
            continue;
        }
        if (k.known && !k.regular) continue;
        if (!paths::is_note(Path(e.name))) {
            lists.files.emplace_back(std::move(v));
            continue;
        }

        Path vp(std::move(v));
        md::Eol eol = md::Eol::Lf;
        // A note known from the previous scan is read again only when its file's time or length changed.
        // A new note needs no look-up here: its reading gives both.
        if (auto it = old.find(vp); it != old.end()) {
            Note prev = std::move(it->second);
            old.erase(it);
            struct stat st {};
            if (prev.file_time && stat(full.c_str(), &st) == 0 && *prev.file_time == time_of(st) &&
                prev.size == static_cast<std::uint64_t>(st.st_size)) {
                lists.notes.push_back(std::move(prev));
                continue;
            }
            eol = prev.eol;
        }
        lists.reads.push_back(ScanLists::Read{lists.notes.size(), Path(std::move(full)), eol});
        Note placeholder;
        placeholder.path = std::move(vp);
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
    walk(root, dir.bytes(), rel, stack, lists, old);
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
        bool outside = !below;
        fs::Result<fs::StampedText> read = std::unexpected(fs::Error::os(ENOENT));
        if (!below) {
            read = fs::read_stamped_text(r.full);
        } else if (auto reached = below->reach(slot.path)) {
            outside = reached->outside;
            read = fs::read_stamped_text(reached->file);
        } else {
            read = std::unexpected(reached.error());
        }
        if (!read) failed[i] = 1;
        Note n = Note::with_eol(std::move(slot.path), read ? std::move(read->text) : std::string(), r.eol);
        n.read_outside = read && outside;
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
    std::size_t threads =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMostThreads);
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
