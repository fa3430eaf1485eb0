// The kind of a property (text, list, tags, number, checkbox, date, date and time, nested), derived from
// its key and value whenever it is asked for, and the typed operations on values: what a user types,
// conversion to another kind, the one-line editing form, checkbox flips and tag lists.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/props/prop.hpp"

namespace ostrel_core::props {

enum class Kind : std::uint8_t {
    Text = 0,
    List = 1,
    Tags = 2,
    Number = 3,
    Checkbox = 4,
    Date = 5,
    DateTime = 6,
    Nested = 7,  // never offered for choice
};

// The kinds a user may choose, in the order the type picker offers them.
inline constexpr Kind choices[] = {Kind::Text,     Kind::List, Kind::Tags,    Kind::Number,
                                   Kind::Checkbox, Kind::Date, Kind::DateTime};

// The English name of a kind for the type picker ("Text" ... "Date & time"), to be passed through
// `i18n::tr`; empty for the nested kind.
std::string_view kind_name(Kind kind);

Kind kind(const Prop& prop);

// The kind of an unquoted scalar text: Text, Number, Checkbox, Date or DateTime.
Kind plain_kind(std::string_view text);

// Whether a text is a decimal floating-point number: an optional sign, then "inf", "infinity" or "nan" in
// any letter case, or digits with an optional point and fraction and an optional exponent.
bool is_number(std::string_view text);

// The new value of a property from the text a user typed, or the English error text to show.
errors::Result<Val> typed(const Prop& prop, std::string_view input);

// The value converted to a kind. Reads the clock for today's date where the value has none.
Val convert(const Val& val, Kind target);

// The value as one editable line; none for a value that cannot be edited.
std::optional<std::string> edit_text(const Prop& prop);

// The value with its checkbox state flipped.
Val toggled(const Val& val);

// The empty value of a new property: an empty list for exactly "aliases" and "tags".
Val blank(std::string_view key);

std::vector<std::string> items(const Val& val);
std::vector<Item> listed(const Val& val, bool tags);
// The tag names a value holds, without "#", split at "," and " ".
std::vector<std::string> tag_items(const Val& val);
// A note's front-matter tags, each with a leading "#".
std::vector<std::string> tags_of(std::span<const Prop> props);
// The same of a front matter's entries.
std::vector<std::string> tags_of(std::span<const Entry> entries);

}  // namespace ostrel_core::props
