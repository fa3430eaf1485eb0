/*
 * Lists the notes that have snapshot folders by turning folder names back into note paths.
 * `read_name` takes a name as a clear path or a legacy text; shortened and legacy names count only
 * if encoding the result gives the same name again. `entries_in` merges a note's folders from
 * several recovery folders into one entry and asks `readings` which paths a legacy text may mean.
 * `legacy_readings_of` works out such candidates from the text and the vault's paths.
 */
#include "ostrel_core/snapshots/listing.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/snapshots/names.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/area.hpp"

namespace ostrel_core::snapshots {

namespace {

// A name that `short_key` could have made: more than 200 bytes, ending in "~" and 16 hexadecimal digits.
bool looks_shortened(std::string_view name) {
    if (name.size() <= 200) return false;
    std::size_t tilde = name.rfind('~');
    if (tilde == std::string_view::npos || name.size() - tilde - 1 != 16) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, name.end(),
                       [](char c) { return paths::hex_value(static_cast<unsigned char>(c)) >= 0; });
}

// Works in one pass from left to right and does not search inserted text again. `from` must not be
// empty: it would match at the same place forever.
std::string replaced(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = s.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
        out.append(s.substr(at, hit - at));
        out.append(to);
    }
    out.append(s.substr(at));
    return out;
}

// What a folder name stands for: a clear note path, or a legacy text.
struct Reading {
    // At most one of the two is set; with neither, the name could not be read and `entries_in`
    // skips the folder.
    std::optional<Path> clear;
    std::optional<std::string> legacy;
};

Reading read_name(const Path& folder, std::string_view name) {
    if (looks_shortened(name)) {
        auto said = snap_said(folder);
        if (!said) return {};
        // The full path cannot be had from a shortened name, so it comes from the "path" file. It
        // counts only if it leads back to this very name, first by the clear spelling, then by the
        // legacy one; a "path" file naming some other note is thus not believed.
        Path note = paths::bytes_path(*said);
        if (snap_key(note.bytes()).name == name) return {note, {}};
        if (short_key(legacy_name(note)).name == name) return {{}, paths::rel_str(note)};
        return {};
    }
    if (auto rel = snap_rel(name)) return {paths::bytes_path(*rel), {}};
    // "%2F" must be replaced before "%25": "a%252Fb" holds no "%2F" and becomes "a%2Fb". The other
    // way round, the "%2F" made by the first step would turn into a slash and give "a/b".
    std::string text = replaced(replaced(name, "%2F", "/"), "%25", "%");
    if (legacy_name(Path(text)) == name) return {{}, std::move(text)};
    return {};
}

bool is_real_folder_entry(const Path& dir, const struct dirent* entry) {
    // A symbolic link has a type of its own and so falls through to false; only an unreported type
    // costs an `lstat`.
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN) return false;
    struct stat st;
    Path p = dir / entry->d_name;
    return fs::calls().lstat(p.bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<SnapEntry> entries_in(const std::vector<Path>& recovery_dirs,
                                  const std::optional<std::string>& name, const Readings& readings) {
    std::vector<SnapEntry> out;
    // Clear and legacy entries are kept apart even when their keys are equal, because a legacy one
    // may stand for several notes.
    auto find = [&](std::string_view key, bool unclear) {
        return std::find_if(out.begin(), out.end(),
                            [&](const SnapEntry& e) { return e.key == key && e.unclear == unclear; });
    };
    for (const Path& dir : recovery_dirs) {
        vaults::Dir listing = vaults::open_dir(dir);
        if (!listing) continue;
        while (struct dirent* entry = ::readdir(listing.get())) {
            std::string_view entry_name = entry->d_name;
            if (entry_name == "." || entry_name == "..") continue;
            // Compared before the name is read, so a search for one folder opens no other folder's
            // "path" file.
            if (name && entry_name != *name) continue;
            if (!text::is_valid_utf8(entry_name) || !is_real_folder_entry(dir, entry)) continue;
            Path folder = dir / entry_name;
            Reading reading = read_name(folder, entry_name);
            if (reading.clear) {
                const Path& note = *reading.clear;
                if (!paths::inside(note)) continue;
                // The key is made from the note instead of taken from the folder, so folders group
                // by the note they stand for.
                std::string key = snap_key(note.bytes()).name;
                if (auto it = find(key, false); it != out.end()) {
                    it->folders.push_back(std::move(folder));
                } else {
                    out.push_back(SnapEntry{key, paths::shown(note), {note}, {std::move(folder)}, false});
                }
            } else if (reading.legacy) {
                // Legacy folders group by their own name, and a name that already has an entry
                // does not ask `readings` again.
                if (auto it = find(entry_name, true); it != out.end()) {
                    it->folders.push_back(std::move(folder));
                    continue;
                }
                std::vector<Path> notes = readings(*reading.legacy);
                // A legacy text that fits no note gets no entry.
                if (notes.empty()) continue;
                out.push_back(
                    SnapEntry{std::string(entry_name),
                              i18n::fill(i18n::tr("{} (kept by an earlier version)"), {*reading.legacy}),
                              std::move(notes),
                              {std::move(folder)},
                              true});
            }
        }
    }
    return out;
}

// Vault paths whose `rel_str` equals the text come first, followed by the spellings built from the
// text itself. Repeats are dropped at the end in favour of the earlier one, so the vault's matches
// keep their place at the front.
std::vector<Path> legacy_readings_of(std::string_view text, std::span<const Path> vault_paths) {
    std::vector<Path> found;
    for (const Path& p : vault_paths) {
        if (paths::rel_str(p) == text) found.push_back(p);
    }
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('/', start)) != std::string_view::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    // One part has no separator to vary. The number of spellings doubles with each part, 16 for
    // five, so from six on only the text itself is added.
    if (parts.size() == 1 || parts.size() >= 6) {
        found.emplace_back(text);
    } else {
        const std::size_t count = std::size_t{1} << (parts.size() - 1);
        // Bit j of k picks the separator after part j. For "a/b/c" count is 4: k = 0 gives
        // "a/b/c", 1 gives "a\b/c", 2 gives "a/b\c" and 3 gives "a\b\c".
        for (std::size_t k = 0; k < count; ++k) {
            std::string joined(parts[0]);
            for (std::size_t j = 0; j + 1 < parts.size(); ++j) {
                joined += (k >> j) & 1 ? '\\' : '/';
                joined.append(parts[j + 1]);
            }
            found.emplace_back(std::move(joined));
        }
    }
    std::vector<Path> out;
    for (Path& p : found) {
        if (p.bytes().empty() || !paths::inside(p)) continue;
        if (std::find(out.begin(), out.end(), p) != out.end()) continue;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace ostrel_core::snapshots
