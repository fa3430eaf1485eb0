// One file of the vault as formulas see it: names, folder, extension, tags, links, embeds, properties,
// times and size. The vault fills one row per note and per other file (`Vault::note_row`).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/text/shared.hpp"
#include "ostrel_core/text/text_list.hpp"

namespace ostrel_core::bases::expr {

struct Row {
    // The vault-relative path as the vault keeps it; the key of `Index::rel_index`.
    paths::Path key;
    // The path's vault text ("/" separators).
    std::string path;
    // The file name with its extension ("Plan.md").
    std::string name;
    // The file name without its extension ("Plan").
    std::string basename;
    // The vault text of the folder that holds the file; empty at the top.
    std::string folder;
    // "md" for a note; the lower-cased extension of another file ("" when it has none).
    std::string ext;
    // Tags, links, embeds and properties are those the note holds, shared with it.
    text::Shared<text::TextList> tags;
    text::Shared<text::TextList> links;
    text::Shared<text::TextList> embeds;
    // The front-matter properties as formula values, in front-matter order.
    text::Shared<Value::Object> properties;
    std::optional<DateTime> ctime;
    std::optional<DateTime> mtime;
    double size = 0;

    friend bool operator==(const Row&, const Row&) = default;
};

}  // namespace ostrel_core::bases::expr
