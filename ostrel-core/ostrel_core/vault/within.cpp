#include "ostrel_core/vault/within.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "ostrel_core/fs/beneath.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {

namespace {

// Where the real path `real` lies for the model, seen from the vault's real folder `root`: within (none),
// outside, or under a folder that starts with a dot.
std::optional<Away> away_from(const Path& root, const Path& real) {
    if (!real.starts_with(root)) return Away::Outside;
    const std::vector<std::string_view> parts = real.components();
    const auto below = parts.begin() + static_cast<std::ptrdiff_t>(root.components().size());
    if (std::any_of(below, parts.end(), [](std::string_view part) { return part.starts_with('.'); }))
        return Away::Dotted;
    return std::nullopt;
}

}  // namespace

Within::Within(const Vault& vault) : vault_(vault) {
    if (const Path* folder = vault.folder()) root_ = paths::canonical(*folder);
}

std::expected<Found, Away> Within::find(const Path& rel) const {
    const Path* folder = vault_.folder();
    if (folder == nullptr || !root_) return std::unexpected(Away::Unreadable);
    auto placed = fs::place_of(*folder / rel);
    if (!placed) return std::unexpected(Away::Unreadable);
    if (auto away = away_from(*root_, placed->real)) return std::unexpected(*away);
    const bool direct = placed->real == *root_ / rel;
    return Found{std::move(*placed), direct};
}

std::expected<std::optional<std::string>, Away> Within::note(const note::Note& note) const {
    const Path* folder = vault_.folder();
    if (folder == nullptr) return std::nullopt;
    if (note.read_outside) return std::unexpected(Away::Outside);
    auto found = find(note.path);
    if (!found) {
        if (found.error() != Away::Unreadable || !root_) return std::unexpected(found.error());
        // A note whose file is not there (kept for its unsaved edit, or made and not saved yet) keeps its
        // text when nothing is at its place, not even a link, and the nearest folder above it that is there
        // lies in the vault without one.
        for (Path at = note.path;; at = at.parent()) {
            struct stat st {};
            if (fs::calls().lstat((*folder / at).bytes().c_str(), &st) == 0 || errno != ENOENT) {
                if (at == note.path) return std::unexpected(Away::Unreadable);
                auto above = find(at);
                if (!above) return std::unexpected(above.error());
                if (!above->direct) return std::unexpected(Away::Unreadable);
                return std::nullopt;
            }
            if (!at.has_parent() || at.parent().empty()) return std::nullopt;
        }
    }
    if (found->direct) return std::nullopt;
    // Reached through a link that stays in the vault: the vault's text holds while the file still holds what
    // it was read from; otherwise the file is read as it is now.
    auto file = fs::open_placed(found->placed);
    if (!file) return std::unexpected(Away::Unreadable);
    auto text = fs::read_text(*file);
    if (!text) return std::unexpected(Away::Unreadable);
    if (*text == note.file_text().view()) return std::nullopt;
    return std::move(*text);
}

Path Pinned::at() const {
    return Path("/proc/self/fd/" + std::to_string(folder.fd()) + "/" + name);
}

