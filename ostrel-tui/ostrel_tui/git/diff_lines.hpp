// The rows of a diff page drawn on demand: the main pane asks for its visible range only, and each row of
// the diff part is made from the file diff and the page's index at that moment.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_tui/git/diff_index.hpp"
#include "ostrel_tui/read/page.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::git {

// The page rows [first, end): a head row as built (the page's rows above the diff part, `head`), a row of the
// diff part from the file diff, a row past them empty. A diff that no longer matches the index (lines gone)
// gives empty rows, never a fault.
std::vector<termkit::Line> diff_lines(const DiffIndex& index, const ostrel_core::git::FileDiff& diff,
                                      bool colours, const read::RowList& head, std::size_t first,
                                      std::size_t end);

}  // namespace ostrel_tui::git
