// A document converted to Markdown with the pictures its text refers to; made by the Word converter and the
// PowerPoint converter alike, from blocks that `join` puts together.
#pragma once

#include <cstddef>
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
// The same, added to the end of `out`.
void join(const std::vector<Block>& blocks, std::string& out);

// Markdown made under a byte budget: `room` is what the blocks may still take. A block is added when it fits
// (its text and the two line feeds before it), and taken from the room; the first one that does not fit
// sets `cut`, and from then on nothing is added.
struct Room {
    std::size_t left = SIZE_MAX;
    bool cut = false;

    void add(std::vector<Block>& blocks, Block block);
};

// The line that ends a document cut short.
inline constexpr std::string_view kRestNotGiven = "[The rest of the document is not given.]";

}  // namespace ostrel_content::docx