std::expected<Pinned, Away> Within::pin(const Path& rel, bool make) const {
    if (vault_.folder() == nullptr || !root_ || !rel.has_parent()) return std::unexpected(Away::Unreadable);
    // The folder where the scan saw it, never behind a link out; the file in it no link.
    auto reached = vault_.reach_entry(rel, Vault::Actor::Tool, make);
    if (!reached) return std::unexpected(fs::leads_out(reached.error()) ? Away::Outside : Away::Unreadable);
    struct stat named {};
    if (::fstatat(reached->folder.fd(), reached->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::move(*reached);
        return std::unexpected(Away::Unreadable);
    }
    if (!S_ISLNK(named.st_mode)) return std::move(*reached);
    return pin_linked(rel, make);
}

std::expected<Pinned, Away> Within::pin_linked(const Path& rel, bool make) const {
    if (vault_.folder() == nullptr || !root_ || !rel.has_parent()) return std::unexpected(Away::Unreadable);
    const Path* folder = vault_.folder();
    if (folder == nullptr || !root_ || !rel.has_parent()) return std::unexpected(Away::Unreadable);
    // The folders below the real root, each reached through no link, down to the one that holds the file.
    std::vector<std::string> below;
    const auto take = [&](const Path& real, bool whole) {
        const std::vector<std::string_view> parts = real.components();
        for (std::size_t i = root_->components().size(); i + (whole ? 0 : 1) < parts.size(); ++i)
            below.emplace_back(parts[i]);
    };
    struct stat st {};
    std::optional<Found> found;
    if (fs::calls().lstat((*folder / rel).bytes().c_str(), &st) == 0) {
        auto there = find(rel);
        if (!there) return std::unexpected(there.error());
        take(there->placed.real, false);
        found.emplace(std::move(*there));
    } else if (errno != ENOENT) {
        return std::unexpected(Away::Unreadable);
    } else {
        // Not there: the nearest folder above that is, where it really lies, and the names missing below it.
        std::vector<std::string> missing;
        Path above = rel.parent();
        while (!above.empty() && fs::calls().lstat((*folder / above).bytes().c_str(), &st) != 0) {
            if (errno != ENOENT || !above.has_parent()) return std::unexpected(Away::Unreadable);
            missing.emplace_back(above.file_name());
            above = above.parent();
        }
        if (!above.empty()) {
            auto there = find(above);
            if (!there) return std::unexpected(there.error());
            take(there->placed.real, true);
        }
        below.insert(below.end(), missing.rbegin(), missing.rend());
    }
    std::string joined;
    for (const std::string& part : below) joined += (joined.empty() ? "" : "/") + part;
    auto dir = fs::folder_below(*root_, Path(std::move(joined)), make && !found);
    if (!dir) return std::unexpected(Away::Unreadable);
    Pinned pinned{std::move(*dir), std::string(found ? found->placed.real.file_name() : rel.file_name())};
    if (!found) return pinned;
    // The name in the folder held is the very file found, itself no link.
    fs::File named(
        fs::calls().openat(pinned.folder.fd(), pinned.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    struct stat now {};
    if (named.fd() < 0 || fs::calls().fstat(named.fd(), &now) != 0 || now.st_dev != found->placed.st.st_dev ||
        now.st_ino != found->placed.st.st_ino)
        return std::unexpected(Away::Unreadable);
    return pinned;
}

fs::Result<Pinned> Within::stage_place(const Path& rel, bool make) const {
    if (vault_.folder() == nullptr || !root_ || rel.file_name().empty())
        return std::unexpected(fs::Error::os(EINVAL));
    return vault_.reach_entry(rel, Vault::Actor::User, make);
}

Listed::Listed(const Vault& vault) : vault_(vault), within_(vault), in_memory_(vault.folder() == nullptr) {}

bool Listed::operator()(const Path& path) {
    const std::string& bytes = path.bytes();
    const std::size_t slash = bytes.rfind('/');
    if (slash == std::string::npos || in_memory_) return true;
    // The paths come in the vault's order: mostly the folder of the one before.
    const std::string_view folder(bytes.data(), slash);
    if (folder == last_) return last_listed_;
    last_.assign(folder);
    auto [at, added] = folders_.try_emplace(last_, false);
    // A folder the scan listed behind a link out is not named, whatever lies at its path now: its names
    // are the outside's.
    if (added)
        at->second = !vault_.outside_folders.contains(Path(last_)) && within_.find(Path(last_)).has_value();
    last_listed_ = at->second;
    return last_listed_;
}

namespace {

// Whether the vault file or folder `rel` lies outside the vault's real folder, or in a folder of it that
// starts with a dot.
bool away(const Within& within, const Path& rel) {
    auto found = within.find(rel);
    return !found && found.error() != Away::Unreadable;
}

}  // namespace

bool behind_link_out(const Vault& vault, const Path& path) {
    if (vault.folder() == nullptr || path.empty()) return false;
    const Within within(vault);
    // One of the folders above it the scan listed behind a link out, or the nearest one the vault lists
    // lies outside now.
    bool nearest = true;
    for (Path above = path.parent(); !above.empty(); above = above.parent()) {
        if (vault.outside_folders.contains(above)) return true;
        if (nearest && std::binary_search(vault.folders.begin(), vault.folders.end(), above)) {
            if (away(within, above)) return true;
            nearest = false;
        }
        if (!above.has_parent()) break;
    }
    return false;
}

bool links_out(const Vault& vault, const Path& path) {
    if (vault.folder() == nullptr || path.empty()) return false;
    if (const note::Note* n = vault.note(path)) {
        if (n->read_outside) return true;
    } else if (!std::binary_search(vault.files.begin(), vault.files.end(), path)) {
        return false;
    }
    return away(Within(vault), path);
}

Outside::Outside(const Vault& vault) {
    if (vault.script_writing) within_.emplace(vault);
}

bool Outside::left(const note::Note& note) const {
    return within_ && !within_->note(note);
}

bool Outside::left(const Path& file) const {
    return within_ && !within_->find(file);
}

std::string lies_outside(std::string_view name, std::string_view verb) {
    return "\u201c" + std::string(name) +
           "\u201d lies outside the vault (a link points out of it): the tools do not " + std::string(verb) +
           " it.";
}

}  // namespace ostrel_core::vault
