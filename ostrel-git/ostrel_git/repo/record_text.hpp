// The text of a step's record: how a cut-off git step is written down and read back (record_of and update_in
// in update.hpp), and the pieces of it that the step's lock keeping writes too.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo::record_text {

// The whole of `text` as a number.
template <class N>
bool number(std::string_view text, N& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Paths are kept as hexadecimal digits: a path may hold any byte but NUL, line ends and blanks included.
std::string hex_of(std::string_view bytes);

// A lock the step holds, as a line of its record: "lock <path> <dev> <ino> <born> <changed>", and its pin.
std::string lock_line(const HeldLock& l);

}  // namespace ostrel_git::repo::record_text
