// What a round of a turn used of the model's context, and the rules the turn goes by with it: the context
// count of a response, the agent's own estimate of a text's tokens (one per three characters, rounded up,
// no tokenizer), and when a turn stops between rounds because the context is nearly full.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel_agent::turn {

// The token counts of a round: each known or not.
struct Usage {
    std::optional<std::uint64_t> input;
    std::optional<std::uint64_t> output;
    std::optional<std::uint64_t> context;
    friend bool operator==(const Usage&, const Usage&) = default;
};

// The round's usage from the client's counts: `context` is the response's own figure, else input plus
// output (saturating), else input alone, else unknown.
Usage usage_of(std::optional<std::uint64_t> input, std::optional<std::uint64_t> output,
               std::optional<std::uint64_t> own_context);

// The estimated tokens of a text: its characters (Unicode scalar values) divided by three, rounded up.
std::uint64_t estimate(std::string_view text);

// Whether the turn stops before its next round: the context count with the tokens added since reaches 90 %
// of the model's context. An unknown count never stops it.
bool nearly_full(std::optional<std::uint64_t> count, std::uint64_t added, std::uint64_t context);

}  // namespace ostrel_agent::turn
