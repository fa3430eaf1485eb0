// Putting new files into the vault: notes, canvases, bases, scripts and folders under free "Untitled"
// names, the daily, unique and random notes, and filling a note from a template.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/new_files.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/internal/templates.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view not_created = "“{}” could not be created.";
constexpr std::string_view leaves = "the path leaves the vault";
constexpr std::string_view link_out = "it is a link that leads out of the vault";

// A folder given by the caller or taken from the settings: the vault root (empty) or plain names only.
bool stays_inside(const Path& folder) {
    return folder.empty() || paths::inside(folder);
}

}  // namespace

// A script or the agent is answered only from what it can see: a note behind a link out of the vault
// (or itself such a link) is no name of theirs, and refusing for it would tell them of it.
bool case_twin_seen(const Vault& v, const Path& twin) {
    return v.actor() == Vault::Actor::User || !(behind_link_out(v, twin) || links_out(v, twin));
}

namespace {

Path in_folder(const Path& folder, std::string_view name) {
    return folder.empty() ? Path(name) : folder / name;
}

}  // namespace

Path Vault::unique(const Path& folder, std::string_view stem, std::string_view ext) const {
    const Path* base = this->folder();
    return files::free_name(base != nullptr ? *base : Path(""), folder, stem, ext);
}

Effects Vault::create(const Path& path, std::string_view text, write::Docs& docs) {
    Effects out;
    const Path* base = folder();
    if (base == nullptr) {
        return out;
    }
    if (!paths::inside(path)) {
        out.push_back(files::failed(not_created, path, i18n::tr(leaves)));
        return out;
    }
    // Links name notes without regard to case: a note beside one whose path differs only in case would
    // take the other's links, or give it its own, by the order the folder lists them in. Whoever makes it
    // (the user, a script, the agent) is refused alike.
    if (paths::is_note(path)) {
        auto twin = link_index()->note_by_path(text::lower(paths::rel_str(path.with_extension(""))));
        if (twin && !(*twin == path) && case_twin_seen(*this, *twin)) {
            out.push_back(files::failed(not_created, path, i18n::tr(files::case_twin)));
            return out;
        }
    }
    fs::Status written;
    if (script_writing) {
        // A script's new file is made only in a folder that really lies in the vault, the one checked.
        auto pinned = Within(*this).pin(path, true);
        if (!pinned) {
            out.push_back(files::failed(not_created, path, i18n::tr(link_out)));
            return out;
        }
        written = fs::write_whole(pinned->at(), text, false);
    } else if (auto place = reach_entry(path, Actor::User, true)) {
        // Made in the folder where the scan saw it (one the user linked in included), its missing folders
        // made below it.
        written = fs::write_whole(place->at(), text, false);
    } else {
        written = std::unexpected(place.error());
    }
    if (!written) {
        out.push_back(files::failed(not_created, path, written.error()));
        return out;
    }
    refresh_into(docs, out);
    out.push_back(effects::Effect::created(path));
    return out;
}

namespace {

// A new file under a free name in `folder`.
Effects new_in(Vault& v, const Path& folder, std::string_view stem, std::string_view ext,
               std::string_view text, write::Docs& docs) {
    if (v.folder() == nullptr) {
        return {};
    }
    if (!stays_inside(folder)) {
        return {
            files::failed(not_created, in_folder(folder, files::candidate(stem, ext, 0)), i18n::tr(leaves))};
    }
    return v.create(v.unique(folder, stem, ext), text, docs);
}

}  // namespace

Effects Vault::new_note(const Path& folder, write::Docs& docs) {
    return new_in(*this, folder, "Untitled", ".md", "", docs);
}

Effects Vault::new_canvas(write::Docs& docs) {
    return new_in(*this, Path(""), "Untitled", ".canvas", files::canvas_text, docs);
}

Effects Vault::new_base(const Path& folder, write::Docs& docs) {
    return new_in(*this, folder, "Untitled", ".base", files::base_text, docs);
}

