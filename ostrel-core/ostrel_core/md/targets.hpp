// What a link target names: the vault path text of a Markdown link destination, and the kind of file an
// embed or link shows (image, media, note, canvas, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::md {

// The vault path text a Markdown link destination names (fragment dropped, percent-decoded without the
// "+" rule), or none for a URL with a scheme, a "//" address or a bare "#fragment".
std::optional<std::string> url_path(std::string_view destination);
// Whether a target text names an image; a PDF, audio or video file.
bool is_image(std::string_view target);
bool is_media(std::string_view target);

namespace doc {

// How an embed is shown, by number.
enum class EmbedKind : std::uint8_t {
    Base = 0,
    Image = 1,
    Pdf = 2,
    Media = 3,
    Text = 4,
    Workbook = 5,
    Document = 6,
    Note = 7,
    Canvas = 8,
    Other = 9,
    NotFound = 10,
};

// The embed kind of a target text and the path it resolved to (none: not found).
std::uint8_t embedded(std::string_view target, const std::optional<paths::Path>& resolved);

}  // namespace doc
}  // namespace ostrel_core::md
