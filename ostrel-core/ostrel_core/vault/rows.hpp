// The pieces of the vault's rows for bases that need no vault: a file's times and size, the formula
// properties of a note's text, and the row of a file that is not a note. `Vault::note_row` and
// `Vault::base_index` put them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/row.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {

// A file's creation and modification times as formula dates and its size; `size` is none when the
// metadata could not be read (both times are then none too).
struct FileMeta {
    std::optional<bases::expr::DateTime> ctime;
    std::optional<bases::expr::DateTime> mtime;
    std::optional<std::uint64_t> size;
};

// The metadata of `folder`/`rel`, symbolic links followed; all none without a folder.
FileMeta file_meta(const paths::Path* folder, const paths::Path& rel);

// `file_meta` of many files of one folder, in the order given: the folder is opened once and each file
// looked up from there (not from the root of the file system again), the time zone is looked up once, and
// a few threads share a long list. When the folder cannot be opened, each file is read by its full path.
std::vector<FileMeta> files_meta(const paths::Path* folder, const std::vector<const paths::Path*>& rels);
// The same, each file's metadata handed to `take` with its position, in the order given and on the calling
// thread, instead of all of it kept in a list: the caller puts it where it belongs at once.
void each_file_meta(const paths::Path* folder, const std::vector<const paths::Path*>& rels,
                    const std::function<void(std::size_t, const FileMeta&)>& take);

// Sets the row's times and size from the metadata; the size is `unknown_size` when it could not be read.
void fill_meta(bases::expr::Row& row, const FileMeta& meta, std::uint64_t unknown_size);

// Fills the row's `properties` from a note's front matter (`bases::prop_values`).
void fill_props(bases::expr::Row& row, std::string_view note_text);

// Fills the fields every row has from its path: `key`, `path`, `name`, `folder` (and `basename` and
// `ext` from the file name, as for a file that is not a note).
void fill_names(bases::expr::Row& row, const paths::Path& rel);

// The row of a file that is not a note: names, times and size (0 when unknown); no tags, links,
// embeds or properties.
bases::expr::Row file_row(const paths::Path* folder, const paths::Path& rel);
// The same with the file's metadata already read.
bases::expr::Row file_row(const paths::Path& rel, const FileMeta& meta);

}  // namespace ostrel_core::vault
