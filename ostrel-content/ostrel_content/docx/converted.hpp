// A document converted to Markdown with the pictures its text refers to; made by the Word converter and the
// PowerPoint converter alike, from blocks that `join` puts together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_content::docx {

// One picture file: the name the Markdown refers to it by ("image1.png") and its bytes as stored.
struct Picture {
    std::string name;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Picture&) const = default;
};

struct Converted {
    std::string markdown;
    std::vector<Picture> pictures;  // those that could be read, in the order of their first reference

    // The Markdown with every line that is only a picture reference ("![desc](name)") replaced by the note
    // "*(picture: desc)*", or the name when there is no description. References inside a line stay.
    std::string without_pictures() const;
};

// One Markdown block; tight blocks in a row (list items) are one list.
struct Block {
    std::string text;
    bool tight = false;
};

// The blocks joined: a line feed between two tight blocks, an empty line otherwise, a final line feed; no
// blocks give empty text.
std::string join(const std::vector<Block>& blocks);

}  // namespace ostrel_content::docx
