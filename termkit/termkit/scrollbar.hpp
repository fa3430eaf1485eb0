// A vertical scrollbar in the right-most column of an area: a track with a thumb whose size and place
// show which part of the content the view shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "termkit/buffer.hpp"

namespace termkit {

// What the bar shows. `content_length` is the number of scroll positions past the first (the content's
// rows less the viewport's), `position` the current one (0 to content_length), `viewport_length` the
// rows shown at once.
struct ScrollbarState {
    std::size_t content_length = 0;
    std::size_t position = 0;
    std::size_t viewport_length = 0;
};

struct Scrollbar {
    std::string thumb = "█";
    std::string track = " ";
    std::optional<std::string> begin;  // a symbol above the track
    std::optional<std::string> end;    // a symbol below it
    Style style;                       // every part
    Style thumb_style;                 // over `style` on the thumb
    Style track_style;                 // over `style` on the track

    void render(Rect area, Buffer& buf, const ScrollbarState& state) const;

    // The thumb's first row within the track and its length, for a track of `track` rows.
    static std::pair<std::size_t, std::size_t> thumb_of(std::size_t track, const ScrollbarState& state);
};

}  // namespace termkit
