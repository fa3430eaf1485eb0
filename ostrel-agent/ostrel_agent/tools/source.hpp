// Where the tools find a file's text: a note as the vault holds it in memory, a document the UI holds open,
// a workbook or Word or PowerPoint file converted to Markdown, or the file on disk. Any of them is given
// only when its real place (links resolved) lies inside the vault's real folder and under no folder that
// starts with a dot, so that a link in the vault that points elsewhere, or into .git, never hands the model a
// file the tools do not read: a note that is such a link included. The file checked is the file read.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {
class Vault;
enum class Away;
namespace write {
class Docs;
}
}  // namespace ostrel_core::vault

namespace ostrel_agent::tools {

using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;
using ostrel_core::vault::write::Docs;

// A file on disk still to be read: its real path, checked to lie inside the vault, and the file open for
// reading, the one that was checked.
struct OnDisk {
    Path full;
    std::shared_ptr<ostrel_core::fs::File> file = nullptr;
    friend bool operator==(const OnDisk& a, const OnDisk& b) { return a.full == b.full; }
};

// The text itself, the file on disk to read, or an error text for the model.
using Source = std::expected<std::variant<std::string, OnDisk>, std::string>;

// The text of `rel` (a path `rel_arg` gave): a note's current text (unsaved edits included), a converted
// document's Markdown (within `agent_file_mb` and `agent_rows`), an open document's text (`Docs::text`), or
// else the file on disk under the vault folder.
Source file_source(const Vault& vault, Docs& docs, const Path& rel);

// As `file_source`, with a file on disk read at once; any failure reading it gives "“{}” is no text file.".
std::expected<std::string, std::string> file_text(const Vault& vault, Docs& docs, const Path& rel);

// Why the model is not given the vault file `rel`: `lies_outside` its reading, `not_a_vault_path`, or
// `no_text_file`.
std::string refusal(ostrel_core::vault::Away away, const Path& rel);

// "“{name}” lies outside the vault (a link points out of it): the tools do not {verb} it."
std::string lies_outside(std::string_view name, std::string_view verb);

// Why the tools do not take the vault file given as `name` whose real path is `real` (`root`: the vault's
// real folder), or none when they do (the root itself too, the folder of a new file at the top): one outside
// the root `lies_outside`; one under a part below the root that starts with "." `not_a_vault_path`.
std::optional<std::string> real_refusal(const Path& root, const Path& real, std::string_view name,
                                        std::string_view verb);

// The answer to a change of a file in conflict that only the user may settle.
std::string yours(const Path& rel);

// "There is no “{}” in the vault. Use glob to find it." with the path's text.
std::string not_there(const Path& rel);

// "“{}” is no text file." with the file's name (a path as text).
std::string no_text_file(std::string_view name);

}  // namespace ostrel_agent::tools
