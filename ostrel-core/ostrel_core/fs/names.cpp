// Name rules of trash entries and save stage folders.
#include <charconv>
#include <string>

#include "ostrel_core/fs/fs.hpp"

namespace ostrel_core::fs {

// Puts the number before the name, as in "2 note.md", and shortens the stem rather than the
// extension when the result would pass 255 bytes. Zero returns the name as it is, whatever its
// length.
std::string trash_name(std::string_view name, std::uint64_t n) {
    if (n == 0) return std::string(name);
    std::string prefix = std::to_string(n) + " ";
    std::size_t dot = name.rfind('.');
    // A dot at the very start, as in ".profile", begins no extension.
    if (dot == 0) dot = std::string_view::npos;
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::string_view stem = name.substr(0, name.size() - ext.size());
    constexpr std::size_t kMax = 255;
    // With "2 " and ".md", 255 - 2 - 3 leaves 250 bytes for the stem.
    std::size_t room = prefix.size() + ext.size() >= kMax ? 0 : kMax - prefix.size() - ext.size();
    if (stem.size() > room) {
        std::size_t cut = room;
        // Back to the first byte of the character the cut falls into.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem = stem.substr(0, cut);
    }
    return prefix + std::string(stem) + std::string(ext);
}

// The number at the end of a stage folder's name: ".a.md.saving" gives 0 and ".a.md.saving-3"
// gives 3.
std::optional<std::uint64_t> stage_number(std::string_view name) {
    if (name.empty() || name.front() != '.') return std::nullopt;
    std::string_view rest = name.substr(1);
    constexpr std::string_view kSaving = ".saving";
    // The last match counts, since the part before it may hold ".saving" itself.
    std::size_t at = rest.rfind(kSaving);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    std::string_view tail = rest.substr(at + kSaving.size());
    if (tail.empty()) return 0;
    if (tail.front() != '-') return std::nullopt;
    std::string_view digits = tail.substr(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // A number too large for 64 bits fails here, and "-0" is refused because 0 stands for the name
    // without a number.
    if (ec != std::errc() || end != digits.data() + digits.size() || n == 0) return std::nullopt;
    return n;
}

bool is_stage_name(std::string_view name) {
    return stage_number(name).has_value();
}

}  // namespace ostrel_core::fs
