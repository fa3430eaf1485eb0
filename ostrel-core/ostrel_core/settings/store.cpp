/*
 * Turns the bytes of settings.json into `Settings` and back, with `base`, `in_step`, `blocked` and
 * `seen` carrying what one call learned to the next. `load` sets them from what it finds on disk,
 * after `parse_bytes` has sorted the content into damaged, newer or readable. `save_within` uses
 * them to skip needless work, and otherwise reads, merges and writes under one hold of the lock.
 * It moves `base` and `in_step` on only once the write has succeeded, so a failed write leaves the
 * merge base as it was. Both go through `keep_aside` when the content is damaged.
 */
#include "ostrel_core/settings/store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/settings/legacy.hpp"
#include "ostrel_core/settings/lock.hpp"
#include "ostrel_core/settings/merge.hpp"
#include "ostrel_core/sys/storage.hpp"

namespace ostrel_core::settings {

namespace {

using paths::Path;
using std::chrono::milliseconds;

// The highest "version" that does not count as newer. Settings from a file above it are used, but
// `save_within` refuses to replace that file.
constexpr std::uint64_t kFormat = 1;
constexpr std::string_view kDamagedName = "settings.json.damaged";
constexpr int kDamagedNames = 10;
// Bounds each wait for the lock during `load`, so a lock held elsewhere can delay the start but
// not stop it.
constexpr milliseconds kLoadWait{10000};

fs::Error own_error(const fs::Error& e, std::string text) {
    return fs::Error::own(e.kind(), std::move(text));
}

// What the bytes of settings.json hold.
struct Damage {};
struct NewerFile {
    std::uint64_t version;
    settings::Read read;
};
using Parsed = std::variant<Damage, NewerFile, settings::Read>;

// A missing, negative or non-integer "version" is not treated as newer. With `kFormat` at 1, the
// values 1, 0, -1 and "2" are read as the current format, while 2 gives `NewerFile` with the
// settings that could be read from it.
Parsed parse_bytes(std::string_view bytes) {
    auto object = parse_object(bytes);
    if (!object) return Damage{};
    if (auto it = object->find("version"); it != object->end() && it->is_number_integer()) {
        // Negative numbers are ruled out first: converted to unsigned, -1 would become
        // 18446744073709551615 and pass for a newer format.
        const bool negative =
            it->is_number_integer() && !it->is_number_unsigned() && it->get<std::int64_t>() < 0;
        if (!negative && it->get<std::uint64_t>() > kFormat)
            return NewerFile{it->get<std::uint64_t>(), Settings::from_json(*object)};
    }
    return Settings::from_json(*object);
}

// Removes the temporary files that writers which no longer run left in the folder (".qd-<pid>-<n>.tmp": a
// write cut short by a crash). Only called under the settings lock; a live writer's files stay.
void sweep_leftovers(const Path& dir) {
    int fd = fs::calls().open(dir.bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    fs::File folder(fd);
    std::vector<std::string> dead;
    alignas(8) char buf[8192];
    for (;;) {
        // Zero marks the end of the folder and a negative value an error. Both just end the scan,
        // since a later save sweeps again.
        ssize_t n = fs::calls().getdents(folder.fd(), buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
            at += entry->d_reclen;
            std::string_view name = entry->d_name;
            if (!name.starts_with(".qd-") || !name.ends_with(".tmp")) continue;
            std::string_view rest = name.substr(4);
            pid_t pid = 0;
            // For ".qd-123-4.tmp" the rest is "123-4.tmp", and parsing stops at the '-' with pid
            // 123. Zero and negative numbers are dropped because `kill` would take them as process
            // groups.
            auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
            if (ec != std::errc() || end == rest.data() || *end != '-' || pid <= 0 || pid == ::getpid())
                continue;
            // Signal 0 delivers nothing and only tests whether the process exists. Just ESRCH
            // counts as gone: EPERM means it runs under another user, so its file stays.
            if (::kill(pid, 0) != 0 && errno == ESRCH) dead.emplace_back(name);
        }
    }
    // Removal waits until the scan is over, so the folder is not changed while its entries are
    // being read.
    for (const std::string& name : dead) (void)fs::calls().unlink((dir / Path(name)).bytes().c_str());
}

}  // namespace

fs::Result<std::string> read_bytes(const Path& path) {
    auto start = fs::read_start(path, kMaxSettingsBytes);
    if (!start) return std::unexpected(start.error());
    // Too much content is an error, not a shortened text: a JSON object cut off at the limit would
    // look damaged, and `save_within` would then go on to replace the file.
    if (start->more) {
        return std::unexpected(fs::Error::own(fs::ErrorKind::InvalidData, "the file is larger than 64 MB"));
    }
    return std::move(start->bytes);
}

fs::Status owner_alone(const Path& path) {
    auto file = fs::open_regular(path, O_RDONLY, true);
    if (!file) {
        if (file.error().kind() != fs::ErrorKind::NotFound) return std::unexpected(file.error());
        // O_EXCL makes this fail if the file has appeared since the check above, instead of taking
        // over one that somebody else made.
        int fd = fs::calls().open(path.bytes().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return std::unexpected(fs::Error::os(errno));
        fs::File made(fd);
        return made.close();
    }
    // Changing the mode through the open descriptor, not the path, keeps it on the very file that
    // was opened, even if the name passes to another file meanwhile.
    if (fs::calls().fchmod(file->fd(), 0600) != 0) return std::unexpected(fs::Error::os(errno));
    return {};
}

// Tries the names in turn and moves on at any trouble, so one unreadable or occupied name does not
// stop the rest. Reusing an equal copy matters because `load` and the next `save_within` can both
// come here with the same bytes; without it, one damaged file would take up several names.
fs::Result<Path> Store::keep_aside(const Path& folder, std::string_view bytes) {
    std::optional<fs::Error> last;
    for (int n = 0; n < kDamagedNames; ++n) {
        std::string name(kDamagedName);
        if (n > 0) name += "." + std::to_string(n);
        const Path path = folder / Path(name);
        auto file = fs::open_regular(path, O_RDONLY, false);
        if (file) {
            auto held = read_bytes(path);
            if (!held) {
                last = held.error();
                continue;
            }
            if (*held != bytes) continue;
            // The same damage was kept before.
            if (auto alone = owner_alone(path); !alone) {
                last = alone.error();
                continue;
            }
            return path;
        }
        if (file.error().kind() != fs::ErrorKind::NotFound) {
            last = file.error();
            continue;
        }
        auto written = fs::write_whole(path, bytes, true);
        if (written) return path;
        last = written.error();
    }
    // `last` holds the latest failure. It is empty when every name holds readable but different
    // bytes, which is reported as AlreadyExists.
    const std::string why = last ? last->text() : "every name for it is taken";
    return std::unexpected(fs::Error::own(last ? last->kind() : fs::ErrorKind::AlreadyExists,
                                          std::string(kSettingsName) +
                                              " is damaged and could not be kept aside (" + why +
                                              "); it is not replaced"));
}

Loaded Store::load() {
    const Path file = dir / Path(std::string(kSettingsName));
    auto bytes = read_bytes(file);
    if (!bytes && bytes.error().kind() == fs::ErrorKind::NotFound) {
        if (auto legacy = read_legacy(dir / Path(std::string(kLegacyName)))) {
            Loaded out{Settings::from_legacy(*legacy), Origin{Origin::Converted{}}};
            // `base` is set but `in_step` stays false, so the save below does not stop at its
            // early return. If it comes back Busy, a later save of the same settings tries again.
            base = out.settings.to_json();
            (void)save_within(out.settings, kLoadWait);
            return out;
        }
        // `in_step` stays false here too, so saving even the untouched defaults creates
        // settings.json.
        Loaded out{Settings{}, Origin{Origin::Defaults{}}};
        base = out.settings.to_json();
        return out;
    }
    if (!bytes) {
        Loaded out{Settings{}, Origin{Origin::Unreadable{bytes.error().text()}}};
        base = out.settings.to_json();
        // Keeps `save_within` from doing anything while the settings equal these defaults. Changed
        // settings make it read the file again, and a save that goes through clears the flag.
        blocked = true;
        return out;
    }
    Parsed parsed = parse_bytes(*bytes);
    if (auto* newer = std::get_if<NewerFile>(&parsed)) {
        Loaded out{std::move(newer->read.settings), Origin{Origin::Newer{newer->version}}};
        base = out.settings.to_json();
        blocked = true;
        return out;
    }
    Loaded out;
    std::vector<std::string> problems;
    const bool damaged = std::holds_alternative<Damage>(parsed);
    if (damaged) {
        auto legacy = read_legacy(dir / Path(std::string(kLegacyName)));
        out.settings = legacy ? Settings::from_legacy(*legacy) : Settings{};
    } else {
        auto& read = std::get<settings::Read>(parsed);
        out.settings = std::move(read.settings);
        problems = std::move(read.problems);
    }
    base = out.settings.to_json();
    // `in_step` is left false on this path, so the next save repairs the file even when the
    // settings equal `base`.
    if (damaged || !problems.empty()) {
        std::optional<Path> kept;
        // There may be an error or simply no lock within the wait. Either way `kept` stays empty
        // and settings.json is untouched; a later save has to keep the bytes aside itself before
        // it replaces them.
        if (auto lock = lock_or_none(dir, kLoadWait); lock && *lock) {
            if (auto path = keep_aside(dir, *bytes)) kept = std::move(*path);
        }
        out.origin = Origin{Origin::Damaged{std::move(problems), std::move(kept)}};
        return out;
    }
    in_step = true;
    seen.read(std::move(*bytes), *base);
    out.origin = Origin{Origin::Read{}};
    return out;
}

fs::Result<Saved> Store::save_within(const Settings& settings, milliseconds wait) {
    const std::string mine = settings.to_json();
    // Returns before touching the folder or the lock, so changes by other programs go unnoticed
    // here until the settings differ from `base`.
    if (base && (in_step || blocked) && *base == mine) return Saved::Unchanged;
    if (auto made = fs::make_folders(dir); !made) return std::unexpected(made.error());
    // Held until the function returns, which makes the read, the merge and the write one step for
    // programs that take the same lock.
    auto lock = lock_or_none(dir, wait);
    if (!lock) return std::unexpected(lock.error());
    if (!*lock) return Saved::Busy;

    const Path file = dir / Path(std::string(kSettingsName));
    auto bytes = read_bytes(file);
    std::optional<std::string> theirs;
    if (!bytes && bytes.error().kind() != fs::ErrorKind::NotFound) {
        blocked = true;
        return std::unexpected(own_error(bytes.error(), std::string(kSettingsName) + " could not be read (" +
                                                            bytes.error().text() + "); it is left as it is"));
    }
    // When nobody wrote since this program did, the file is in its own form and the merge would give mine.
    const bool ours = bytes && base && *bytes == *base;
    // Another program mostly changes a few members: only those are read.
    if (bytes && !ours) theirs = seen.form_of(*bytes);
    if (bytes && !ours && !theirs) {
        Parsed parsed = parse_bytes(*bytes);
        if (auto* newer = std::get_if<NewerFile>(&parsed)) {
            blocked = true;
            return std::unexpected(fs::Error::own(fs::ErrorKind::Other,
                                                  std::string(kSettingsName) +
                                                      " was written by a newer version of Quondel (format " +
                                                      std::to_string(newer->version) + ", this one writes " +
                                                      std::to_string(kFormat) + "); it is left as it is"));
        }
        auto* read = std::get_if<settings::Read>(&parsed);
        // Partly readable files are kept aside too, because the new text is built from the parsed
        // settings and not from these bytes. If keeping fails, the save ends with the file
        // unchanged. Wholly damaged content leaves `theirs` empty, so `mine` is written alone.
        if (read == nullptr || !read->problems.empty()) {
            if (auto kept = keep_aside(dir, *bytes); !kept) return std::unexpected(kept.error());
        }
        if (read != nullptr) {
            theirs = read->settings.to_json();
            if (read->problems.empty()) seen.read(*bytes, *theirs);
        }
    }
    std::string text = mine;
    // Without `base` there is no telling which side changed a member, so `mine` is written as it
    // stands.
    if (base && theirs) {
        // Every text here is in the settings form, which the member-wise merge takes apart as text.
        auto fast = merged_canonical(*base, mine, *theirs);
        text = fast ? std::move(*fast) : merged(*base, mine, *theirs);
    }

    sweep_leftovers(dir);
    const bool wrote = !bytes || *bytes != text;
    if (wrote) {
        // The file is the user's alone, whatever it holds: it may carry keys and sign-ins. A new file is
        // placed without replacing anything, should a writer that takes no lock have made one meanwhile.
        fs::Status put = bytes ? owner_alone(file) : fs::Status{};
        if (put) put = bytes ? fs::write_replacing(file, text) : fs::write_whole(file, text, true);
        if (!put) return std::unexpected(put.error());
    }
    seen.wrote(std::move(text), mine, theirs ? std::string_view(*theirs) : std::string_view());
    // The base is `mine`, not the merged text. Say b was 1 in `base` and `mine`, and another
    // program set it to 5: the file gets 5. Next time b is still 1 on both sides here, so 5
    // survives. Had the base become 5, the 1 in `mine` would look like a change and undo it.
    base = mine;
    in_step = true;
    blocked = false;
    return wrote ? Saved::Written : Saved::Unchanged;
}

std::optional<std::string> Origin::warning() const {
    const std::string name(kSettingsName);
    if (const auto* d = std::get_if<Damaged>(&kind)) {
        std::string what;
        // `load` names no problems when the content was no JSON object at all, so an empty list
        // selects the other wording.
        if (!d->problems.empty()) {
            std::string keys;
            for (const std::string& k : d->problems) keys += (keys.empty() ? "" : ", ") + k;
            what = "has values that could not be read (" + keys + "); the defaults stand in for them";
        } else {
            what = "could not be read; the settings of before or the defaults are used";
        }
        std::string where =
            d->kept ? "it is kept as " + paths::shown(*d->kept) : "it could not be kept aside";
        return "Quondel: " + name + " " + what + "; " + where + ".";
    }
    if (const auto* u = std::get_if<Unreadable>(&kind)) {
        return "Quondel: " + name + " could not be read (" + u->error +
               "); the defaults are used, and it is not written while it cannot be read.";
    }
    if (const auto* n = std::get_if<Newer>(&kind)) {
        return "Quondel: " + name + " was written by a newer version of Quondel (format " +
               std::to_string(n->version) + ", this one reads " + std::to_string(kFormat) +
               "); it is used as far as it can be read, and changes to the settings are not saved.";
    }
    return std::nullopt;
}

std::optional<Path> data_dir() {
    return sys::storage_dir("Quondel");
}

std::optional<Path> old_data_dir() {
    return sys::storage_dir("Velmar");
}

// Has to run before `Store::load` on the new folder, which looks for app.ron only there, and only
// when settings.json is missing or damaged.
void adopt_old_name(const Path& old_dir, const Path& new_dir) {
    const Path from = old_dir / Path(std::string(kLegacyName));
    const Path to = new_dir / Path(std::string(kLegacyName));
    struct stat st;
    if (fs::calls().stat(from.bytes().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Anything already at the target ends the copy, whether or not it is a regular file.
    if (fs::calls().stat(to.bytes().c_str(), &st) == 0) return;
    if (!fs::make_folders(new_dir)) return;
    (void)fs::copy_in(from, to);
}

}  // namespace ostrel_core::settings
