// Link retargeting: when files move, the links that point at them follow. Both rewriters change only the
// target part of the links their decision function gives a new target for and leave every other byte of
// the note as it was; code spans and fenced code are never touched.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::md {

// Given a link's target, the new target text, or none to leave the link alone. Called once per link, in
// text order; the target is only valid during the call.
using Retarget = std::function<std::optional<std::string>(std::string_view)>;

// The text with the targets of its wiki links and embeds rewritten (anchor, alias and brackets kept), or
// none when no link changed.
std::optional<std::string> retarget(std::string_view text, const Retarget& decide);

// The text with the destinations of its Markdown links rewritten, or none when no link changed. The
// decision function sees the percent-decoded path (links with a URL scheme, "//" addresses and bare
// fragments are skipped); a fragment stays; the new path is percent-encoded where a destination needs it,
// and written as it is inside angle brackets.
std::optional<std::string> retarget_urls(std::string_view text, const Retarget& decide);

// `retarget` with `wiki` when the text holds "[[", then `retarget_urls` with `url` over the result when that
// holds "]("; the last text that changed, or none when neither step changed anything. The text is taken
// apart once when the first step changes nothing, as for most notes. With `encoded`, the answers of `url`
// are percent-encoded already and are written as they stand, in the angle-bracket form too.
std::optional<std::string> retarget_both(std::string_view text, const Retarget& wiki, const Retarget& url,
                                         bool encoded = false);

}  // namespace ostrel_core::md
