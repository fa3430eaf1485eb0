// Packages for tests, made in memory: ZIP archives written with libzip from inline parts, and hand-made
// archives whose sizes lie or whose data inflates far beyond what they state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct Part {
    std::string name;
    std::string data;
    bool stored = false;     // no compression
    bool encrypted = false;  // AES-256 with a password nobody gives
};

// A ZIP archive holding the parts in order.
std::vector<std::uint8_t> make_zip(const std::vector<Part>& parts);

// Whether libzip here can write encrypted entries (it depends on the crypto library it was built with).
bool can_encrypt();

// Entries that share one deflated data stream of `inflated` bytes of "a" (a multiple of 1 MiB), each stating
// `stated` as its size: several names make overlapping entries. The data is about a thousandth of `inflated`.
struct Stream {
    std::vector<std::string> names;
    std::uint64_t inflated;
    std::uint32_t stated;
};

// A hand-made archive: the parts stored as they are, then the streams.
std::vector<std::uint8_t> make_archive(const std::vector<Part>& stored, const std::vector<Stream>& streams);

inline std::vector<std::uint8_t> make_bomb(const std::vector<std::string>& names, std::uint64_t inflated,
                                           std::uint32_t stated) {
    return make_archive({}, {Stream{names, inflated, stated}});
}

}  // namespace support
