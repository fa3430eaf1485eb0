// Restoring a snapshot: the checks before the question, the restore once it is answered, and the refusals
// on the way. Each refusal leaves the note as it is and says why, with the snapshot's time.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/snapshots/labels.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/draw/rec_rows.hpp"
#include "ostrel_tui/recovery/ops.hpp"

namespace ostrel_tui::recovery {

namespace restore_cpp {

namespace i18n = ostrel_core::i18n;

// The snapshot could not be read: the cached text goes, so that the next frame reads it again.
void unreadable(app::App& app, std::int64_t time, std::string_view error) {
    app.recovery_caches.text.reset();
    app.note(draw::unreadable_snapshot(time, error));
}

}  // namespace restore_cpp

void not_shown(app::App& app, std::int64_t time, std::string_view message) {
    app.note(draw::with_time(message, time));
}

void snapshot_changed(app::App& app, std::int64_t time) {
    // This drops the seen record along with the texts, so another restore is refused until a frame
    // has drawn the snapshot again.
    app.recovery_caches.clear();
    app.note(
        draw::with_time(ostrel_core::i18n::tr("The snapshot of {} changed since it was shown, so nothing was "
                                              "changed. Look at it again, then restore it."),
                        time));
}

// The checks run in a fixed order: a snapshot is selected, its text was presented, that text could
// be read, there is a destination, and the file still holds the same text. The first one that
// fails ends the request, and the question goes up after the last.
void ask_restore(app::App& app) {
    using namespace restore_cpp;
    if (!app.recovery) return;
    const Rec& rec = *app.recovery;
    const SnapAt* at = rec.snapshot();
    if (at == nullptr) {
        app.note(i18n::tr("Choose a snapshot first."));
        return;
    }
    const std::int64_t time = at->first;
    const Path snap = at->second;
    const SnapShared seen = seen_of(app, snap);
    if (!seen) {
        not_shown(app, time,
                  i18n::tr("The snapshot of {} is not shown yet, so nothing was changed. Look at it, then "
                           "restore it."));
        return;
    }
    // Two layers are told apart here: a null `seen` means that nothing was presented, while an
    // error inside it means that the snapshot was looked at but could not be read.
    if (!*seen) {
        unreadable(app, time, seen->error());
        return;
    }
    const std::optional<Path> dest = rec.dest();
    if (!dest) {
        // The picker offers the entry's notes. The `RestoreTo` action in view.cpp stores the
        // picked one and runs this function again from the top.
        if (const ostrel_core::snapshots::SnapEntry* entry = rec.selected())
            app::open_picker(app, pick::PKind::of_paths(entry->notes));
        return;
    }
    // Read past the cache, because the file may have changed after the last frame; the texts are
    // then compared in full.
    ostrel_core::fs::Result<std::string> now = ostrel_core::snapshots::read_snap(snap);
    if (!now) {
        unreadable(app, time, now.error().text());
        return;
    }
    if (*now != **seen) {
        snapshot_changed(app, time);
        return;
    }
    app::Overlay o = app::Overlay::asking(app::Question::Restore);
    o.path = *dest;
    o.time = time;
    // The question holds its own copy of the text, so the later check does not hang on caches that
    // may be emptied while it waits.
    o.snap = app::Overlay::SnapHeld{snap, std::make_shared<const std::string>(std::move(*now))};
    app.overlay = std::move(o);
}

// Works from the values it is given and not from the view's selection, so it restores what was
// asked about even if the view has changed meanwhile.
void restore(app::App& app, const Path& dest, const Path& snap, std::int64_t time,
             const std::shared_ptr<const std::string>& text) {
    using namespace restore_cpp;
    using ostrel_core::effects::Effect;
    if (!text) return;
    // Time passes between the question and its answer, so the file is read and compared once more
    // before the note is touched.
    ostrel_core::fs::Result<std::string> now = ostrel_core::snapshots::read_snap(snap);
    if (!now) {
        unreadable(app, time, now.error().text());
        return;
    }
    if (*now != *text) {
        snapshot_changed(app, time);
        return;
    }
    namespace C = ostrel_core::command;
    ostrel_core::effects::Effects effects =
        app.core.run(C::Command{C::Command::RestoreSnapshot{dest, *text}}, app.docs);
    // Looked for before `take_in`, because the effects are moved away there.
    const bool failed =
        std::ranges::any_of(effects, [](const Effect& e) { return e.kind() == Effect::Failed; });
    app.take_in(std::move(effects));
    if (failed && app.msg && app.msg->lasting && !app.msg->removable) return;
    app.note(
        i18n::fill(i18n::tr("“{}” is back as it was at {}."),
                   {i18n::visible(ostrel_core::paths::rel_str(dest)), ostrel_core::snapshots::fmt_ts(time)}));
}

}  // namespace ostrel_tui::recovery
