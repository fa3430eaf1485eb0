// Positions in a text in their two units: byte offsets into the UTF-8 text (what the note model, the
// reader and the disk count in) and character positions (Unicode scalar values, each ill-formed sequence
// counting as one; what the editor widget counts in). Each is its own type, made explicitly and compared
// only with its own kind, so that one cannot be passed where the other is meant; `edit::byte_at` and
// `edit::char_at` convert between them.
#pragma once

#include <compare>
#include <cstddef>
#include <type_traits>

namespace ostrel_core::text {

// A count of `Unit`s from the start of a text. A distance may be added or taken away; the difference of
// two positions is a plain count.
template <class Unit>
class Offset {
  public:
    constexpr Offset() = default;
    constexpr explicit Offset(std::size_t value) : value_(value) {}

    constexpr std::size_t value() const { return value_; }

    friend constexpr auto operator<=>(Offset, Offset) = default;
    friend constexpr Offset operator+(Offset at, std::size_t n) { return Offset(at.value_ + n); }
    friend constexpr Offset operator-(Offset at, std::size_t n) { return Offset(at.value_ - n); }
    friend constexpr std::size_t operator-(Offset a, Offset b) { return a.value_ - b.value_; }

  private:
    std::size_t value_ = 0;
};

struct ByteUnit;
struct CharUnit;

// A byte offset into UTF-8 text.
using ByteOffset = Offset<ByteUnit>;
// A character position: the number of characters before it.
using CharPos = Offset<CharUnit>;

static_assert(!std::is_convertible_v<ByteOffset, CharPos> && !std::is_convertible_v<CharPos, ByteOffset>);
static_assert(!std::is_convertible_v<std::size_t, CharPos> && !std::is_convertible_v<CharPos, std::size_t>);
static_assert(!std::is_convertible_v<std::size_t, ByteOffset> &&
              !std::is_convertible_v<ByteOffset, std::size_t>);

}  // namespace ostrel_core::text
