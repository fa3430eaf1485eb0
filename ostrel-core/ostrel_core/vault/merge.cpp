// Merging one note into another: the source's body is appended to the target, the source goes to the trash
// and every link to it follows to the target. Two files change (and possibly many referrers), so the merge
// runs through a merge stage with a journal. Until the journal exists nothing outside the stage has changed;
// once it exists the source may lie in the trash, and the next opening of the vault finishes the merge or
// puts the source back, depending on whether the merged text reached the target.
#include "ostrel_core/vault/internal/merge.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "ostrel_core/fs/beneath.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/stage/journal.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/internal/relink.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view kNotWritten = "“{}” could not be written, so nothing was changed.";
constexpr std::string_view kLeadsOut = "“{}” leads out of the vault through a link";
constexpr std::string_view kChanged = "“{}” was changed by another program";
constexpr std::string_view kLinkOut = "it is a link that leads out of the vault";
constexpr std::string_view kVersionKept = "a version is kept in “{}”";
constexpr std::string_view kTrashMoved =
    "“{}” went to the trash, but another program has moved it or the trash folder since: where it lies now "
    "is unknown";

std::string say(std::string_view message, const Path& path) {
    return i18n::fill(i18n::tr(message), {paths::rel_str(path)});
}

std::string then(std::string message, std::string_view more) {
    message += "; ";
    message += more;
    return message;
}

