// Names and first texts of new files: the fixed texts of a new canvas, base and script, free "Untitled"
// names, and the name of a note made from a chunk of text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault::files {

// The initial texts of a new canvas, base and script.
inline constexpr std::string_view canvas_text = R"({"nodes":[],"edges":[]})";
inline constexpr std::string_view base_text =
    "views:\n  - type: table\n    name: Table\n    order:\n      - file.name\n      - file.mtime\n";
inline constexpr std::string_view script_text =
    "\"\"\"What this script does.\"\"\"\nimport vault\n\nprint(\"# Notes\")\nprint()\nfor path in "
    "vault.notes():\n"
    "    print(f\"- {vault.link(path)}\")\n";

// The n-th candidate name: "<stem><ext>" for 0, else "<stem> <n><ext>" (`ext` with its dot, or empty).
std::string candidate(std::string_view stem, std::string_view ext, std::uint64_t n);

// The first candidate name in `folder` (vault-relative) under the real folder `root` at which nothing
// exists, links not followed (a dangling link counts as taken); the vault-relative path.
paths::Path free_name(const paths::Path& root, const paths::Path& folder, std::string_view stem,
                      std::string_view ext);

// The name of a note made from a chunk of text: its first non-blank line without leading heading, bullet and
// quote marks, without characters that cannot stand in a file name or a link, at most 60 characters,
// trimmed of white space and dots; "Untitled" when nothing is left.
std::string chunk_name(std::string_view chunk);

}  // namespace ostrel_core::vault::files
