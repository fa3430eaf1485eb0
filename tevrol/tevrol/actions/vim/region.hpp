// What the operators do with a region of text: take its text for the clipboard, remove it, map its
// characters; and the case toggle of one character.
#pragma once

#include <functional>
#include <string>

#include "tevrol/actions/vim/values.hpp"
#include "tevrol/lines.hpp"

namespace tevrol::actions::vim {

// The clipboard form of the region: whole rows each preceded by a line feed (so a line-wise text begins
// with one); characters with a line feed at each row break.
std::u32string region_text(const Lines& lines, const Region& region);
// Removes the region; whole rows leave at least one (empty) row behind, characters join what is left
// of the start and end rows.
void region_remove(Lines& lines, const Region& region);
// Replaces every character of the region by f(character); rows keep their breaks and lengths.
void region_map(Lines& lines, const Region& region, const std::function<char32_t(char32_t)>& f);

// Upper case for lower case and lower case for upper case, where the mapping is one character.
char32_t toggle_case(char32_t c);

}  // namespace tevrol::actions::vim
