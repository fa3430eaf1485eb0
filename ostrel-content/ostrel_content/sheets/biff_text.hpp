// Strings of legacy workbooks: BIFF8's characters (one byte each when compressed, else UTF-16), which may
// run on into CONTINUE records that each open with the high-byte flag again, and BIFF5's bytes in the
// workbook's code page, turned into UTF-8 by ICU's converters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct UConverter;

namespace ostrel_content::sheets {

// UTF-16LE code units as UTF-8; an unpaired surrogate becomes U+FFFD.
void append_utf16le(std::span<const std::uint8_t> units, std::string& out);

// One byte per character, each the low byte of a code point below U+0100.
void append_compressed(std::span<const std::uint8_t> bytes, std::string& out);

// A Windows or Macintosh code page as the CODEPAGE record names it.
class CodePage {
  public:
    // 1252 when the number names no code page ICU knows.
    explicit CodePage(std::uint16_t number);
    CodePage(CodePage&&) noexcept;
    CodePage& operator=(CodePage&&) noexcept;
    ~CodePage();

    // The bytes as UTF-8; bytes the code page does not map become U+FFFD.
    std::string decode(std::span<const std::uint8_t> bytes) const;

  private:
    struct Close {
        void operator()(UConverter* c) const;
    };
    std::unique_ptr<UConverter, Close> conv_;
};

// A record's data and that of the CONTINUE records after it, read as one run of bytes; at each seam a
// string's characters are preceded by a new flag byte.
class Pieces {
  public:
    explicit Pieces(std::vector<std::span<const std::uint8_t>> parts) : parts_(std::move(parts)) {}

    // Little-endian fields across seams; none when the data ends first.
    std::optional<std::uint32_t> u8();
    std::optional<std::uint32_t> u16();
    std::optional<std::uint32_t> u32();
    bool skip(std::uint64_t n);

    // A BIFF8 string whose character count is read as 16 bits (`short_count` false) or 8 bits: its flag
    // byte, rich-text run count and phonetic size, characters, runs and phonetic data. False when the data
    // ends inside it.
    bool string(bool short_count, std::string& out);

    bool at_end();

  private:
    bool next_part();
    std::vector<std::span<const std::uint8_t>> parts_;
    std::size_t part_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace ostrel_content::sheets
