// The git texts that stand outside the model's own types: a long text cut to a length, and the notice that
// reports a failed operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/git/state.hpp"

namespace ostrel_core::git {

// The text when it has at most `n` characters (Unicode scalar values), else its first `n` characters and
// "… (cut)". A character is never split.
std::string at_most(std::string_view text, std::size_t n);

// A list of files in a message: the first five texts joined by ", ", then ", …" when there are more.
std::string listed(std::span<const std::string> texts);

// The translated `text` with every "{}" replaced by `value`; a "{}" inside `value` stays as it is.
std::string with(std::string_view text, std::string_view value);

// The report of operation `op` that failed with `problem`: for writing down the name and e-mail address and
// for keeping or forgetting a sign-in a failure notice without a path ("title problem"); for every other
// operation a titled notice, which the shell puts up as a question.
effects::Effect problem_effect(std::uint8_t op, const Problem& problem);

}  // namespace ostrel_core::git
