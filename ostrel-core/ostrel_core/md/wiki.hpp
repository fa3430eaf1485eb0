// The parts of a wiki link's inside ("target#anchor|alias") and the lists that callers derive from a
// note's links: targets with their shown texts, embed targets, and the lines that hold certain links.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_core::md {

// (target part, alias): the first "|" splits off the alias; an escaping backslash before it (an odd run)
// is not part of the target.
std::pair<std::string_view, std::optional<std::string_view>> link_split(std::string_view inside);
// The target alone, without anchor and alias.
std::string_view link_target(std::string_view inside);
// (link text without alias, text to show): "Plan#Goals" shows "Plan > Goals", "#Goals" shows "Goals".
std::pair<std::string_view, std::string> wiki_parts(std::string_view inside);

// (target, alias or whole inside) of every wiki link and embed with a non-empty target.
std::vector<std::pair<std::string, std::string>> wikilinks(std::string_view text);
// The targets of the embeds, empty ones left out.
std::vector<std::string> embeds(std::string_view text);
// The lines (views into `text`, without line feed) holding a wiki link or embed whose trimmed target
// passes `test`; each line once, in text order.
std::vector<std::string_view> link_lines(std::string_view text,
                                         const std::function<bool(std::string_view)>& test);

}  // namespace ostrel_core::md
