/*
 * Turns the text bytes of workbook records into UTF-8, by three routes: UTF-16 units, single bytes
 * taken as code points, and bytes sent through an ICU converter. The converter's output is UTF-16
 * and goes through `append_utf16le` too. `Pieces` keeps one position, `part_` and `pos_`, over
 * several spans; its readers move it forward only, and a failed read does not put it back.
 * `Pieces::string` handles the seams inside characters itself, because a flag byte stands there
 * that the plain field readers would take for data.
 */
#include "ostrel_content/sheets/biff_text.hpp"

#include <unicode/ucnv.h>

#include <array>
#include <string>

#include "utf8kit/utf8.hpp"

namespace ostrel_content::sheets {
namespace {

// Tries the names in order and gives the first converter ICU opens, so 1251 is found as
// "windows-1251" before the "ibm-" and "cp" forms are tried. Null only when the 1252 fallback
// fails as well; the caller owns the result.
UConverter* open_converter(std::uint16_t number) {
    std::string names[3];
    switch (number) {
        case 367:
            names[0] = "US-ASCII";
            break;
        case 10000:
        case 32768:
            names[0] = "macintosh";
            break;
        case 32769:
            names[0] = "windows-1252";
            break;
        default:
            names[0] = "windows-" + std::to_string(number);
            names[1] = "ibm-" + std::to_string(number);
            names[2] = "cp" + std::to_string(number);
    }
    for (const std::string& name : names) {
        if (name.empty()) continue;
        UErrorCode err = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name.c_str(), &err);
        if (U_SUCCESS(err) && c) return c;
        if (c) ucnv_close(c);
    }
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-1252", &err);
    return U_SUCCESS(err) ? c : nullptr;
}

}  // namespace

void append_utf16le(std::span<const std::uint8_t> units, std::string& out) {
    // An odd last byte is left out.
    const std::size_t n = units.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = static_cast<char32_t>(units[2 * i] | (units[2 * i + 1] << 8));
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            const char32_t low = static_cast<char32_t>(units[2 * i + 2] | (units[2 * i + 3] << 8));
            if (low >= 0xDC00 && low < 0xE000) {
                // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Surrogates have no UTF-8 form. After a high one without its low, only that unit is
        // replaced, and the next is read on its own.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        utf8kit::append(out, c);
    }
}

void append_compressed(std::span<const std::uint8_t> bytes, std::string& out) {
    // 0xE9 becomes U+00E9, two bytes in UTF-8.
    for (const std::uint8_t b : bytes) utf8kit::append(out, b);
}

void CodePage::Close::operator()(UConverter* c) const {
    ucnv_close(c);
}

CodePage::CodePage(std::uint16_t number) : conv_(open_converter(number)) {}
CodePage::CodePage(CodePage&&) noexcept = default;
CodePage& CodePage::operator=(CodePage&&) noexcept = default;
CodePage::~CodePage() = default;

std::string CodePage::decode(std::span<const std::uint8_t> bytes) const {
    std::string out;
    bool ascii = true;
    for (const std::uint8_t b : bytes) ascii = ascii && b < 0x80;
    // Bytes all below 0x80, or none at all, are returned unchanged; without a converter each byte
    // is taken as its code point.
    if (ascii || !conv_) {
        if (ascii) return std::string(bytes.begin(), bytes.end());
        append_compressed(bytes, out);
        return out;
    }
    // The converter is kept between calls, so state from an earlier text is cleared first. This
    // changes it even though the method is const: one `CodePage` serves one call at a time.
    ucnv_reset(conv_.get());
    const char* src = reinterpret_cast<const char*>(bytes.data());
    const char* const end = src + bytes.size();
    std::array<UChar, 1024> buf;
    for (;;) {
        UChar* dst = buf.data();
        UErrorCode err = U_ZERO_ERROR;
        // All the input is on hand, hence the flush argument `true`. ICU moves `src` on, so after
        // a full buffer the next round resumes where this one stopped.
        ucnv_toUnicode(conv_.get(), &dst, buf.data() + buf.size(), &src, end, nullptr, true, &err);
        append_utf16le({reinterpret_cast<const std::uint8_t*>(buf.data()),
                        static_cast<std::size_t>(dst - buf.data()) * 2},
                       out);
        if (err != U_BUFFER_OVERFLOW_ERROR) break;
    }
    return out;
}

