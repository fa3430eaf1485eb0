/*
 * Turns the recovery view's indices and choice into an entry, a snapshot and a restore target,
 * giving null or none where there is none, and reduces stat data to a comparable stamp.
 */
#include "ostrel_tui/views/rec.hpp"

namespace ostrel_tui::views {

const ostrel_core::snapshots::SnapEntry* Rec::selected() const {
    return entry < entries.size() ? &entries[entry] : nullptr;
}

const SnapAt* Rec::snapshot() const {
    if (!snapshots || snap >= snapshots->size()) return nullptr;
    return &(*snapshots)[snap];
}

std::optional<Path> Rec::dest() const {
    const ostrel_core::snapshots::SnapEntry* e = selected();
    if (e == nullptr) return std::nullopt;
    if (e->unclear) {
        if (!choice) return std::nullopt;
        const Path chosen(*choice);
        // A choice that is not among this entry's files gives none rather than falling back to the
        // first file.
        for (const Path& p : e->notes) {
            if (p == chosen) return p;
        }
        return std::nullopt;
    }
    if (e->notes.empty()) return std::nullopt;
    return e->notes.front();
}

Stamp Stamp::of(const struct stat& st) {
    Stamp s;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.ino = static_cast<std::uint64_t>(st.st_ino);
    // Widened to 64 bits before multiplying: 5 s and 20 ns give 5000000020.
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return s;
}

}  // namespace ostrel_tui::views
