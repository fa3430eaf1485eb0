// A writer of JSON text in the one form settings.json is written in: two-space indentation, `"key": value`,
// `{}` and `[]` for empty containers, strings escaped as nlohmann-json escapes them without forcing ASCII.
// Callers hand over object keys already in ascending byte order; values of foreign JSON (kept unknown keys)
// are written as they stand, their objects sorted by their own map.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_core::settings {

// Whether the brackets of a JSON text nest deeper than `limit` outside strings. Texts that do are refused
// before parsing: the code that walks a value (writing, comparing, merging) recurses as deep as it nests.
bool nests_deeper_than(std::string_view text, int limit);

class JsonOut {
  public:
    // `depth`: the nesting the text starts at (its lines are indented as a member of that depth's object).
    explicit JsonOut(std::size_t reserve = 0, std::size_t depth = 0) : depth_(depth) {
        out_.reserve(reserve);
    }

    // Containers: `open_object`/`open_array`, then per member `key` (objects) or `item` (arrays) followed by
    // one value, then `close`.
    void open_object() { open('{'); }
    void open_array() { open('['); }
    void close();
    void key(std::string_view name);
    void item();

    // Values.
    void string(std::string_view text);
    void boolean(bool on) { out_ += on ? "true" : "false"; }
    void null() { out_ += "null"; }
    void number(std::uint64_t n);
    void number(std::int64_t n);
    void number(double d);
    void value(const nlohmann::json& v);

    // The text written so far; the writer is left empty.
    std::string take() { return std::move(out_); }

  private:
    void open(char bracket);
    void member();

    std::string out_;
    // Per open container: its closing bracket and whether a member was written yet.
    struct Level {
        char close;
        bool any;
    };
    std::vector<Level> levels_;
    std::size_t depth_ = 0;
};

}  // namespace ostrel_core::settings
