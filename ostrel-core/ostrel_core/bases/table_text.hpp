// A view's result written for other programs and for notes: a Markdown pipe table and CSV text, one line
// per row of every group in order, without group titles or summaries.
#pragma once

#include <string>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/run.hpp"

namespace ostrel_core::bases::table {

// The headings (`Base::label`), the " --- " line, then a line per row. The name column is a wiki link to the
// row's file; other cells are `fmt_value`. In every heading and cell "|" becomes "\|" and a line break
// (CR LF, CR or LF) one blank, so no value breaks the table.
std::string markdown_table(const Base& base, const Results& result, const expr::Index& index);

// The header line of headings, then a line per row: the name column the row's basename, other cells their
// `display` text. A field holding a double quote, a comma, a line feed or a carriage return is quoted, its
// double quotes doubled. Every line ends with a line feed.
std::string csv(const Base& base, const Results& result, const expr::Index& index);

}  // namespace ostrel_core::bases::table
