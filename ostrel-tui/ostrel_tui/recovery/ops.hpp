// The App's side of the file recovery view: opening it, its actions, the snapshot pane's rows from the
// caches, the record of what a frame presented, and copying and restoring, each refused with a reason
// unless the snapshot's own text was drawn and its file still holds exactly that text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/views/rec.hpp"

namespace ostrel_tui::pick {
struct Act;
}

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::recovery {

using ostrel_core::paths::Path;
using views::NowKey;
using views::Rec;
using views::RecCaches;
using views::RecRows;
using views::Seen;
using views::Shown;
using views::ShownKey;
using views::SnapAt;
using views::SnapResult;
using views::SnapShared;
using views::SnapText;
using views::Stamp;

// Opens the view on the vault's snapshot listing, the current file's entry selected; empties the caches
// and gives the main pane the focus.
void open_recovery(app::App& app);

// The view's actions: moving in the list shown, scrolling the snapshot pane, into and out of a file's
// snapshots, the comparison switch, restore (also with a destination picked), copy and close.
void recovery_act(app::App& app, const pick::Act& act);

// The snapshot pane's rows for its width; none outside the snapshot list or without a selected
// snapshot. Read and built again only when the snapshot file, the text it is compared with, the width,
// the entry, the language or the colours changed.
std::shared_ptr<const RecRows> recovery_rows(app::App& app, std::size_t width);

// Called after a frame drew rows [first, end) of the snapshot pane with nothing over them: a drawn row of
// the snapshot's own text makes its text the seen one.
void recovery_presented(app::App& app, std::size_t first, std::size_t end);

// The text presented of that snapshot of the selected entry; none when it was not presented.
SnapShared seen_of(const app::App& app, const Path& snap);

// Checks the selected snapshot and puts up the restore question (or the "Restore to" picker for an entry
// without a destination); refuses with a message otherwise.
void ask_restore(app::App& app);

// The restore question answered: reads the snapshot again and, when it still holds `text`, restores it
// through the core.
void restore(app::App& app, const Path& dest, const Path& snap, std::int64_t time,
             const std::shared_ptr<const std::string>& text);

// Empties the caches and says that the snapshot changed since it was shown.
void snapshot_changed(app::App& app, std::int64_t time);
// Says that the snapshot was not shown yet (`message`, its "{}" filled with the time).
void not_shown(app::App& app, std::int64_t time, std::string_view message);

}  // namespace ostrel_tui::recovery
