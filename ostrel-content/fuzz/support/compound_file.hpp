// A compound file made on the fly around one stream, so that a fuzz input can be the records of a legacy
// workbook: 512-byte sectors, the allocation table first, then the directory, then the stream, which is
// padded to 4096 bytes so that it never lives in the mini stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_support {

inline std::vector<std::uint8_t> compound_file(std::string_view name, std::string_view stream) {
    std::string out;
    const auto u16 = [&](std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::size_t size = stream.size() < 4096 ? 4096 : stream.size();
    const std::size_t data = (size + 511) / 512;
    std::size_t fat = 1;
    while (fat * 128 < fat + 1 + data) ++fat;
    const auto dir = static_cast<std::uint32_t>(fat);
    out += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    u16(0x3E);
    u16(3);
    u16(0xFFFE);
    u16(9);
    u16(6);
    out.append(10, '\0');
    u32(static_cast<std::uint32_t>(fat));
    u32(dir);
    u32(0);
    u32(4096);
    u32(0xFFFFFFFE);
    u32(0);
    u32(0xFFFFFFFE);
    u32(0);
    for (std::uint32_t i = 0; i < 109; ++i) u32(i < fat && fat <= 109 ? i : 0xFFFFFFFF);
    for (std::uint32_t i = 0; i < fat * 128; ++i) {
        if (i < fat) {
            u32(0xFFFFFFFD);
        } else if (i == dir) {
            u32(0xFFFFFFFE);
        } else if (i > dir && i <= dir + data) {
            u32(i == dir + data ? 0xFFFFFFFE : i + 1);
        } else {
            u32(0xFFFFFFFF);
        }
    }
    const auto entry = [&](std::string_view n, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                           std::uint32_t length) {
        const std::size_t at = out.size();
        for (const char c : n) u16(static_cast<unsigned char>(c));
        u16(0);
        out.resize(at + 64, '\0');
        u16(static_cast<std::uint32_t>(2 * n.size() + 2));
        out += static_cast<char>(type);
        out += '\1';
        u32(0xFFFFFFFF);
        u32(0xFFFFFFFF);
        u32(child);
        out.resize(at + 0x74, '\0');
        u32(start);
        u32(length);
        u32(0);
    };
    entry("Root Entry", 5, 1, 0xFFFFFFFE, 0);
    entry(name, 2, 0xFFFFFFFF, dir + 1, static_cast<std::uint32_t>(size));
    out.resize(512 * (dir + 2), '\0');
    out += stream;
    out.resize(512 * (dir + 2 + data), '\0');
    return {out.begin(), out.end()};
}

}  // namespace fuzz_support