bool listed(const std::vector<Path>& list, const Path& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

// The trash is acceptable when ".trash" is missing, or when what it leads to lies inside the vault.
bool trash_inside(const Path& base) {
    const Path trash = base / ".trash";
    struct stat st;
    if (trash.bytes().find('\0') != std::string::npos) return false;
    if (fs::calls().lstat(trash.bytes().c_str(), &st) != 0) return errno == ENOENT;
    return paths::within(base, Path(".trash/x"));
}

// Whether the path's own directory entry is a symbolic link.
bool is_link(const Path& full) {
    struct stat st;
    return full.bytes().find('\0') == std::string::npos &&
           fs::calls().lstat(full.bytes().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// `full` relative to the vault folder when it lies under it, else `full` itself.
Path vault_relative(const Path& base, const Path& full) {
    if (auto rel = paths::moved(full, base, Path())) return *rel;
    return full;
}

}  // namespace

Effects Vault::merge_into(const Path& source, const Path& target, write::Docs& docs) {
    Effects out;
    if (!folder()) return out;
    const Path base = *folder();
    if (source == target || listed(unreadable, source) || listed(unreadable, target) || !note(source) ||
        !note(target)) {
        return out;
    }
    auto refuse = [&](std::string_view reason) {
        out.push_back(files::failed(kNotWritten, target, reason));
        return std::move(out);
    };

    // Nothing may lead out of the vault: the source, the target and the trash the source goes to.
    const bool source_in = paths::within(base, source);
    const bool target_in = paths::within(base, target);
    if (!source_in || !target_in || !trash_inside(base)) {
        const Path named = !source_in ? source : !target_in ? target : Path(".trash");
        return refuse(say(kLeadsOut, named));
    }

    flush_into(docs, out);
    reread_unread(docs, out);
    for (const Path& p : {source, target}) {
        if (pending.contains(p)) return refuse(files::not_saved_yet(p));
    }

    // Both files must hold exactly what the vault knows of them.
    for (const Path& p : {source, target}) {
        const note::Note* n = note(p);
        // Read where the scan saw it, never behind a link out (a merge takes nothing from outside).
        auto disk = read_inside(p);
        if (!disk && fs::leads_out(disk.error())) return refuse(i18n::tr(kLinkOut));
        if (!n || !disk || *disk != n->file_text().view()) {
            refresh_into(docs, out);
            return refuse(say(kChanged, p));
        }
    }

    const note::Note& from = *note(source);
    const note::Note& into = *note(target);
    const std::string source_disk(from.file_text().view());
    const md::Eol eol = into.eol;
    // The links that pointed at the source point at the target.
    const MoveFn move = [&](const Path& p) -> std::optional<Path> {
        return p == source ? std::optional<Path>(target) : std::nullopt;
    };
    std::string merged;
    {
        const std::string_view body = merge::body_of(from.text());
        merged = merge::joined(into.text(), {});
        const std::size_t appended = merged.size();
        merged.append(body);

        const Relink relink = retargeter(move);
        // Relative URLs of the body were written for the source's folder.
        if (source.parent() != target.parent()) {
            if (auto urls = relink.urls(source, body)) merged.replace(appended, std::string::npos, *urls);
        }
        if (auto text = relink.text(target, merged)) merged = std::move(*text);
        merged = md::unified(std::move(merged), eol == md::Eol::Crlf);

        if (auto who = unread_referrer(&relink, docs)) return refuse(files::links_unread(*who));
    }

    const std::string base_text(into.file_text().view());
    const Path full = base / target;
    const bool linked_target = is_link(full);
    if (linked_target) {
        auto real = paths::canonical(full);
        auto real_base = paths::canonical(base);
        if (!real || !real_base || !real->starts_with(*real_base)) return refuse(i18n::tr(kLinkOut));
    }

    // A script's merge writes only where the note really lies in the vault: through the folder pinned.
    std::optional<Pinned> pinned;
    if (script_writing) {
        auto pin = Within(*this).pin(target);
        if (!pin) return refuse(i18n::tr(kLinkOut));
        pinned.emplace(std::move(*pin));
    } else if (auto place = reach_entry(target, Actor::Tool)) {
        // Staged in the target's folder where the scan saw it, never through a link out: a merge keeps
        // out of the folders the user linked in, too.
        pinned.emplace(std::move(*place));
    } else {
        if (changed_since_scan(place.error())) out.push_back(effects::Effect::rescan());
        return refuse(fs::leads_out(place.error()) ? std::string(i18n::tr(kLinkOut)) : place.error().text());
    }
    auto source_place = reach_entry(source, Actor::Tool);
    if (!source_place) {
        if (changed_since_scan(source_place.error())) out.push_back(effects::Effect::rescan());
        return refuse(fs::leads_out(source_place.error()) ? std::string(i18n::tr(kLinkOut))
                                                          : source_place.error().text());
    }
    std::optional<stage::Stage> made;
    if (auto stage = stage::Stage::make(pinned->at(), merged, true,
                                        script_writing ? stage::Links::Refuse : stage::Links::Follow)) {
        made.emplace(std::move(*stage));
    } else {
        return refuse(stage.error().text());
    }
    const Path dir = made->folder();

    fs::Status written;
    if (linked_target) written = stage::put_entry(dir / stage::kLogical, paths::path_bytes(target));
    if (written) written = stage::put_entry(dir / stage::kBase, base_text);
    if (written) written = stage::put_entry(dir / stage::kResult, merged);
    if (written) written = stage::put_source(dir, source_place->at());
    if (!written) {
        stage::remove_journal(dir);
        return refuse(written.error().text());
    }

    // The journal names the trash place before the source moves there.
    const Vault::TrashCheck record = [&](const Path& candidate) {
        std::string bytes = stage::merge_record(paths::path_bytes(source), paths::path_bytes(target),
                                                paths::path_bytes(vault_relative(base, candidate)));
        return stage::put_journal(dir, bytes);
    };
    // Read and put back where it lies in the trash folder held, never by its path.
    Pinned in_trash{fs::File(), std::string()};
    std::optional<Path> trashed = to_trash_into(source, record, docs, out, &in_trash);
    if (!trashed) {
        stage::remove_journal(dir);
        return out;
    }

    // The target is replaced only by what was merged from the source as it was read.
    stage::Publish published;
    // Held open: the very file that was checked is the one named below if it cannot be put back.
    fs::Result<fs::File> trashed_file = fs::open_read(in_trash.at());
    auto now_trashed = trashed_file ? fs::read_text(*trashed_file)
                                    : fs::Result<std::string>(std::unexpected(trashed_file.error()));
    if (now_trashed && *now_trashed == source_disk) {
        published = made->publish_with([&](std::string_view disk) { return disk == base_text; }, true);
    } else {
        published = stage::Publish{stage::Publish::Failed, std::nullopt, say(kChanged, source)};
    }
    std::optional<std::string> version;
    if (published.kept) {
        Path kept = keep_version(target, *published.kept);
        version = i18n::fill(i18n::tr(kVersionKept), {paths::rel_str(kept)});
    }

    if (published.outcome == stage::Publish::Done) {
        reload_note_into(target, merged, out);
        // Asked for while the merged note's tab is still there, so that the tab it replaces is that one: the
        // scan below closes every tab of the trashed note, and the tab beside it would be the current one.
        out.push_back(effects::Effect::open_file(0, target));
        const Relink relink = retargeter(move);
        const Outside outside(*this);
        std::vector<std::pair<Path, std::string>> rewritten;
        for (const note::Note& n : notes) {
            if (n.path == source) continue;
            auto text = relink.text(n.path, n.text());
            if (text && !outside.left(n)) rewritten.emplace_back(n.path, std::move(*text));
        }
        for (auto& [path, text] : rewritten) set_text(path, std::move(text));
        out.push_back(effects::Effect::edited());
        refresh_into(docs, out);

        auto [changed, unread] = recard(
            relink, [](const Path& p) { return p; }, docs);
        if (auto who = unread_referrer(nullptr, docs)) unread.push_back(std::move(*who));
        flush_into(docs, out);

        bool left =
            std::any_of(rewritten.begin(), rewritten.end(),
                        [&](const auto& r) { return pending.contains(r.first); }) ||
            std::any_of(changed.begin(), changed.end(), [&](const Path& p) { return pending.contains(p); });
        // Links that could not follow yet stay in the journal: the next opening finishes them.
        if (unread.empty() && !left) stage::remove_journal(dir);
        made.reset();  // drops the stage

        if (!unread.empty())
            out.push_back(effects::Effect::failed(std::nullopt, files::links_unread(unread.front())));
        if (version)
            out.push_back(effects::Effect::failed(std::nullopt, then(say(kChanged, target), *version)));
        return out;
    }

    std::string message =
        published.outcome == stage::Publish::Clash ? say(kChanged, target) : published.message;
    if (version) message = then(std::move(message), *version);
    if (stage::put_back(in_trash.at(), source_place->at())) {
        // Named where it lies now, never by the trash path it was moved to: another program may have put a
        // link at ".trash" since, and that path would lead to something else.
        std::optional<Path> place;
        if (trashed_file) place = trash_place(in_trash, *trashed_file);
        if (place) {
            message = then(std::move(message), i18n::fill(i18n::tr(kVersionKept), {paths::rel_str(*place)}));
        } else {
            message = then(std::move(message), say(kTrashMoved, source));
        }
    }
    stage::remove_journal(dir);
    made.reset();
    refresh_into(docs, out);
    return refuse(message);
}

}  // namespace ostrel_core::vault