// Steps over used-up and empty pieces. When it gives true, `pos_` is inside the current piece and
// a byte can be read.
bool Pieces::next_part() {
    while (part_ < parts_.size() && pos_ >= parts_[part_].size()) {
        ++part_;
        pos_ = 0;
    }
    return part_ < parts_.size();
}

bool Pieces::at_end() {
    return !next_part();
}

std::optional<std::uint32_t> Pieces::u8() {
    if (!next_part()) return std::nullopt;
    // May leave `pos_` at the piece's end without moving on; `string` needs that to notice the
    // seam and read its flag byte.
    return parts_[part_][pos_++];
}

std::optional<std::uint32_t> Pieces::u16() {
    const auto a = u8();
    const auto b = a ? u8() : std::nullopt;
    if (!b) return std::nullopt;
    return *a | (*b << 8);
}

std::optional<std::uint32_t> Pieces::u32() {
    const auto a = u16();
    const auto b = a ? u16() : std::nullopt;
    if (!b) return std::nullopt;
    return *a | (*b << 16);
}

bool Pieces::skip(std::uint64_t n) {
    while (n > 0) {
        if (!next_part()) return false;
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, parts_[part_].size() - pos_));
        pos_ += step;
        n -= step;
    }
    return true;
}

bool Pieces::string(bool short_count, std::string& out) {
    const auto count = short_count ? u8() : u16();
    const auto flags = count ? u8() : std::nullopt;
    if (!flags) return false;
    bool high = *flags & 1;
    std::uint32_t runs = 0, phonetic = 0;
    // The run count comes before the phonetic size, whichever flags are set; reading them the
    // other way round would misplace the characters.
    if (*flags & 8) {
        const auto r = u16();
        if (!r) return false;
        runs = *r;
    }
    if (*flags & 4) {
        const auto p = u32();
        if (!p) return false;
        phonetic = *p;
    }
    std::uint32_t left = *count;
    // Characters of one piece are written straight away; across a seam they are gathered as UTF-16 first,
    // so that a surrogate pair split by the seam stays one character.
    std::string units;
    bool split = false;
    while (left > 0) {
        // `next_part` is not used here, since it would cross the seam without a sign that a flag
        // byte is due.
        if (pos_ >= (part_ < parts_.size() ? parts_[part_].size() : 0)) {
            // The characters go on in the next record, which says again how wide they are.
            if (part_ >= parts_.size()) return false;
            ++part_;
            pos_ = 0;
            if (part_ >= parts_.size() || parts_[part_].empty()) return false;
            high = parts_[part_][pos_++] & 1;
        }
        const auto rest = parts_[part_].subspan(pos_);
        const std::size_t width = high ? 2 : 1;
        const std::size_t n = std::min<std::size_t>(left, rest.size() / width);
        if (n == 0) return false;  // half a character before the seam
        // With 10 characters due and 6 in this piece, the 6 go to `units`, and `split` sends the
        // last 4 there too, keeping their order.
        if (n < left || split) {
            split = true;
            if (high) {
                units.append(reinterpret_cast<const char*>(rest.data()), n * 2);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    units += static_cast<char>(rest[i]);
                    // A zero high byte widens the character, as the pieces of one string may
                    // differ in width.
                    units += '\0';
                }
            }
        } else if (high) {
            append_utf16le(rest.first(n * 2), out);
        } else {
            append_compressed(rest.first(n), out);
        }
        pos_ += n * width;
        left -= static_cast<std::uint32_t>(n);
    }
    // Until here a failure has left `out` untouched; if the skip below fails, the text has already
    // been added.
    if (split) append_utf16le({reinterpret_cast<const std::uint8_t*>(units.data()), units.size()}, out);
    // Each run takes 4 bytes: 2 runs and 12 phonetic bytes skip 20. The sum is made in 64 bits
    // because it can pass 32.
    return skip(std::uint64_t{runs} * 4 + phonetic);
}

}  // namespace ostrel_content::sheets
