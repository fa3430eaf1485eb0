/*
 * Recognises, reads, compares and lists snapshot files. `snapshot_meta` is the gate `read_snap`
 * and `snap_holds` pass before they open a file; `snaps_in` makes its own checks on folder and
 * entry as it lists, and `snap_time` decides by name. Failures come back as none, false or an
 * error value, and a folder that cannot be listed is passed over.
 */
#include "ostrel_core/snapshots/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/area.hpp"

namespace ostrel_core::snapshots {

namespace {

constexpr std::size_t kSaidLimit = 65536;

std::optional<struct stat> lstat_of(const Path& p) {
    // `c_str()` would end at a NUL byte, and the call would then look at a different, shorter
    // path.
    if (p.bytes().empty() || p.bytes().find('\0') != std::string::npos) return std::nullopt;
    struct stat st;
    if (fs::calls().lstat(p.bytes().c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool is_real_folder(const Path& p) {
    auto st = lstat_of(p);
    return st && S_ISDIR(st->st_mode);
}

// Whether the regular file at `file` (a link is not followed) holds exactly `text`, compared a piece at a
// time as it is read: a long note's snapshot is checked without a copy of it in memory.
bool holds_exactly(const Path& file, std::string_view text) {
    auto f = fs::open_regular(file, O_RDONLY, false);
    struct stat st;
    // The size is compared first, so a text of another length costs no read.
    if (!f || fs::calls().fstat(f->fd(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != text.size()) {
        return false;
    }
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::unique_ptr<char[]> buf(new char[kPiece]);
    // Counts the bytes matched so far. For a 5-byte text the first read asks for 6 and gets 5, the
    // next asks for 1; getting 0 means equal, getting 1 means the file is longer.
    std::size_t at = 0;
    for (;;) {
        // One byte more than is left tells a file that grew meanwhile.
        ssize_t n = fs::calls().read(f->fd(), buf.get(), std::min(kPiece, text.size() - at + 1));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return at == text.size();
        const auto got = static_cast<std::size_t>(n);
        // The length test must come before `memcmp`, which would otherwise read past the end of
        // `text`.
        if (got > text.size() - at || std::memcmp(buf.get(), text.data() + at, got) != 0) return false;
        at += got;
    }
}

}  // namespace

std::optional<struct stat> snapshot_meta(const Path& file) {
    if (!file.has_parent()) return std::nullopt;
    Path parent = file.parent();
    // `lstat` leaves only the last part of a path unfollowed, so a look at the file alone would
    // not notice that its folder is a link.
    if (parent.empty() || !is_real_folder(parent)) return std::nullopt;
    auto st = lstat_of(file);
    if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
    return st;
}

fs::Result<std::string> read_snap(const Path& file) {
    if (!snapshot_meta(file)) {
        return std::unexpected(
            fs::Error::own(fs::ErrorKind::InvalidInput, std::string(i18n::tr("not a snapshot file"))));
    }
    auto bytes = vaults::read_capped(file, std::string::npos);
    if (!bytes) return std::unexpected(bytes.error());
    if (!text::is_valid_utf8(*bytes)) {
        return std::unexpected(fs::Error::own(fs::ErrorKind::InvalidData,
                                              std::string(i18n::tr("the file is not valid UTF-8 text"))));
    }
    return std::move(*bytes);
}

bool snap_holds(const Path& file, std::string_view text) {
    // The gate comes first because `holds_exactly` looks at the file itself and not at its folder.
    return snapshot_meta(file) && holds_exactly(file, text);
}

std::optional<std::string> snap_said(const Path& folder) {
    auto bytes = vaults::read_capped(folder / "path", kSaidLimit);
    // None compares unequal to any note's bytes, so `note_snaps` and `snap_folder_in` treat an
    // unreadable "path" file like one that names another note.
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

std::optional<std::int64_t> snap_time(std::string_view name) {
    if (!name.ends_with(".md")) return std::nullopt;
    std::string_view digits = name.substr(0, name.size() - 3);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The digits must be used up: "12a.md" stops at the "a" and is refused. A bare ".md" or a
    // number beyond 64 bits sets `ec`.
    if (ec != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
    // Only the canonical spelling counts: "007.md", "+7.md" and "-0.md" are not snapshots.
    char back[24];
    auto [back_end, back_ec] = std::to_chars(back, back + sizeof back, value);
    if (back_ec != std::errc() ||
        std::string_view(back, static_cast<std::size_t>(back_end - back)) != digits) {
        return std::nullopt;
    }
    return value;
}

// A folder given twice has its snapshots listed twice; `places_of` keeps its list free of repeats.
std::vector<Snap> snaps_in(const std::vector<Path>& folders) {
    std::vector<Snap> out;
    for (const Path& folder : folders) {
        if (!is_real_folder(folder)) continue;
        vaults::Dir dir = vaults::open_dir(folder);
        if (!dir) continue;
        while (struct dirent* entry = ::readdir(dir.get())) {
            std::string_view name = entry->d_name;
            if (!text::is_valid_utf8(name)) continue;
            auto time = snap_time(name);
            if (!time) continue;
            Path file = folder / name;
            // The entry's own type: a symbolic link to a file is not a snapshot.
            bool regular = entry->d_type == DT_REG;
            // Some file systems do not report an entry's type, so the file itself is asked.
            if (entry->d_type == DT_UNKNOWN) {
                auto st = lstat_of(file);
                regular = st && S_ISREG(st->st_mode);
            }
            if (!regular) continue;
            out.push_back(Snap{std::move(file), *time});
        }
    }
    // `take_snapshot` and `keep_replaced` take the front as the newest. Being stable, the sort
    // puts the snapshot from the earlier folder first when two times are equal.
    std::stable_sort(out.begin(), out.end(), [](const Snap& a, const Snap& b) { return a.time > b.time; });
    return out;
}

}  // namespace ostrel_core::snapshots
