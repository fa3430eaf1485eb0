// Percent decoding and encoding of link texts and query values.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_core::paths {

// Decodes "%" with two hexadecimal digits (either case) into bytes; any other "%" stays. With `plus`, "+"
// becomes a space. The bytes are read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string pct_decoded(std::string_view text, bool plus);
// Encodes every byte but ASCII letters, digits and "-./_~" as "%" and two upper-case hexadecimal digits.
std::string pct_encode(std::string_view text);

// The value of a hexadecimal digit (either case), or -1.
int hex_value(unsigned char c);
// Appends "%" and the byte in two upper-case hexadecimal digits.
void append_pct(std::string& out, unsigned char byte);

}  // namespace ostrel_core::paths
