// What the information line of a file shows, and whether a file is too large for its page: the size and
// modification time of a regular file (symbolic links followed), and a byte count as short text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::content {

struct Facts {
    std::optional<std::string> modified;  // "%Y-%m-%d %H:%M", local; none when the time cannot be had
    std::uint64_t size = 0;               // in bytes

    friend bool operator==(const Facts&, const Facts&) = default;
};

// The facts of a regular file; none for anything else (a folder, a FIFO, a socket, a device, a missing
// or unreadable path). Reads the metadata only, through the file layer's calls: never opens the file.
std::optional<Facts> facts(const paths::Path& path);

// Whether the file is longer than the calling thread's `view_file_mb` allows; false without that cap and
// when `facts` gives none.
bool too_large(const paths::Path& path);

// "1023 B", "1.0 KB", "1.5 MB", … up to TB, one decimal; the units are not translated.
std::string size_text(std::uint64_t bytes);

}  // namespace ostrel_core::content
