// Binding records: recovery/<key of the vault path>.vault holding the real path, a NUL and the vault path.
// The window edition reads and writes the same records, so the format is fixed byte for byte.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vaults/area.hpp"
#include "ostrel_core/vaults/vaults.hpp"

namespace ostrel_core::vaults {

namespace {

constexpr std::size_t kRecordLimit = 0x20000;

std::optional<Path> record_of(const Path& vault) {
    auto area = recovery_area();
    if (!area) return std::nullopt;
    return *area / (kept_name(vault) + ".vault");
}

}  // namespace

std::optional<Binding> read_bound(const Path& record) {
    auto bytes = read_capped(record, kRecordLimit);
    if (!bytes) return std::nullopt;
    std::size_t nul = bytes->find('\0');
    if (nul == std::string::npos) return std::nullopt;
    Path real_path(bytes->substr(0, nul));
    std::string vault = bytes->substr(nul + 1);
    if (!real_path.is_absolute() || vault.empty()) return std::nullopt;
    return Binding{Path(std::move(vault)), std::move(real_path)};
}

std::optional<Path> bound(const Path& vault) {
    auto record = record_of(vault);
    if (!record || !entry_exists(*record)) return std::nullopt;
    auto binding = read_bound(*record);
    if (binding && binding->vault == vault) return std::move(binding->real);
    return Path();
}

std::optional<Path> bind(const Path& vault, const Path& real_path) {
    if (auto existing = bound(vault)) return existing;
    auto area = recovery_area();
    if (area && real_path.is_absolute()) {
        make_private_folders(*area);
        std::string bytes = real_path.bytes();
        bytes.push_back('\0');
        bytes += vault.bytes();
        // Never replacing: a record another process wrote meanwhile stays and is what we read back.
        (void)fs::write_whole(*area / (kept_name(vault) + ".vault"), bytes, false);
    }
    return bound(vault);
}

std::vector<Path> bound_to(const Path& real_path) {
    std::vector<Path> out;
    auto area = recovery_area();
    if (!area) return out;
    for (const std::string& name : names_in(*area)) {
        Path entry = *area / Path(name);
        if (entry.extension() != "vault") continue;
        auto binding = read_bound(entry);
        if (!binding || binding->real != real_path) continue;
        // A record copied or moved to another name is not the vault path's record.
        if (!text::is_valid_utf8(name) || name != kept_name(binding->vault) + ".vault") continue;
        out.push_back(std::move(binding->vault));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ostrel_core::vaults
