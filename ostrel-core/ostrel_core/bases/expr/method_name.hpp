// The names of the methods formulas call and the names that stand for something other than a property, each
// known by a number from the moment a formula is parsed, so that evaluation finds what a name means without
// comparing texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel_core::bases::expr {

// Every method name some kind of value answers; `Other` for every other name.
enum class Method : std::uint8_t {
    Other,
    Map,
    Filter,
    Reduce,
    IsType,
    IsEmpty,
    IsTruthy,
    ToString,
    Trim,
    Lower,
    Upper,
    Title,
    Reverse,
    Slice,
    Split,
    Repeat,
    Replace,
    Contains,
    StartsWith,
    EndsWith,
    ContainsAll,
    ContainsAny,
    Sum,
    Mean,
    Average,
    Min,
    Max,
    Join,
    Flat,
    Sort,
    Unique,
    Abs,
    Ceil,
    Floor,
    Round,
    ToFixed,
    Year,
    Month,
    Day,
    Date,
    Time,
    Format,
    Relative,
    HasTag,
    HasLink,
    HasProperty,
    InFolder,
    AsLink,
    AsFile,
    LinksTo
};

// The number of a method name; `Method::Other` for a name no kind has.
Method method_of(std::string_view name);

// What a bare name stands for, besides a local or a property of the row: `value`, `index` and `acc` inside
// map, filter and reduce; `file`, `this`, `note` and `formula` everywhere.
enum class Bound : std::uint8_t { Property, Value, Index, Acc, File, This, Note, Formula };

// What the bare name `name` stands for; `Bound::Property` for every name but the seven.
Bound bound_of(std::string_view name);

// A method name as a call gives it: its number and its text (for the texts of errors).
struct MethodName {
    Method id = Method::Other;
    std::string_view text;
};

}  // namespace ostrel_core::bases::expr
