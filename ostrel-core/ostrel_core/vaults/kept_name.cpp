// The key of a path: a shared on-disk name (the window edition computes the same), so every bit counts.
#include <bit>
#include <cstdint>
#include <cstring>

#include "ostrel_core/sys/storage.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::vaults {

namespace {

// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds.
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

// The bytes hashed for a path: its components run together (empty ones and "." after a separator left
// out, a leading "." kept), then the mixed component lengths as 8 little-endian bytes.
std::string hash_stream(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    std::uint64_t mixed = 0;
    std::size_t start = 0;
    bool after_separator = false;
    auto take = [&](std::size_t end) {
        std::string_view part = s.substr(start, end - start);
        if (part.empty() || (after_separator && part == ".")) return;
        out.append(part);
        mixed = std::rotr(mixed + part.size(), 2);
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '/') continue;
        take(i);
        start = i + 1;
        after_separator = true;
    }
    take(s.size());
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((mixed >> (8 * i)) & 0xff));
    return out;
}

}  // namespace

std::optional<Path> settings_dir() {
    return sys::storage_dir("Quondel");
}

std::optional<Path> recovery_area() {
    auto dir = settings_dir();
    if (!dir) return std::nullopt;
    return *dir / "recovery";
}

std::string kept_name(const Path& path) {
    std::uint64_t h = SipHash13(0, 0).hash(hash_stream(path.bytes()));
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 0xf];
    return out;
}

std::optional<Path> kept_of(const Path& path) {
    auto area = recovery_area();
    if (!area) return std::nullopt;
    return *area / kept_name(path);
}

}  // namespace ostrel_core::vaults
