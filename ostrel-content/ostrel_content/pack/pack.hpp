// A Word or PowerPoint package: a ZIP archive of XML parts and media held in memory, read one part at a time
// under a byte cap the caller chooses. Every failure is none: the converters decide what a missing or
// oversized part means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/pack/zip.hpp"

namespace ostrel_content::pack {

// One opened package; read-only, so reading a part never changes what another read returns.
class Pack {
  public:
    // Takes the package's bytes over. None when they are no ZIP archive (an old binary Word file included).
    static std::optional<Pack> open(std::vector<std::uint8_t> bytes);

    Pack(Pack&&) noexcept;
    Pack& operator=(Pack&&) noexcept;
    ~Pack();

    // The part's bytes, decompressed; `name` is compared byte for byte with the stored names
    // ("word/document.xml", no leading "/", no normalisation). None when the part is missing, cannot be read
    // (encrypted, damaged, unsupported method) or holds more than `max` bytes; at most `max` + 1 bytes are
    // ever read.
    std::optional<std::vector<std::uint8_t>> bytes(std::string_view name, std::size_t max) const;

    // The part as text: as `bytes` (the cap counts the byte-order mark), then without a leading UTF-8
    // byte-order mark; none when the rest is not valid UTF-8.
    std::optional<std::string> text(std::string_view name, std::size_t max) const;
    // As `text`; `inflated` tells how many bytes were inflated: the part's length when it was read to its end
    // (valid UTF-8 or not), `max` when it could not be or held more, 0 when it is missing.
    std::optional<std::string> text(std::string_view name, std::size_t max, std::size_t& inflated) const;

    // The part opened for reading in pieces (decompressed, nothing stripped or checked); none when it is
    // missing or cannot be opened. The entry reads from this package, which must outlive it.
    std::optional<Entry> entry(std::string_view name) const;

    // Whether a part of this exact name is stored.
    bool has(std::string_view name) const;

  private:
    struct State;
    explicit Pack(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_utf8(std::string_view bytes);

}  // namespace ostrel_content::pack
