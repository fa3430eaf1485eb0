// Restoring a snapshot into its note.
#include <algorithm>
#include <optional>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_core/vault/write/write.hpp"

namespace ostrel_core::vault {

namespace {

// The restore writes over the note's current file: that file is kept as a snapshot first (unless it already
// is the newest one, or is the text being restored), and the write replaces only it. A change another
// program makes after this moment is then not written over: the note is held and the question asks.
// Gives the file's bytes now, none when there is no file.
std::optional<std::string> keep_current(Vault& v, const Path& note, std::string_view restoring) {
    const Path* folder = v.folder();
    if (!folder) return std::nullopt;
    // Read where the scan saw the note: a folder swapped meanwhile gives nothing of what is there now.
    auto now = v.read_disk(note);
    if (!now) return std::nullopt;
    if (now->text == restoring) return std::move(now->text);
    auto existing = v.snapshots(note);
    if (!existing.empty()) {
        if (auto newest = snapshots::read_snap(existing.front().path); newest && *newest == now->text)
            return std::move(now->text);
    }
    auto snap_folder = v.snap_folder(note);
    if (snap_folder) (void)v.snap_write(*snap_folder, note, now->text);
    return std::move(now->text);
}

}  // namespace

Effects Vault::restore_snapshot(const Path& note, std::string_view text, write::Docs& docs, const Wake&) {
    Effects out;
    if (!root) return out;
    flush_into(docs, out);
    const std::optional<std::string> current = keep_current(*this, note, text);
    write::WriteOpts opts;
    // With no file there, none may be made meanwhile either: only the text itself is expected then.
    opts.expected = current ? std::string_view(*current) : text;
    opts.force = true;
    opts.missing_is_clash = false;
    if (!write(note, text, opts, out)) {
        // Held by a change made meanwhile: the text the question offers to write is the restored one.
        if (std::find(held.begin(), held.end(), note) != held.end()) set_text(note, std::string(text));
        return out;
    }
    replaced(note, text, docs, out);
    refresh_into(docs, out);
    out.push_back(effects::Effect::edited());
    return out;
}

}  // namespace ostrel_core::vault
