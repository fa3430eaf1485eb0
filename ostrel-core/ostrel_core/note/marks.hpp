// What a reading of a note's text leaves behind so that a later change is read again only where it reaches:
// the lines where a reading may start afresh, where each link, embed and body tag was found, and the text's
// word and character counts. A note keeps these only once it is edited; the scan of a vault reads notes
// without them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/md/counts.hpp"

namespace ostrel_core::note {

struct Marks {
    // A line at which a reading from scratch reads everything from there on as the whole reading does:
    // front matter behind, and either no fenced code or math open before it and a line that ends any
    // paragraph or lies in one without a backtick above it, or some lines inside fenced code (no math
    // open), whose fence (`fence`, `run`) the reading starts in.
    struct Fresh {
        std::size_t line = 0;
        std::size_t at = 0;
        std::uint32_t run = 0;
        char fence = 0;

        friend bool operator==(const Fresh&, const Fresh&) = default;
    };
    // A tag of the body (heading or line), found in the line starting at byte `at`.
    struct Tag {
        std::size_t at = 0;
        std::string tag;

        friend bool operator==(const Tag&, const Tag&) = default;
    };

    // The revision and text size these marks were made for.
    std::uint64_t rev = 0;
    std::size_t size = 0;
    // The line the front matter ends before, the byte its reading as links ends at (0 without).
    std::size_t body = 0;
    std::size_t fm_end = 0;
    std::vector<Fresh> fresh;
    // Byte offsets of the entries of the note's `links` and `embeds`.
    std::vector<std::size_t> link_at;
    std::vector<std::size_t> embed_at;
    // The front matter's tags, then every tag of the body in text order, repeats included.
    std::vector<std::string> front_tags;
    std::vector<Tag> body_tags;
    // The whole text's counts (the status line's), kept by each change once `Note::ready_edit` made them.
    std::optional<md::Counts> counts;

    friend bool operator==(const Marks&, const Marks&) = default;
};

}  // namespace ostrel_core::note
