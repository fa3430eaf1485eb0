// The pure parts of putting new files into a vault: the failure notice of file operations, free
// "Untitled" names, the fixed texts of new files, and the text steps of templates (placeholders, merging
// a template's properties and body into a note, inserting lines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/write/effect.hpp"

namespace ostrel_core::vault::files {

// The initial texts of a new canvas, base and script.
inline constexpr std::string_view canvas_text = R"({"nodes":[],"edges":[]})";
inline constexpr std::string_view base_text =
    "views:\n  - type: table\n    name: Table\n    order:\n      - file.name\n      - file.mtime\n";
inline constexpr std::string_view script_text =
    "\"\"\"What this script does.\"\"\"\nimport vault\n\nprint(\"# Notes\")\nprint()\nfor path in "
    "vault.notes():\n"
    "    print(f\"- {vault.link(path)}\")\n";

// The failure notice of a file operation: `message` translated with the path's vault text in place of
// "{}", a blank and the reason in round brackets. The reason is shown as given (fixed reasons are
// translated by the caller). The effect carries no path.
write::Effect failed(std::string_view message, const paths::Path& path, std::string_view reason);
write::Effect failed(std::string_view message, const paths::Path& path, const fs::Error& reason);
write::Effect failed(std::string_view message, const paths::Path& path, const paths::Path& reason);

// The n-th candidate name: "<stem><ext>" for 0, else "<stem> <n><ext>" (`ext` with its dot, or empty).
std::string candidate(std::string_view stem, std::string_view ext, std::uint64_t n);

// The first candidate name in `folder` (vault-relative) under the real folder `root` at which nothing
// exists, links not followed (a dangling link counts as taken); the vault-relative path.
paths::Path free_name(const paths::Path& root, const paths::Path& folder, std::string_view stem,
                      std::string_view ext);

// The template text with every "{{title}}", then every "{{date}}", then every "{{time}}" replaced.
std::string fill_template(std::string_view text, std::string_view title, std::string_view date,
                          std::string_view time);

// The note `text` with a filled template merged in: missing properties added, empty ones filled, list items
// joined; the template's body inserted at `line` (a 0-based line of the note; none appends).
std::string with_template(std::string_view text, std::optional<std::size_t> line, std::string_view tmpl);

// `inserted`'s lines put before line `line` of `text` (after the last line when none or past the end).
std::string insert_lines(std::string_view text, std::optional<std::size_t> line, std::string_view inserted);

// The reason an operation on a path is refused while a path at or below it has unsaved changes.
std::string not_saved_yet(const paths::Path& pending);

// The name of a note made from a chunk of text: its first non-blank line without leading heading, bullet and
// quote marks, without characters that cannot stand in a file name or a link, at most 60 characters,
// trimmed of white space and dots; "Untitled" when nothing is left.
std::string chunk_name(std::string_view chunk);

}  // namespace ostrel_core::vault::files
