#include "ostrel_content/sheets/biff12.hpp"

#include <algorithm>
#include <cstring>

#include "ostrel_content/sheets/biff_text.hpp"
#include "ostrel_content/sheets/le.hpp"

namespace ostrel_content::sheets {

Biff12Reader::Biff12Reader(pack::Entry entry, Budget& budget, bool ahead) {
    if (ahead) {
        source_ = std::make_unique<AheadSource>(std::move(entry), budget, false);
    } else {
        source_ = std::make_unique<PartSource>(std::move(entry), budget, false);
    }
}

bool Biff12Reader::fill(std::size_t need) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    while (len_ - pos_ < need) {
        if (end_ || failed_) return false;
        // The unread rest (less than the record asked for) moves to the front; the room after it is made
        // once and then reused, not cleared for every piece.
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
            len_ -= pos_;
            pos_ = 0;
        }
        if (buf_.size() < len_ + kPiece) buf_.resize(len_ + kPiece);
        const auto n = source_->read(reinterpret_cast<char*>(buf_.data() + len_), kPiece);
        if (!n) {
            failed_ = true;
            return false;
        }
        len_ += *n;
        if (*n == 0) end_ = true;
    }
    return true;
}

Biff12Reader::Step Biff12Reader::next(Biff12Record& r) {
    // Offsets count from `pos_`: filling may move the buffered bytes to the front.
    if (!have(1)) return failed_ ? Step::Damaged : Step::End;
    std::size_t off = 0;
    std::uint32_t type = buf_[pos_] & 0x7F;
    if (buf_[pos_ + off++] & 0x80) {
        if (!have(off + 1) || (buf_[pos_ + off] & 0x80)) return Step::Damaged;
        type |= static_cast<std::uint32_t>(buf_[pos_ + off++] & 0x7F) << 7;
    }
    std::uint32_t size = 0;
    for (int i = 0;; ++i) {
        if (i == 4 || !have(off + 1)) return Step::Damaged;
        const std::uint8_t b = buf_[pos_ + off++];
        size |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) break;
    }
    if (!have(off + size)) return Step::Damaged;
    r.type = type;
    r.data = std::span<const std::uint8_t>(buf_).subspan(pos_ + off, size);
    pos_ += off + size;
    return Step::Ok;
}

std::optional<std::string> wide_string(std::span<const std::uint8_t> data, std::size_t& at) {
    if (at > data.size() || data.size() - at < 4) return std::nullopt;
    const std::uint32_t n = le32(data, at);
    at += 4;
    if (n == 0xFFFFFFFF) return std::string();
    if ((data.size() - at) / 2 < n) return std::nullopt;
    std::string out;
    append_utf16le(data.subspan(at, std::size_t{n} * 2), out);
    at += std::size_t{n} * 2;
    return out;
}

}  // namespace ostrel_content::sheets
