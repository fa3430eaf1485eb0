// Restoring a snapshot into its note.
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/write/write.hpp"

namespace ostrel_core::vault {

namespace {

// The restore below writes with the disk check off. A change made to the note by another program after
// the user looked at the comparison would then be lost without a copy, so the note's current file is
// kept as a snapshot first (unless it already is the newest one, or is the text being restored).
void keep_current(Vault& v, const Path& note, std::string_view restoring) {
    const Path* folder = v.folder();
    if (!folder) return;
    auto now = fs::read_start(*folder / note, std::string::npos);
    if (!now || now->bytes == restoring) return;
    auto existing = v.snapshots(note);
    if (!existing.empty()) {
        if (auto newest = snapshots::read_snap(existing.front().path); newest && *newest == now->bytes)
            return;
    }
    auto snap_folder = v.snap_folder(note);
    if (snap_folder) (void)v.snap_write(*snap_folder, note, now->bytes);
}

}  // namespace

Effects Vault::restore_snapshot(const Path& note, std::string_view text, write::Docs& docs, const Wake&) {
    Effects out;
    if (!root) return out;
    flush_into(docs, out);
    keep_current(*this, note, text);
    write::WriteOpts opts;
    opts.verify = false;
    opts.force = true;
    opts.missing_is_clash = false;
    if (!write(note, text, opts, out)) return out;
    replaced(note, text, docs, out);
    refresh_into(docs, out);
    out.push_back(effects::Effect::edited());
    return out;
}

}  // namespace ostrel_core::vault
