/*
 * Keeps each session as one JSON file in a folder per vault and lets several running programs
 * change the same files without losing each other's work. `dir` and `file` build the paths that
 * the other methods use, so an unknown data folder or an unfit id ends a call before the disk is
 * touched. A file's version is its stamp, the pair of `written` and `writer`: `save` compares it
 * under the folder's lock before it replaces the file, and `rename` is a load followed by such a
 * save. Listing, loading and removing take no lock. `last_written` is shared by all Store objects
 * of the process.
 */
#include "ostrel_agent/store/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/settings/lock.hpp"
#include "ostrel_core/settings/store.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::store {

namespace {

namespace fs = ostrel_core::fs;
using ostrel_core::errors::Error;
using ostrel_core::errors::ErrorKind;

constexpr std::string_view kSessionsFolder = "agent-sessions";
constexpr std::string_view kExtension = ".json";
// From this many files on, a list reads them on a few threads.
constexpr std::size_t kListThreadedFrom = 8;

std::atomic<std::uint64_t> last_written{0};

std::uint64_t wall_ms() {
    const auto since = ostrel_core::clock::source().wall().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives a negative count; cast to unsigned it would be a huge number,
    // and `next_version` would count on from there.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// The names in a folder; none when it cannot be read as one.
std::optional<std::vector<std::string>> folder_names(const Path& dir) {
    int fd = fs::calls().open(dir.bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    fs::File folder(fd);
    std::vector<std::string> names;
    // The records are read in place through a cast pointer, so the buffer needs the alignment of
    // `dirent64`.
    alignas(struct dirent64) char buf[8192];
    for (;;) {
        ssize_t n = fs::calls().getdents(folder.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return names;  // an entry that cannot be read ends the list there
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
            // Records differ in length, so each one tells where the next begins. "." and ".." are
            // collected too; `list` drops them by its extension test.
            at += entry->d_reclen;
            names.emplace_back(entry->d_name);
        }
    }
}

std::optional<Head> head_of(const Path& path) {
    auto file = fs::open_read(path);
    if (!file) return std::nullopt;
    return read_head(file->fd());
}

}  // namespace

bool valid_id(std::string_view id) {
    if (id.empty()) return false;
    // Neither "/" nor "." passes, so `file` can join an id to the folder and always gets a direct
    // child of it: "../x" is refused.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string folder_name(const Path& vault) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : ostrel_core::paths::path_key(vault)) {
        // Where `char` is signed, a byte such as 0xC3 would be sign-extended and flip the upper
        // bits of the hash as well, giving non-ASCII paths another folder name. A change to this
        // hash would leave the existing folders unfound.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string new_id() {
    using namespace std::chrono;
    // The clock is read once for both date and time, so midnight cannot fall between the two.
    const auto local = ostrel_core::clock::now();
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss time{floor<nanoseconds>(local - day)};
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02lld%02lld%02lld-", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    char fraction[16];
    // The leading zeros keep the place of the digits: 50 ms is "050000000" and ends as "05", while
    // half a second ends as "5". One digit is always kept, so a whole second gives "0".
    std::snprintf(fraction, sizeof fraction, "%09lld", static_cast<long long>(time.subseconds().count()));
    std::string_view digits = fraction;
    while (digits.size() > 1 && digits.back() == '0') digits.remove_suffix(1);
    return std::string(text) + std::string(digits);
}

std::uint64_t next_version(std::uint64_t now_ms) {
    std::uint64_t last = last_written.load();
    std::uint64_t next = 0;
    do {
        // With a last version of 1000, a clock at 1000 gives 1001, and a clock then set back to
        // 400 gives 1002. A failed exchange reloads `last`, so `next` is worked out again and two
        // threads never get the same number.
        next = std::max(now_ms, last + 1);
    } while (!last_written.compare_exchange_weak(last, next));
    return next;
}

Store::Store() : own_data_(false), writer_(static_cast<std::uint32_t>(::getpid())) {}

Store::Store(std::optional<Path> data, std::uint32_t writer)
    : own_data_(true), data_(std::move(data)), writer_(writer) {}

std::optional<Path> Store::data() const {
    // `own_data_` tells "given no folder" from "not given one": a Store built with an empty `data`
    // stays without a folder and does not fall back to the settings.
    return own_data_ ? data_ : ostrel_core::settings::data_dir();
}

std::optional<Path> Store::dir(const Path& vault) const {
    auto data = this->data();
    if (!data) return std::nullopt;
    // `save` and `keep_unsent` count on this depth: they reach the data folder as the second
    // parent of the vault's folder.
    return *data / kSessionsFolder / folder_name(vault);
}

std::optional<Path> Store::file(const Path& vault, std::string_view id) const {
    if (!valid_id(id)) return std::nullopt;
    auto folder = dir(vault);
    if (!folder) return std::nullopt;
    return *folder / (std::string(id) + std::string(kExtension));
}

std::vector<Listed> Store::list(const Path& vault) const {
    std::vector<Listed> rows;
    auto folder = dir(vault);
    if (!folder) return rows;
    auto names = folder_names(*folder);
    if (!names) return rows;
    std::vector<std::string_view> ids;
    // Both lists point into the strings of `names`, which must stay unchanged until the rows are
    // built.
    std::vector<const std::string*> files;
    for (const std::string& name : *names) {
        if (!name.ends_with(kExtension)) continue;
        // A file called just ".json" gives an empty id, which `valid_id` refuses.
        std::string_view id = std::string_view(name).substr(0, name.size() - kExtension.size());
        if (!valid_id(id)) continue;
        ids.push_back(id);
        files.push_back(&name);
    }
    // Each head is found by reading its whole file through (a valid head needs a valid file), so a long
    // list's files are read by a few threads at once.
    std::vector<std::optional<Head>> heads(files.size());
    const std::size_t threads =
        files.size() < kListThreadedFrom ? 1 : std::min(ostrel_core::sys::cores(), 8u);
    // Each index writes only its own slot of `heads`, which has its full size beforehand, so the
    // threads need no lock among themselves.
    ostrel_core::sys::for_each_index(files.size(), threads,
                                     [&](std::size_t i) { heads[i] = head_of(*folder / *files[i]); });
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (heads[i]) rows.push_back({std::string(ids[i]), std::move(heads[i]->title), heads[i]->updated});
    }
    std::sort(rows.begin(), rows.end(), [](const Listed& a, const Listed& b) {
        // The ids differ within a folder, so this order is complete and does not depend on how the
        // folder was read.
        return a.updated != b.updated ? a.updated > b.updated : a.id > b.id;
    });
    return rows;
}

std::optional<Saved> Store::load(const Path& vault, std::string_view id) const {
    auto path = file(vault, id);
    if (!path) return std::nullopt;
    auto text = fs::read_text(*path);
    if (!text) return std::nullopt;
    return read_saved(*text);
}

Result<std::optional<Stamp>> Store::save(const Path& vault, Saved& saved,
                                         std::optional<Stamp> expected) const {
    auto path = file(vault, saved.id);
    if (!path) {
        return std::unexpected(Error::own(ErrorKind::InvalidInput, "the session has no name to keep it by"));
    }
    const Path folder = path->parent();
    // The sessions hold conversations and vault text: their folders are the owner's alone.
    if (auto made = fs::make_folders(folder.parent().parent()); !made) return std::unexpected(made.error());
    // The data folder is made by the call above with the default mode; 0700 is asked for only
    // here, for the folders below it.
    if (auto made = fs::make_folders(folder, 0700); !made) return std::unexpected(made.error());
    // The lock lies in the folder, which must therefore exist first. It is held until the return,
    // so the comparison and the write count as one step among programs that take it.
    auto lock = ostrel_core::settings::lock(folder, lock_wait);
    if (!lock) return std::unexpected(lock.error());

    auto existing = fs::open_read(*path);
    if (!existing) {
        // Only a missing file counts as "no file". After any other error the content is unknown,
        // and writing could destroy a newer session.
        if (existing.error().kind() != ErrorKind::NotFound) return std::unexpected(existing.error());
        if (expected) return std::optional<Stamp>();  // somebody removed the file
    } else {
        // A file without a valid head counts as having the stamp of an empty `Head`. A caller that
        // expects no file is refused whatever the file holds.
        const Stamp found = read_head(existing->fd()).value_or(Head{}).stamp();
        if (!expected || *expected != found) return std::optional<Stamp>();
    }

    const Stamp stamp{next_version(wall_ms()), writer_};
    // The stamp goes into `saved` before `to_json`, because the file must carry it. A refused save
    // returns earlier and leaves `saved` as it was.
    saved.written = stamp.written;
    saved.writer = stamp.writer;
    if (auto written = fs::write_replacing(*path, to_json(saved)); !written) {
        return std::unexpected(written.error());
    }
    return std::optional<Stamp>(stamp);
}

// No stamp is compared, so whatever version lies there goes. A program that still expects its old
// stamp then has its next save refused, and the session does not come back.
Status Store::remove(const Path& vault, std::string_view id) const {
    auto path = file(vault, id);
    if (!path) return {};
    if (fs::calls().unlink(path->bytes().c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(Error::os(errno));
    }
    return {};
}

Result<std::optional<Stamp>> Store::rename(const Path& vault, std::string_view id, std::string_view title,
                                           Stamp* found) const {
    auto saved = load(vault, id);
    if (!saved) return std::optional<Stamp>();
    if (found) *found = saved->stamp();
    // The file is renamed where it lies, whatever id it holds (another program may have written none).
    saved->id = std::string(id);
    saved->title = std::string(ostrel_core::text::trim(title));
    // The loaded stamp is the expected one, so a change made between the load and the lock is
    // noticed. It is passed by value and stays the old one when `save` puts the new stamp into the
    // session.
    auto kept = save(vault, *saved, saved->stamp());
    if (!kept) return std::unexpected(kept.error());
    // An empty result already means "nothing to rename" to the caller, so a refused save has to
    // become an error.
    if (!*kept) {
        return std::unexpected(
            Error::own(ErrorKind::Other, "another running app changed it at the same moment"));
    }
    return kept;
}

}  // namespace ostrel_agent::store
