#include "ostrel_core/vault/rows.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <variant>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/prop_value.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault {

namespace {

using SysTime = std::chrono::system_clock::time_point;

fs::Result<SysTime> stamp_time(const struct statx_timestamp& ts) {
    using namespace std::chrono;
    // Beyond the clock's range (about 292 years around 1970) a time cannot be represented.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (ts.tv_sec > limit || ts.tv_sec < -limit) {
        return std::unexpected(fs::Error::own(fs::ErrorKind::Other, "time out of range"));
    }
    return SysTime(duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

}  // namespace

namespace {

// A file's metadata as the system gave it; `ok` false when it could not be read.
struct Stat {
    bool ok = false;
    unsigned mask = 0;
    struct statx_timestamp btime {};
    struct statx_timestamp mtime {};
    std::uint64_t size = 0;
};

// The metadata of the file at `path`, looked up from the folder open as `dirfd` (AT_FDCWD: a full path).
Stat stat_at(int dirfd, const char* path) {
    struct statx stx {};
    constexpr unsigned mask = STATX_BTIME | STATX_MTIME | STATX_SIZE;
    const int failed = dirfd == AT_FDCWD ? fs::calls().statx(path, 0, mask, &stx)
                                         : fs::calls().statx_at(dirfd, path, 0, mask, &stx);
    if (failed != 0) return {};
    return Stat{true, stx.stx_mask, stx.stx_btime, stx.stx_mtime, stx.stx_size};
}

// The metadata of `folder`/`rel`; `dirfd` is the folder opened, or -1 to go by the full path.
Stat stat_below(int dirfd, const paths::Path& folder, const paths::Path& rel) {
    const std::string& bytes = rel.bytes();
    // An empty or absolute path does not name a file below the folder by itself.
    if (dirfd < 0 || bytes.empty() || bytes.front() == '/') {
        const std::string full = (folder / rel).bytes();
        if (full.find('\0') != std::string::npos) return {};
        return stat_at(AT_FDCWD, full.c_str());
    }
    if (bytes.find('\0') != std::string::npos) return {};
    return stat_at(dirfd, bytes.c_str());
}

FileMeta meta_of(const Stat& stat, bases::FileDates& dates) {
    FileMeta meta;
    if (!stat.ok) return meta;
    const auto missing = std::unexpected(fs::Error::own(fs::ErrorKind::Other, "not given"));
    meta.ctime = dates((stat.mask & STATX_BTIME) != 0 ? stamp_time(stat.btime) : missing);
    meta.mtime = dates((stat.mask & STATX_MTIME) != 0 ? stamp_time(stat.mtime) : missing);
    meta.size = stat.size;
    return meta;
}

// From this many files on, a few threads share the look-ups.
constexpr std::size_t kThreadedFrom = 2048;

}  // namespace

FileMeta file_meta(const paths::Path* folder, const paths::Path& rel) {
    if (folder == nullptr) return {};
    bases::FileDates dates;
    return meta_of(stat_below(-1, *folder, rel), dates);
}

std::vector<FileMeta> files_meta(const paths::Path* folder, const std::vector<const paths::Path*>& rels) {
    std::vector<FileMeta> out(rels.size());
    each_file_meta(folder, rels, [&out](std::size_t i, const FileMeta& meta) { out[i] = meta; });
    return out;
}

void each_file_meta(const paths::Path* folder, const std::vector<const paths::Path*>& rels,
                    const std::function<void(std::size_t, const FileMeta&)>& take) {
    if (folder == nullptr) {
        for (std::size_t i = 0; i < rels.size(); ++i) take(i, FileMeta{});
        return;
    }
    if (rels.empty()) return;
    int fd = -1;
    if (folder->bytes().find('\0') == std::string::npos) {
        fd = fs::calls().open(folder->bytes().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    }
    std::vector<Stat> stats(rels.size());
    // The look-ups are most of a full build of the vault's rows; a few threads share a long list. A short
    // list stays on the calling thread.
    const std::size_t threads = rels.size() < kThreadedFrom ? 1 : std::min(sys::cores(), 8u);
    // The time zone is found (the first time in the process by reading the system's zone data) by one
    // thread while the others read the metadata: job 0.
    std::optional<bases::FileDates> dates;
    sys::for_each_index(rels.size() + 1, threads, [&](std::size_t i) {
        if (i == 0) {
            dates.emplace();
        } else {
            stats[i - 1] = stat_below(fd, *folder, *rels[i - 1]);
        }
    });
    if (fd >= 0) (void)fs::calls().close(fd);
    for (std::size_t i = 0; i < rels.size(); ++i) take(i, meta_of(stats[i], *dates));
}

void fill_meta(bases::expr::Row& row, const FileMeta& meta, std::uint64_t unknown_size) {
    row.ctime = meta.ctime;
    row.mtime = meta.mtime;
    row.size = static_cast<double>(meta.size.value_or(unknown_size));
}

void fill_props(bases::expr::Row& row, std::string_view note_text) {
    std::optional<props::Parsed> parsed = props::parse(note_text);
    row.properties = parsed ? bases::prop_values(parsed->props) : bases::expr::Value::Object();
}

namespace {

// Whether the names of a path can be cut straight from its bytes: ASCII without "\\", not empty, no "/" at
// either end, and no empty, "." or ".." component. The vault's paths are nearly all such; they then need
// no list of components per name, no text made valid and no separators changed.
bool plain_path(std::string_view bytes) {
    if (bytes.empty() || bytes.front() == '/' || bytes.back() == '/') return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b >= 0x80 || b == '\\') return false;
            if (b != '/') continue;
        }
        const std::string_view part = bytes.substr(start, i - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

void fill_names(bases::expr::Row& row, const paths::Path& rel) {
    row.key = rel;
    if (const std::string_view bytes = rel.bytes(); plain_path(bytes)) {
        const std::size_t slash = bytes.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? bytes : bytes.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        const bool has_ext = dot != std::string_view::npos && dot != 0;
        row.path = bytes;
        row.name = name;
        row.basename = has_ext ? name.substr(0, dot) : name;
        row.folder = slash == std::string_view::npos ? std::string_view() : bytes.substr(0, slash);
        row.ext = has_ext ? text::lower(name.substr(dot + 1)) : std::string();
        return;
    }
    row.path = paths::rel_str(rel);
    row.name = text::lossy(rel.file_name());
    row.basename = text::lossy(rel.stem());
    row.folder = rel.has_parent() ? paths::rel_str(rel.parent()) : std::string();
    row.ext = text::lower(text::lossy(rel.extension()));
}

bases::expr::Row file_row(const paths::Path* folder, const paths::Path& rel) {
    return file_row(rel, file_meta(folder, rel));
}

bases::expr::Row file_row(const paths::Path& rel, const FileMeta& meta) {
    bases::expr::Row row;
    fill_names(row, rel);
    fill_meta(row, meta, 0);
    return row;
}

}  // namespace ostrel_core::vault
