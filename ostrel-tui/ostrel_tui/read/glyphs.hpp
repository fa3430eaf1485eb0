// The page builders measure and cut text with the glyph functions (glyph/glyphs.hpp); they and the
// drawing of pages use them under the reading pages' names.
#pragma once

#include "ostrel_tui/glyph/glyphs.hpp"

namespace ostrel_tui::read {

using glyph::cols;
using glyph::fit_kept;
using glyph::Glyph;
using glyph::glyph_runs_into;
using glyph::GlyphRun;
using glyph::glyphs;
using glyph::glyphs_into;
using glyph::Kept;
using glyph::shown;
using glyph::shown_char;
using glyph::shown_into;

}  // namespace ostrel_tui::read
