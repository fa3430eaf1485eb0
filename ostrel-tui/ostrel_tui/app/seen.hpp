// What the frames showed last that is costly to make again: the status line's counts and the side
// panes' rows, kept in the App by what they were made from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ostrel_core/md/counts.hpp"
#include "ostrel_core/note/folder.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/app/backlinks.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::app {

class App;

// The word and character counts of the note the status line showed last, by its path and the revision
// of its text: a long note is not counted again for every frame while it stays as it is.
struct CountsSeen {
    ostrel_core::paths::Path path;
    std::uint64_t rev = 0;
    ostrel_core::md::Counts counts;
};

// The number of notes linking to the note the status line showed last, by its path and the state of the
// vault's links then (the back links' generation, the numbers of notes and files): counted once, not for
// every frame, and without the vault's whole back-link table.
struct BackCountSeen {
    ostrel_core::paths::Path path;
    std::uint64_t generation = 0;
    std::size_t notes = 0;
    std::size_t files = 0;
    std::size_t count = 0;
};

// The file tree's rows and the backlinks view's rows as the frames showed them last, with what they were
// made from: the vault's tree (held, so it is compared by its address), the closed folders, the scroll
// position, the height and the selection; the note's backlinks and unlinked mentions as the vault hands
// them out (a new list whenever they may have changed) and the language. Typing in a note changes none of
// them, so its frames take the rows from here. Of the tree only the stretch a frame can show is made:
// `tree_rows` are the rows from `tree_first` on, of `tree_total`.
struct SidesSeen {
    std::shared_ptr<const std::map<ostrel_core::paths::Path, ostrel_core::note::Folder>> tree;
    std::set<ostrel_core::paths::Path> closed;
    std::size_t tree_top = 0;
    std::size_t tree_height = 0;
    std::optional<ostrel_core::paths::Path> tree_sel;
    std::vector<views::TreeRow> tree_rows;
    std::size_t tree_first = 0;
    std::size_t tree_total = 0;
    std::size_t tree_sel_row = 0;
    std::shared_ptr<const std::vector<Backlink>> backlinks;
    std::shared_ptr<const std::vector<std::size_t>> mentions;
    std::uint8_t lang = 0;
    std::vector<views::SideRow> right_rows;
};

}  // namespace ostrel_tui::app
