// A text file opened for its reading page: the decoded text with LF line ends, the encoding it was found
// in, the re-indented form of JSON and XML, and the table of CSV and TSV. Built from the bytes a reader
// took from the file; the page draws it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/csv/table.hpp"
#include "ostrel_content/text/decode.hpp"

namespace ostrel_content::text {

// A decoded text file, owned by its caller.
struct Doc {
    std::string text;  // no CR; control characters kept as decoded
    std::optional<std::string>
        pretty;                       // JSON (kind 1) and XML (kind 2): the re-indented text, when it differs
    std::optional<csv::Table> table;  // CSV (kind 5) and TSV (kind 6)
    bool cut = false;                 // the bytes were only the start of the file
    Encoding encoding = Encoding::Utf8;
    std::uint8_t kind = 0;  // the content kind the file was opened as

    // The document of the bytes read from a file of content `kind`; none when the bytes are no text.
    static std::optional<Doc> open(std::uint8_t kind, std::string_view bytes, bool cut);
    // The same for bytes the caller gives up: UTF-8 bytes become the text without a copy.
    static std::optional<Doc> open_owned(std::uint8_t kind, std::string bytes, bool cut);

  private:
    static Doc from(std::pair<std::string, Encoding> decoded, std::uint8_t kind, bool cut);
};

// The lines of a text, without their LF; one final LF adds no line, and an empty text is one empty line.
std::vector<std::string_view> lines(std::string_view text);

}  // namespace ostrel_content::text
