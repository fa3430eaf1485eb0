// The compound file that holds a legacy workbook: a small file system of sectors chained through an
// allocation table, with a mini stream for small streams. Chains are bounded by the file: a chain that
// visits a sector twice or points past the file ends its stream there, marked damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ostrel_content::sheets {

class CompoundFile {
  public:
    // Reads the header, the allocation tables and the directory of bytes that must outlive the result.
    // None when the bytes do not start with a compound file's header.
    static std::optional<CompoundFile> open(std::span<const std::uint8_t> bytes);

    struct Stream {
        // At most the stated size: what the chain gave before any damage. A stream whose sectors follow
        // each other in the file is not copied: `data` then points into the file's bytes.
        std::vector<std::uint8_t> bytes;
        std::span<const std::uint8_t> in_file;
        bool is_in_file = false;
        bool damaged = false;  // the chain broke before the stated size was reached

        std::span<const std::uint8_t> data() const { return is_in_file ? in_file : std::span(bytes); }
    };

    // The stream of this name (ASCII, compared without case) among the root storage's children; none when
    // there is no such stream.
    std::optional<Stream> stream(std::string_view name) const;

  private:
    struct Entry {
        std::u16string name;
        std::uint8_t type = 0;
        std::uint32_t left = 0, right = 0, child = 0, start = 0;
        std::uint64_t size = 0;
    };
    using Fetch = std::span<const std::uint8_t> (CompoundFile::*)(std::uint32_t) const;

    Stream chain(std::uint32_t start, std::uint64_t size, const std::vector<std::uint32_t>& table,
                 std::uint32_t units, std::size_t unit, Fetch fetch) const;
    std::span<const std::uint8_t> sector(std::uint32_t n) const;
    std::span<const std::uint8_t> mini_sector(std::uint32_t n) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t sector_size_ = 512;
    std::size_t mini_size_ = 64;
    std::uint64_t cutoff_ = 4096;
    std::uint32_t sectors_ = 0;  // sectors the file holds, a partial last one included
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<std::uint8_t> mini_stream_;
    std::vector<Entry> entries_;
};

}  // namespace ostrel_content::sheets
