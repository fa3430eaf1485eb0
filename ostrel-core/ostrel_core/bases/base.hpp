// A `.base` file read into memory: the YAML document it keeps, so that a change touches only the keys it
// changes and every key the program does not know stays in the file, and the fields derived from that
// document (formulas, display names, summaries, views, filter). Reading never fails: what is wrong with the
// text becomes a problem text. Changes go through `edit`/`edit_view` (bases/edit.hpp), which read the whole
// base again from the changed document.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/expr.hpp"
#include "ostrel_core/bases/filter.hpp"
#include "ostrel_core/bases/view.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/yaml/node.hpp"
#include "ostrel_core/yaml/shared.hpp"

namespace ostrel_core::bases {

class Base {
  public:
    yaml::Shared doc;  // the kept document, always a map, shared with the views' `raw` maps
    std::vector<std::pair<std::string, errors::Result<expr::Expr>>> formulas;
    std::vector<std::pair<std::string, std::string>> formula_texts;  // name, formula as written
    std::vector<std::pair<std::string, std::string>> display_names;  // property id, display name
    std::vector<std::pair<std::string, std::string>> summaries;      // name, formula
    std::vector<View> views;                                         // never empty
    std::optional<Filter> filter;
    std::optional<std::string> error;  // the read problem; while set, changes are refused

    // The base a `.base` text holds. A text that is not YAML, holds several documents or a document that
    // is not a map gives the base of an empty map with `error` set.
    static Base parse(std::string_view text);
    // Every field built from one document (a document that is not a map counts as an empty map).
    static Base from_doc(yaml::Node doc);

    // The problems, in order: the read problem, the first item of `views` that is no map, the problems of
    // the base filter, the formulas that do not parse.
    std::vector<std::string> errors() const;
    // The heading of a column.
    std::string label(std::string_view column) const;
    // The kept document as `.base` text; the empty text for an empty document.
    std::string to_text() const;
    // The text to write back into the file: none while `error` is set, or when the document has entries
    // but its text came out empty, so that no writer empties a base file.
    std::optional<std::string> file_text() const;

    // Applies `change` to the document's map and reads the base again from it; nothing while `error` is set.
    void edit(const std::function<void(yaml::Node&)>& change);
    // Applies `change` to the map of view number `n` (counting the map items of `views`), first writing the
    // view shown into the file when the file has none; nothing while `error` is set.
    void edit_view(std::size_t n, const std::function<void(yaml::Node&)>& change);
};

}  // namespace ostrel_core::bases
