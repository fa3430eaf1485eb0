// The content kind of a file by its name: how a file is shown and whether an embed is an image or media.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel_content {

// Kinds by number; 10 is never given.
enum Kind : std::uint8_t {
    Text = 0,
    Json = 1,
    Xml = 2,
    Yaml = 3,
    Html = 4,
    Csv = 5,
    Tsv = 6,
    Image = 7,
    Pdf = 8,
    Media = 9,
    Workbook = 11,
    WordDocument = 12,
    Slides = 13,
    Other = 14,
};

// The kind of a file name or path text, from the extension after the last "." of the last component
// (components end at "/" or "\"), compared without regard to ASCII case. Never fails.
std::uint8_t kind(std::string_view name);

}  // namespace ostrel_content
