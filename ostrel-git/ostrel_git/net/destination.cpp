#include "ostrel_git/net/destination.hpp"

#include <bit>
#include <string>

namespace ostrel_git::net {

std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
    std::uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
    std::uint64_t v3 = k1 ^ 0x7465646279746573ULL;
    const auto rounds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            v0 += v1;
            v1 = std::rotl(v1, 13);
            v1 ^= v0;
            v0 = std::rotl(v0, 32);
            v2 += v3;
            v3 = std::rotl(v3, 16);
            v3 ^= v2;
            v0 += v3;
            v3 = std::rotl(v3, 21);
            v3 ^= v0;
            v2 += v1;
            v1 = std::rotl(v1, 17);
            v1 ^= v2;
            v2 = std::rotl(v2, 32);
        }
    };
    const auto word_at = [&](std::size_t at, std::size_t n) {
        std::uint64_t m = 0;
        for (std::size_t i = 0; i < n; ++i)
            m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return m;
    };
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        const std::uint64_t m = word_at(at, 8);
        v3 ^= m;
        rounds(c);
        v0 ^= m;
    }
    const std::uint64_t last =
        word_at(whole, bytes.size() - whole) | (static_cast<std::uint64_t>(bytes.size()) << 56);
    v3 ^= last;
    rounds(c);
    v0 ^= last;
    v2 ^= 0xff;
    rounds(d);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t address_hash(std::string_view address) {
    std::string bytes(address);
    bytes += '\xff';
    return siphash(1, 3, 0, 0, bytes);
}

}  // namespace ostrel_git::net
