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
    Step next(Biff12Record& r) {
        // Mostly a type and a size of one byte each, and data inside the block at hand: taken in place.
        const std::size_t left = block_.size() - pos_;
        if (left >= 2) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(block_.data()) + pos_;
            if (((p[0] | p[1]) & 0x80) == 0 && left - 2 >= p[1]) {
                r.type = p[0];
                r.data = std::span<const std::uint8_t>(p + 2, p[1]);
                pos_ += 2 + std::size_t{p[1]};
                return Step::Ok;
            }
        }
        return next_across(r);
    }

  private:
    // `next` for any record: a longer header, or one that runs on into the next blocks.
    Step next_across(Biff12Record& r);
    // The part's next bytes as the block at hand; false at its end or when it fails (`failed_`).
    bool more();
    bool byte(std::uint8_t& b);

    // The part's bytes as stored: inflated ahead, whose blocks are handed over whole, or as read.
    std::unique_ptr<AheadSource> ahead_;
    std::unique_ptr<PartSource> part_;
    std::string block_;  // the block at hand, `pos_` of its bytes taken
    std::size_t pos_ = 0;
    std::vector<std::uint8_t> record_;  // a record that ran across blocks, gathered as its bytes came
    bool end_ = false;
    bool failed_ = false;
};

// A BIFF12 wide string at `at`: a 32-bit count of UTF-16 units, then the units, as UTF-8; `at` moves past
// it. None when the data ends first. A nullable string's 0xFFFFFFFF count gives the empty text.
std::optional<std::string> wide_string(std::span<const std::uint8_t> data, std::size_t& at);

}  // namespace ostrel_content::sheets
