/*
 * Keeps a package's bytes and the archive that reads them together in one heap-allocated state,
 * and answers requests by part name. Each request first asks the archive for the name's index,
 * then reads or opens that index; a miss at either step ends as none. Text also goes through the
 * UTF-8 check, which works on plain bytes and needs no package.
 */
#include "ostrel_content/pack/pack.hpp"

#include <cstring>
#include <utility>

#include "ostrel_content/pack/zip.hpp"

namespace ostrel_content::pack {

// Members are destroyed in reverse order, so `zip` is discarded before the bytes it reads from are
// freed. `data` must stay declared first.
struct Pack::State {
    std::vector<std::uint8_t> data;  // the archive reads from here: never moved while `zip` lives
    Zip zip;
};

Pack::Pack(std::unique_ptr<State> state) : state_(std::move(state)) {}
Pack::Pack(Pack&&) noexcept = default;
Pack& Pack::operator=(Pack&&) noexcept = default;
Pack::~Pack() = default;

std::optional<Pack> Pack::open(std::vector<std::uint8_t> bytes) {
    // The vector's buffer keeps its address when the vector is moved into the state.
    auto zip = Zip::open(bytes);
    if (!zip) return std::nullopt;
    return Pack(std::make_unique<State>(State{std::move(bytes), std::move(*zip)}));
}

std::optional<std::vector<std::uint8_t>> Pack::bytes(std::string_view name, std::size_t max) const {
    const auto index = state_->zip.find(name);
    if (!index) return std::nullopt;
    std::vector<std::uint8_t> out;
    if (state_->zip.read(*index, max, out) != Zip::Read::Done) return std::nullopt;
    return out;
}

std::optional<std::string> Pack::text(std::string_view name, std::size_t max) const {
    std::size_t inflated = 0;
    return text(name, max, inflated);
}

std::optional<std::string> Pack::text(std::string_view name, std::size_t max, std::size_t& inflated) const {
    inflated = 0;
    const auto index = state_->zip.find(name);
    if (!index) return std::nullopt;
    std::string out;
    // Set before the read, so a failed or over-cap read counts as the whole cap.
    inflated = max;
    if (state_->zip.read(*index, max, out) != Zip::Read::Done) return std::nullopt;
    // Taken before the mark is removed, so its three bytes count too.
    inflated = out.size();
    if (out.starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
    if (!is_utf8(out)) return std::nullopt;
    return out;
}

std::optional<Entry> Pack::entry(std::string_view name) const {
    const auto index = state_->zip.find(name);
    if (!index) return std::nullopt;
    return state_->zip.open_entry(*index);
}

bool Pack::has(std::string_view name) const {
    return state_->zip.find(name).has_value();
}

bool is_utf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: XML parts are mostly markup.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            // Only non-ASCII bytes have the top bit set, so the test holds in either byte order.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the rejection.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            // E0 80 80 would be overlong, and ED A0 80 would be the surrogate U+D800.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            // Below F0 90 the form is overlong; above F4 8F it passes U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // Must precede the reads of the following bytes, which a sequence cut off at the end does
        // not have.
        if (i + len > n) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace ostrel_content::pack
