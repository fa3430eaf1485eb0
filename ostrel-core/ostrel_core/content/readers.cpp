#include "ostrel_core/content/readers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_content/convert.hpp"
#include "ostrel_content/sheets/sheets.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"

namespace ostrel_core::content {
namespace readers {

using ostrel_content::Kind;

constexpr std::string_view kUnreadable = "The file could not be read.";
constexpr std::string_view kNoText = "This file is no text: it is not shown.";
constexpr std::string_view kTooLarge = "This file is too large to be shown here ({} MB at most).";
constexpr std::string_view kBadBook = "This workbook could not be read.";
constexpr std::string_view kBadDocument = "This document could not be read.";

// The byte cap of a cap field in megabytes; 0 is no cap.
std::size_t byte_cap(std::uint32_t mb) {
    return mb == 0 ? std::string::npos : static_cast<std::size_t>(mb) * 1048576;
}

// The Markdown cap of a converted document under a cap field in megabytes; 0 leaves the converter's own.
std::size_t markdown_cap(std::uint32_t mb) {
    return static_cast<std::size_t>(mb) * 1048576;
}

std::string message(std::string_view english) {
    return std::string(i18n::tr(english));
}

// The too-large message with every "{}" replaced by the cap.
std::string too_large_message(std::uint32_t mb) {
    std::string text(i18n::tr(kTooLarge));
    const std::string number = std::to_string(mb);
    for (std::size_t at = text.find("{}"); at != std::string::npos;
         at = text.find("{}", at + number.size())) {
        text.replace(at, 2, number);
    }
    return text;
}

// A file's bytes when it holds at most `cap` of them (`std::string::npos`: any number); `more` (and no bytes)
// when it is longer.
struct Whole {
    std::vector<std::uint8_t> bytes;
    bool more = false;
};

// The file read straight into the bytes the converters take (copying a large document out of a text buffer
// cost as much again as converting it); none when it cannot be read. The size of the opened file answers a
// file too long before any read; one that grows meanwhile is found by the byte past the cap.
std::optional<Whole> read_whole(const fs::File& file, std::size_t cap) {
    struct stat st;
    if (fs::calls().fstat(file.fd(), &st) != 0) return std::nullopt;
    Whole out;
    if (static_cast<std::uint64_t>(st.st_size) > cap) {
        out.more = true;
        return out;
    }
    const std::size_t want = cap == std::string::npos ? cap : cap + 1;
    std::size_t size = 0;
    // One byte more than the size, so that the read that finds the end needs no bigger buffer.
    out.bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        if (size == out.bytes.size()) {
            if (size >= want) break;
            out.bytes.resize(std::min(want, std::max<std::size_t>(2 * size, 65536)));
        }
        const ssize_t n = fs::calls().read(file.fd(), out.bytes.data() + size, out.bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > cap) {
        out.bytes = {};
        out.more = true;
        return out;
    }
    out.bytes.resize(size);
    return out;
}

std::optional<Whole> read_whole(const paths::Path& path, std::size_t cap) {
    auto file = fs::open_read(path);
    if (!file) return std::nullopt;
    return read_whole(*file, cap);
}

// The whole file when it fits `view_file_mb`, or the message to show.
errors::Result<std::vector<std::uint8_t>> shown_bytes(std::optional<Whole> file, std::uint32_t mb) {
    if (!file) return std::unexpected(errors::Error::own(errors::ErrorKind::Other, message(kUnreadable)));
    if (file->more)
        return std::unexpected(errors::Error::own(errors::ErrorKind::Other, too_large_message(mb)));
    return std::move(file->bytes);
}

errors::Result<std::vector<std::uint8_t>> read_shown_file(const paths::Path& path) {
    const std::uint32_t mb = limits().view_file_mb;
    return shown_bytes(read_whole(path, byte_cap(mb)), mb);
}

errors::Result<std::vector<std::uint8_t>> read_shown_file(const fs::File& file) {
    const std::uint32_t mb = limits().view_file_mb;
    return shown_bytes(read_whole(file, byte_cap(mb)), mb);
}

errors::Result<ostrel_content::text::Doc> text_of(fs::Result<fs::Start> start, ostrel_content::Lang lang) {
    if (!start) return std::unexpected(errors::Error::own(start.error().kind(), message(kUnreadable)));
    auto doc = ostrel_content::text::Doc::open_owned(static_cast<std::uint8_t>(lang), std::move(start->bytes),
                                                     start->more);
    if (!doc) return std::unexpected(errors::Error::own(errors::ErrorKind::InvalidData, message(kNoText)));
    return std::move(*doc);
}

errors::Result<ostrel_content::sheets::Book> book_of(errors::Result<std::vector<std::uint8_t>> bytes) {
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto book = ostrel_content::sheets::open(std::move(*bytes), limits().view_rows);
    if (!book) return std::unexpected(errors::Error::own(errors::ErrorKind::InvalidData, message(kBadBook)));
    return std::move(*book);
}

errors::Result<ostrel_content::docx::Converted> document_of(const paths::Path& named,
                                                            errors::Result<std::vector<std::uint8_t>> bytes) {
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The Markdown is held to the same cap as the file: a small file must not unfold into more text than
    // the largest file shown.
    auto converted =
        ostrel_content::document(paths::shown(named), std::move(*bytes), markdown_cap(limits().view_file_mb));
    if (!converted)
        return std::unexpected(errors::Error::own(errors::ErrorKind::InvalidData, message(kBadDocument)));
    return std::move(*converted);
}

}  // namespace readers

errors::Result<ostrel_content::text::Doc> read_text(const paths::Path& path, ostrel_content::Lang lang) {
    return readers::text_of(fs::read_start(path, readers::byte_cap(limits().view_text_mb)), lang);
}

errors::Result<ostrel_content::text::Doc> read_text(const fs::File& file, ostrel_content::Lang lang) {
    return readers::text_of(fs::read_start(file, readers::byte_cap(limits().view_text_mb)), lang);
}

errors::Result<ostrel_content::sheets::Book> read_book(const paths::Path& path) {
    return readers::book_of(readers::read_shown_file(path));
}

errors::Result<ostrel_content::sheets::Book> read_book(const fs::File& file) {
    return readers::book_of(readers::read_shown_file(file));
}

errors::Result<ostrel_content::docx::Converted> read_document(const paths::Path& path) {
    return readers::document_of(path, readers::read_shown_file(path));
}

errors::Result<ostrel_content::docx::Converted> read_document(const paths::Path& named,
                                                              const fs::File& file) {
    return readers::document_of(named, readers::read_shown_file(file));
}

bool too_large(const fs::File& file) {
    const std::uint32_t mb = limits().view_file_mb;
    struct stat st {};
    return mb != 0 && fs::calls().fstat(file.fd(), &st) == 0 &&
           static_cast<std::uint64_t>(st.st_size) > std::uint64_t{mb} * 1048576;
}

namespace {

std::optional<std::string> markdown_of(const paths::Path& named, std::optional<readers::Whole> file,
                                       const Limits& caps) {
    if (!file || file->more) return std::nullopt;
    return ostrel_content::markdown(paths::shown(named), std::move(file->bytes), caps.agent_rows,
                                    readers::markdown_cap(caps.agent_file_mb));
}

}  // namespace

std::optional<std::string> read_markdown(const paths::Path& path) {
    if (!is_converted(path)) return std::nullopt;
    const Limits caps = limits();
    return markdown_of(path, readers::read_whole(path, readers::byte_cap(caps.agent_file_mb)), caps);
}

std::optional<std::string> read_markdown(const paths::Path& named, const fs::File& file) {
    if (!is_converted(named)) return std::nullopt;
    const Limits caps = limits();
    return markdown_of(named, readers::read_whole(file, readers::byte_cap(caps.agent_file_mb)), caps);
}

}  // namespace ostrel_core::content
