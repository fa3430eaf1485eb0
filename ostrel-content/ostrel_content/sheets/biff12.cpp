/*
 * Cuts a byte stream that arrives block by block into records, and decodes the counted UTF-16
 * strings inside them. `next_across` takes header bytes through `byte`, which calls `more` for a
 * fresh block once the one at hand is used up. A record's data points into `block_` or `record_`,
 * so the next read may overwrite it. `end_` and `failed_` stay set once reached and tell a
 * finished part from a broken one.
 */
#include "ostrel_content/sheets/biff12.hpp"

#include <algorithm>

#include "ostrel_content/sheets/biff_text.hpp"
#include "ostrel_content/sheets/le.hpp"

namespace ostrel_content::sheets {

Biff12Reader::Biff12Reader(pack::Entry entry, Budget& budget, bool ahead) {
    if (ahead) {
        ahead_ = std::make_unique<AheadSource>(std::move(entry), budget, false);
    } else {
        part_ = std::make_unique<PartSource>(std::move(entry), budget, false);
    }
}

bool Biff12Reader::more() {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    pos_ = 0;
    if (end_ || failed_) {
        block_.clear();
        return false;
    }
    std::optional<std::size_t> n;
    if (ahead_) {
        n = ahead_->take(block_);
    } else {
        // The count returned becomes the block's length and may not pass the room given; a failed
        // read gives 0 here and is told apart by the empty `n`.
        block_.resize_and_overwrite(kPiece, [&](char* data, std::size_t size) {
            n = part_->read(data, size);
            return n ? std::min(*n, size) : 0;
        });
    }
    if (!n || *n == 0) {
        (n ? end_ : failed_) = true;
        block_.clear();
        return false;
    }
    return true;
}

bool Biff12Reader::byte(std::uint8_t& b) {
    if (pos_ == block_.size() && !more()) return false;
    b = static_cast<std::uint8_t>(block_[pos_++]);
    return true;
}

Biff12Reader::Step Biff12Reader::next_across(Biff12Record& r) {
    std::uint8_t b = 0;
    if (!byte(b)) return failed_ ? Step::Damaged : Step::End;
    std::uint32_t type = b & 0x7F;
    if (b & 0x80) {
        if (!byte(b) || (b & 0x80)) return Step::Damaged;
        // Low bits come first: 0x9C 0x01 is 0x1C + (1 << 7) = 156.
        type |= static_cast<std::uint32_t>(b & 0x7F) << 7;
    }
    std::uint32_t size = 0;
    for (int i = 0;; ++i) {
        // A fourth byte with its high bit set is refused, so sizes stay below 2^28. 0x80 0x02
        // gives 0 + (2 << 7) = 256.
        if (i == 4 || !byte(b)) return Step::Damaged;
        size |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) break;
    }
    r.type = type;
    if (block_.size() - pos_ >= size) {
        r.data =
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block_.data()) + pos_, size);
        pos_ += size;
        return Step::Ok;
    }
    // The data runs on past the block: gathered from the blocks as they come, so that memory grows with
    // the bytes that arrive, not with the size the header states.
    record_.clear();
    while (record_.size() < size) {
        if (pos_ == block_.size() && !more()) return Step::Damaged;
        const std::size_t k = std::min<std::size_t>(size - record_.size(), block_.size() - pos_);
        const auto* from = reinterpret_cast<const std::uint8_t*>(block_.data()) + pos_;
        record_.insert(record_.end(), from, from + k);
        pos_ += k;
    }
    r.data = record_;
    return Step::Ok;
}

std::optional<std::string> wide_string(std::span<const std::uint8_t> data, std::size_t& at) {
    if (at > data.size() || data.size() - at < 4) return std::nullopt;
    const std::uint32_t n = le32(data, at);
    at += 4;
    // Tested before the length check, which would refuse this count as data cut short.
    if (n == 0xFFFFFFFF) return std::string();
    if ((data.size() - at) / 2 < n) return std::nullopt;
    std::string out;
    append_utf16le(data.subspan(at, std::size_t{n} * 2), out);
    at += std::size_t{n} * 2;
    return out;
}

}  // namespace ostrel_content::sheets
