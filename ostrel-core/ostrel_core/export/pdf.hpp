// Notes written as one PDF 1.4 document, in memory: each note a title and its body on A4 pages in the
// standard Helvetica, Helvetica-Bold and Courier fonts (nothing embedded, nothing compressed). The output
// is fixed to the byte by its input, so every object offset, stream length and cross-reference entry can
// be checked.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_core/export/line.hpp"

namespace ostrel_core::export_ {

// The bytes of the PDF file of the notes, in order, each a (name, Markdown text) pair: the name is the
// note's title, the text its whole content (front matter is skipped). Every note after the first starts a
// new page. Never fails: characters the fonts lack are written as "?", and no notes give one empty page.
std::string pdf_of(std::span<const std::pair<std::string, std::string>> notes);

}  // namespace ostrel_core::export_