Effects Vault::new_script(const Path& folder, write::Docs& docs) {
    return new_in(*this, folder, "Untitled", ".py", files::script_text, docs);
}

effects::Done<std::optional<Path>> Vault::new_folder(const Path& folder, write::Docs& docs) {
    const Path* base = this->folder();
    if (base == nullptr) {
        return {std::nullopt, {}};
    }
    if (!stays_inside(folder)) {
        return {std::nullopt,
                {files::failed(not_created, in_folder(folder, "Untitled folder"), i18n::tr(leaves))}};
    }
    Path made = unique(folder, "Untitled folder", "");
    auto parent = reach_folder(made.parent(), Actor::User, true);
    if (!parent) {
        return {std::nullopt, {files::failed(not_created, made, parent.error())}};
    }
    // The folder is made by a call of its own: once that call made it, it is there, whatever would follow.
    if (fs::calls().mkdirat(parent->fd(), std::string(made.file_name()).c_str(), 0777) != 0) {
        return {std::nullopt, {files::failed(not_created, made, fs::Error::os(errno))}};
    }
    Effects out;
    refresh_into(docs, out);
    return {std::move(made), std::move(out)};
}

Effects Vault::daily_note(write::Docs& docs) {
    if (folder() == nullptr) {
        return {};
    }
    std::string today = clock::date_time().first;
    if (auto found = resolve(today)) {
        return {effects::Effect::open_file(1, std::move(*found))};
    }
    return create(Path(today + ".md"), "", docs);
}

Effects Vault::unique_note(write::Docs& docs) {
    if (folder() == nullptr) {
        return {};
    }
    using namespace std::chrono;
    const clock::LocalTime local = clock::now();
    const auto day = floor<days>(local);
    const year_month_day ymd{day};
    const hh_mm_ss<minutes> tod{floor<minutes>(local - day)};
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02u%02u%02d%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()));
    Path in(config.unique_folder);
    return new_in(*this, in, stamp, ".md", "", docs);
}

Effects Vault::random_note(const std::optional<Path>& current) const {
    if (notes.empty()) {
        return {};
    }
    std::uint64_t seed = 0;
    auto since = clock::source().wall().time_since_epoch();
    if (since.count() >= 0) {
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
        auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
        seed = static_cast<std::uint64_t>(secs.count()) ^ static_cast<std::uint64_t>(nanos.count());
    }
    std::vector<const Path*> candidates;
    candidates.reserve(notes.size());
    for (const note::Note& n : notes) {
        if (!current || n.path != *current) {
            candidates.push_back(&n.path);
        }
    }
    if (candidates.empty()) {
        return {};
    }
    return {effects::Effect::open_file(0, *candidates[seed % candidates.size()])};
}

std::vector<const note::Note*> Vault::templates() const {
    std::string_view setting = config.template_folder;
    while (setting.starts_with('/')) setting.remove_prefix(1);
    while (setting.ends_with('/')) setting.remove_suffix(1);
    std::string prefix = text::lower(setting) + "/";
    std::vector<const note::Note*> found;
    for (const note::Note& n : notes) {
        if (text::lower(paths::rel_str(n.path)).starts_with(prefix)) {
            found.push_back(&n);
        }
    }
    return found;
}

Effects Vault::insert_template(const Path& target, const Path& tmpl, std::optional<std::size_t> line,
                               write::Docs& docs) {
    const note::Note* from = note(tmpl);
    const note::Note* into = note(target);
    if (from == nullptr || into == nullptr) {
        return {};
    }
    auto [date, time] = clock::date_time();
    std::string filled = files::fill_template(from->text(), into->name, date, time);
    std::string merged = files::with_template(into->text(), line, filled);
    Path at = into->path;
    Effects out;
    out.push_back(effects::Effect::edited());
    set_text(at, std::move(merged));
    flush_into(docs, out);
    return out;
}

}  // namespace ostrel_core::vault
