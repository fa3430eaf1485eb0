// A ZIP archive held in memory, read through libzip: entries by exact name, each read with a byte cap.
// Reading stops one byte past the cap whatever size the archive states, so lying sizes, overlapping entries
// and deflate bombs cost at most the cap plus one byte per read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct zip;
struct zip_file;

namespace ostrel_content::pack {

// One entry being read in pieces, for parts too large to hold whole. It reads from its archive, which must
// outlive it.
class Entry {
  public:
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    // The next up to `max` bytes of the decompressed data into `into`: how many, 0 at the end; none when the
    // data is damaged (a failed checksum at the end included).
    std::optional<std::size_t> read(char* into, std::size_t max);

  private:
    friend class Zip;
    explicit Entry(struct ::zip_file* file) : file_(file) {}
    struct ::zip_file* file_ = nullptr;
};

// One opened archive. It reads from bytes it does not own: they must outlive it and stay where they are.
class Zip {
  public:
    // None when the bytes are not an archive libzip accepts (a damaged central directory included).
    static std::optional<Zip> open(std::span<const std::uint8_t> bytes);

    Zip(Zip&& other) noexcept;
    Zip& operator=(Zip&& other) noexcept;
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    ~Zip();

    // The entry stored under exactly this name, byte for byte (no case folding, no path normalisation);
    // the first one when the archive repeats a name.
    std::optional<std::uint64_t> find(std::string_view name) const;

    enum class Read : std::uint8_t { Done, Failed, OverCap };
    // Reads the entry's data, decompressed, into `out` (replacing it). Failed: the entry cannot be opened
    // (encrypted, unsupported method) or its data is damaged. OverCap: it holds more than `max` bytes, of
    // which at most `max` + 1 were read. At most min(stated size, max, 1 MiB) is reserved in advance.
    Read read(std::uint64_t index, std::size_t max, std::string& out) const;
    Read read(std::uint64_t index, std::size_t max, std::vector<std::uint8_t>& out) const;

    // The entry opened for reading in pieces; none when it cannot be opened (encrypted, unsupported method).
    std::optional<Entry> open_entry(std::uint64_t index) const;

  private:
    explicit Zip(struct ::zip* archive);

    // Names are looked up as views, without making a string each time.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    struct ::zip* archive_ = nullptr;
    std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> names_;
};

}  // namespace ostrel_content::pack
