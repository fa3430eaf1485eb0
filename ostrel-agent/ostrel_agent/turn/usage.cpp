/*
 * Turns a round's token counts into a context figure and decides from it whether another round may
 * start. The sums clamp at the 64-bit maximum instead of wrapping.
 */
#include "ostrel_agent/turn/usage.hpp"

#include <limits>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::turn {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
__extension__ typedef unsigned __int128 Wide;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // `kMax - b` cannot wrap, so the overflow is caught before adding.
    return a > kMax - b ? kMax : a + b;
}

}  // namespace

Usage usage_of(std::optional<std::uint64_t> input, std::optional<std::uint64_t> output,
               std::optional<std::uint64_t> own_context) {
    Usage u{input, output, own_context};
    if (!u.context && input) u.context = output ? saturating_add(*input, *output) : *input;
    return u;
}

std::uint64_t estimate(std::string_view text) {
    const std::uint64_t chars = ostrel_core::text::char_count(text);
    // Four characters give 1 + 1 = 2, six give 2 + 0.
    return chars / 3 + (chars % 3 != 0 ? 1 : 0);
}

bool nearly_full(std::optional<std::uint64_t> count, std::uint64_t added, std::uint64_t context) {
    if (!count) return false;
    // In 128 bits: a count near the top of 64 bits times 100 must not wrap to a small number.
    const Wide used = static_cast<Wide>(saturating_add(*count, added)) * 100;
    // For a context of 32000, 28800 tokens stop the turn and 28799 do not.
    return used >= static_cast<Wide>(context) * 90;
}

}  // namespace ostrel_agent::turn
