// The text forms of a path: display text, vault text, stored texts, keys, the spelled form and the exact
// link. These are the only ways a path becomes text, which keeps links, keys and stored paths consistent.
// Every function is total over any bytes (paths need not be UTF-8 and may hold control characters).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::paths {

// Display text: the bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string shown(const Path& p);
// Vault text: the display text with each "\" replaced by "/"; on screen, in messages and in links.
std::string rel_str(const Path& p);
// Spelled form: byte 0x01, "path:", then the bytes with "%", control characters (C0, DEL, C1) and bytes
// that are not UTF-8 written as "%" and two upper-case hexadecimal digits. Names exactly one path.
std::string spelled(const Path& p);
// Key: the path's text when it is valid UTF-8 holding no U+FFFD, else the spelled form.
std::string path_key(const Path& p);
// True for a key with U+FFFD that is no spelled form: it came from a lossy text.
bool ambiguous_key(std::string_view key);
// `text` when it holds no control character and names `p` (component-wise), else the spelled form of `p`.
std::string coded(const Path& p, std::string text);
// Stored text: `coded` of the path and its display text.
std::string path_text(const Path& p);
// Reads a stored text or key back; none for a spelled form with a broken escape.
std::optional<Path> text_path(std::string_view text);
// Reads one path per line ("\n" or "\r\n"), skipping the lines `text_path` rejects.
std::vector<Path> text_paths(std::string_view text);

// Whether a character may stand unencoded in an exact link.
bool link_plain(char32_t c);
// Exact link: "/" and the percent encoding of the stored vault text; resolves to one note only.
std::string exact_link(const Path& p);
// The path an exact link names, or none when the text is no exact link.
std::optional<Path> exact_target(std::string_view text);

}  // namespace ostrel_core::paths
