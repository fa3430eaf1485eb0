/*
 * Mixes a byte string into four 64-bit words seeded from the two keys, one `block` for each eight
 * bytes, and xors the words together at the end. `hash` changes that state and does not reset it,
 * so each object serves one text; `sip_hash13` makes a new one per call.
 */
#include "ostrel_core/text/sip_hash.hpp"

#include <bit>
#include <cstddef>

namespace ostrel_core::text {

namespace sip_hash_cpp {

class SipHash13 {
  public:
    SipHash13(std::uint64_t k0, std::uint64_t k1)
        : v0_(k0 ^ 0x736f6d6570736575ULL),
          v1_(k1 ^ 0x646f72616e646f6dULL),
          v2_(k0 ^ 0x6c7967656e657261ULL),
          v3_(k1 ^ 0x7465646279746573ULL) {}

    std::uint64_t hash(std::string_view data) {
        std::size_t full = data.size() / 8 * 8;
        for (std::size_t i = 0; i < full; i += 8) block(load(data.data() + i, 8));
        // The last block holds the length's low byte at the top and the 0 to 7 left-over bytes
        // below it: for 11 bytes, `full` is 8, three bytes fill bits 0 to 23 and 11 goes in bits
        // 56 to 63.
        std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xff) << 56;
        last |= load(data.data() + full, data.size() - full);
        block(last);
        v2_ ^= 0xff;
        round();
        round();
        round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

  private:
    // Shifts the bytes in lowest first, so the value is the same whatever the machine's byte
    // order; `n` is at most 8.
    static std::uint64_t load(const char* p, std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
        return v;
    }
    void block(std::uint64_t m) {
        v3_ ^= m;
        round();
        v0_ ^= m;
    }
    void round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
};

}  // namespace sip_hash_cpp

std::uint64_t sip_hash13(std::string_view bytes) {
    return sip_hash_cpp::SipHash13(0, 0).hash(bytes);
}

}  // namespace ostrel_core::text
