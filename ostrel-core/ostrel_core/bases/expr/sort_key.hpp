// The ordering key of a formula value: every sort of rows, groups and lists compares `SortKey`s. Keys of
// different kinds order number < date < duration < text < empty, so an ascending sort puts empty values
// last; texts that read as numbers or dates sort with those.
#pragma once

#include <compare>
#include <string>
#include <variant>

#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases::expr {

class Index;

// A number (never NaN, never -0) and the lower-cased text that followed it («12 apples»: 12, " apples").
struct NumberKey {
    double number = 0;
    std::string rest;
};
// A date-time; whether the date had a time of day does not count.
struct DateKey {
    DateTime at;
};
// A duration's length in seconds, a year counted as 365 days and a month as 30.
struct DurationKey {
    double seconds = 0;
};
// A lower-cased text, compared bytewise.
struct TextKey {
    std::string text;
};
struct EmptyKey {};

// In the order of the kinds.
struct SortKey {
    std::variant<NumberKey, DateKey, DurationKey, TextKey, EmptyKey> key;

    // A total order: by kind, then within the kind (numbers by value then by rest).
    friend std::strong_ordering operator<=>(const SortKey& a, const SortKey& b);
    friend bool operator==(const SortKey& a, const SortKey& b) { return (a <=> b) == 0; }
};

// The key of a value: null and empty strings, lists and objects give the empty key; a number its number
// key; a date and a duration theirs; anything else (booleans, texts, lists, objects, links, files, NaN) goes
// by its trimmed `display` T: a number key when T reads as a finite number, a date key when T reads as a
// date, a number key with a rest when T starts with a number («3.5kg»), else T lower-cased as a text key.
SortKey sort_key(const Index& index, const Value& value);

}  // namespace ostrel_core::bases::expr
