// Little-endian fields of the binary workbook formats, read from spans whose length the caller has checked.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace ostrel_content::sheets {

inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::uint64_t le64(std::span<const std::uint8_t> b, std::size_t at) {
    return le32(b, at) | (static_cast<std::uint64_t>(le32(b, at + 4)) << 32);
}

inline double le_double(std::span<const std::uint8_t> b, std::size_t at) {
    const std::uint64_t bits = le64(b, at);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// An RK number: a 30-bit integer or the top 30 bits of a double, either possibly divided by 100.
inline double rk_number(std::uint32_t rk) {
    double d;
    if (rk & 2) {
        d = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

}  // namespace ostrel_content::sheets
