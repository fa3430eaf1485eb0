// The JSON values a board keeps for what the board model does not know (unknown keys, at any depth) and
// the tree scripts see: null, true and false, numbers in the kind they were read in, strings, arrays and
// objects whose keys are unique and kept in ascending byte order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel_core::canvas {

// A JSON number as read: an unsigned integer, a negative integer, or a double (also -0, integers that fit
// neither and every literal with a fraction or an exponent).
using Number = std::variant<std::uint64_t, std::int64_t, double>;

struct Member;
struct Value;
using Array = std::vector<Value>;
// Members sorted by key (ascending bytes), each key once.
using Object = std::vector<Member>;

struct Value {
    std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> v;

    friend bool operator==(const Value&, const Value&) = default;
};

struct Member {
    std::string key;
    Value value;

    friend bool operator==(const Member&, const Member&) = default;
};

// The value of `key` in a sorted object, or null when absent.
const Value* find(const Object& object, std::string_view key);
Value* find(Object& object, std::string_view key);

// Sorts members by key and keeps, of each key given twice, the one given last.
void sort_members(Object& object);

// Puts `value` under `key`, replacing one already there; keeps the order.
void put(Object& object, std::string key, Value value);

// The single-precision value of a number: integers convert straight, doubles round from double.
float to_float(const Number& n);

}  // namespace ostrel_core::canvas
