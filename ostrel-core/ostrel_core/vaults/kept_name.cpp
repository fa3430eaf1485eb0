// The key of a path: a shared on-disk name (the window edition computes the same), so every bit counts.
#include <bit>
#include <cstdint>
#include <cstring>

#include "ostrel_core/sys/storage.hpp"
#include "ostrel_core/text/sip_hash.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::vaults {

namespace {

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
    std::uint64_t h = text::sip_hash13(hash_stream(path.bytes()));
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
