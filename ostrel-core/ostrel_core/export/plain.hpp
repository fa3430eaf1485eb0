// Inline Markdown of one source line flattened to the plain text a PDF line shows: links to their text,
// wiki links to their shown text, emphasis marks, escapes and code-span backticks removed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel_core::export_ {

// The byte position of the first run of exactly `n` backticks in `text`; runs of other lengths are passed
// over whole.
std::optional<std::size_t> closes(std::string_view text, std::size_t n);

// `text` flattened. `following` are the source lines after it that continue its paragraph: a code span
// whose closing run is on one of them goes on there. `state` is the length of the backtick run of a code
// span opened on an earlier line and still open (0: none); it is read and updated. Unclosed constructs
// are kept as text. Linear in the length of the text and the following lines for any input.
std::string plain(std::string_view text, std::span<const std::string_view> following, std::size_t& state);

// The same, where `later(n)` tells whether one of the following lines holds a run of exactly n backticks:
// the layout answers that from one look at each paragraph, so long paragraphs stay linear.
std::string plain_with(std::string_view text, const std::function<bool(std::size_t)>& later,
                       std::size_t& state);

}  // namespace ostrel_core::export_
