// What a cell's number format makes of its number: a plain number, a date or time, or a duration.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel_content::sheets {

enum class Shown : std::uint8_t { Number, Date, Duration };

// A built-in format id (no code of the workbook's own): ids 14–22, 27–36, 45–47 and 50–58 are dates and
// times, 46 ("[h]:mm:ss") a duration.
Shown builtin_format(std::uint32_t id);

// A format code: a duration when it holds an elapsed-time field ([h], [mm], [s]…), a date when it holds any
// of d, m, y, h or s (either case) outside quoted text, brackets and escaped characters, else a number.
Shown format_code(std::string_view code);

}  // namespace ostrel_content::sheets
