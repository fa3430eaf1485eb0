// Reading a note's front matter: the YAML block between a first line "---" and the next "---", taken
// apart into properties with the lines each occupies, so the writer can change one property and leave
// every other line alone. Reading never fails: what cannot be taken apart is held as raw lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/props/prop.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_core/yaml/events.hpp"

namespace ostrel_core::props {

// A note's text split at every "\n" (the one home of this is `text::split_lines`).
using text::split_lines;

// How front matter is read: `Quick` takes the simple entries without the YAML parser and asks it only
// where the text needs it; `Full` asks it for every entry and for the block as a whole. Both give the
// same result; `Full` is there to show that.
enum class Way : std::uint8_t { Quick, Full };

// The properties of a note in line order and its body line; none when the note has no front matter.
std::optional<Parsed> parse(std::string_view text, Way way = Way::Quick);

// The entries and body line of a note's front matter, as `parse` reads them from the note's text; none
// without front matter.
std::optional<Reading> front_entries(std::string_view text, Way way = Way::Quick);

// The entries and body line of a note's front matter, from the note's lines (at least up to the closing
// fence); none without front matter.
std::optional<Reading> entries(std::span<const std::string_view> lines, Way way = Way::Quick);

// The key of a key line and the byte offset of the ":" that ends it; none for any other line.
std::optional<std::pair<std::string, std::size_t>> key_of(std::string_view line);

// The length in bytes, closing quote included, of the quoted YAML scalar the text begins with.
std::optional<std::size_t> quoted_len(std::string_view text);

// The value of one entry (its lines joined with "\n") as a scalar or a list, when the entry is a
// single-key mapping of that shape; none for anything else (nested values, tags, anchors, aliases).
std::optional<Val> yaml_value(std::string_view text, std::string_view key, bool one_line);

// The items of the YAML flow sequence "[" text "]", or none when it is not one.
std::optional<std::vector<Item>> flow_items(std::string_view text);

// The events of the first document of a text, from stream start to that document's end; none when the
// text is not valid YAML up to there or does not begin with a document.
struct Events {
    std::vector<yaml::Event> list;

    static std::optional<Events> collect(std::string_view text);
};

}  // namespace ostrel_core::props
