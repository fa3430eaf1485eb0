// The records of a binary workbook's parts (BIFF12), read from the part in pieces: a type of at most two
// and a size of at most four bytes of 7 bits each, then the data. Memory grows with the bytes that really
// arrive, never with a stated size, and every piece counts against the workbook's budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/stream.hpp"

namespace ostrel_content::sheets {

struct Biff12Record {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;  // valid until the next record is read
};

class Biff12Reader {
  public:
    // `ahead`: the part is inflated on a thread of its own (`AheadSource`, with what it asks of its caller).
    Biff12Reader(pack::Entry entry, Budget& budget, bool ahead = false);

    enum class Step : std::uint8_t { Ok, End, Damaged };
    // The next record. Damaged for a header longer than allowed, data cut short by the part's end, a part
    // that cannot be inflated, or a spent budget.
    Step next(Biff12Record& r);

  private:
    bool fill(std::size_t need);  // at least `need` bytes from `pos_` on, or false
    // As `fill`, without a call while the bytes are there, as they mostly are.
    bool have(std::size_t need) { return len_ - pos_ >= need || fill(need); }

    std::unique_ptr<xml::Source> source_;  // the part's bytes as stored
    std::vector<std::uint8_t> buf_;        // the first `len_` bytes read, `pos_` of them taken
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
    bool end_ = false;
    bool failed_ = false;
};

// A BIFF12 wide string at `at`: a 32-bit count of UTF-16 units, then the units, as UTF-8; `at` moves past
// it. None when the data ends first. A nullable string's 0xFFFFFFFF count gives the empty text.
std::optional<std::string> wide_string(std::span<const std::uint8_t> data, std::size_t& at);

}  // namespace ostrel_content::sheets
