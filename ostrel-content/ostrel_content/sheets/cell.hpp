// Cell values as the workbook readers find them, and the one text each is shown as: numbers in their
// shortest plain form, dates and times by the cell's number format, durations as hours past 24.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel_content::sheets {

// A date serial: days since the workbook's epoch, the fraction the time of day.
struct DateTime {
    double serial = 0;
    bool duration = false;  // elapsed time ("[h]:mm:ss") rather than a point in time
    bool base1904 = false;  // the 1904 date system (day 0 is 1904-01-01) instead of the 1900 one
};

// A date, time or duration an OpenDocument file states in ISO 8601; shown as it is written.
struct IsoText {
    std::string text;
};

// An error value ("#DIV/0!", "#N/A"…), shown as its code.
struct ErrorCode {
    std::string code;
};

using Cell =
    std::variant<std::monostate, std::int64_t, double, std::string, bool, DateTime, IsoText, ErrorCode>;

// The cell's text; empty for an empty cell.
std::string cell(const Cell& value);

// A float rounded to 15 significant digits, then in the shortest plain decimal form that reads back as that
// value (3.0 gives "3", 1e20 gives 1 and 20 zeros); "NaN", "inf" or "-inf" when not finite.
std::string number_text(double value);

// Whether `text` is already what `number_text` makes of the number it reads as: a plain decimal
// ("-12.5", "0.001", "0"; no exponent, no "+", no leading zero before other digits, no trailing zero after
// the point) of at most 15 significant digits. Such a decimal is the shortest that reads back as its double,
// so readers given numbers as text can keep the text and skip the conversion both ways.
bool is_number_text(std::string_view text);

// What `number_text` makes of the number a plain decimal of more than 15 significant digits reads as, found
// from its digits alone (a float as python writes it, "5.142857142857143", is rounded without reading it as
// a double and writing that back twice). None when the digits past the 15th lie too near half a unit for the
// text to tell which way the double rounds, or for anything but such a decimal (as `is_number_text` reads
// them, trailing zeros and more than 40 digits excepted): the caller converts then.
std::optional<std::string> rounded_number_text(std::string_view text);

// A date serial as "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or (below 1) "HH:MM:SS", milliseconds dropped; a
// duration as "[-]H:MM:SS". A serial the calendar cannot place (below 0, the 1900 system's phantom
// 29 February, after 9999-12-31, not finite) is written as its number.
std::string date_text(const DateTime& value);

// The text of an error value stored as its code in binary and legacy workbooks ("#DIV/0!" for 0x07);
// empty for a code no workbook program writes.
std::string error_code_text(std::uint8_t code);

}  // namespace ostrel_content::sheets
