// Fuzz entry point for the `read` tool's reading of lines: a text, read from memory and from a file, at a
// random offset, line count and byte budget. A result is always UTF-8 (no character is cut in two), every
// line given is the text's own line of that number (the first one may be cut short), and no answer passes
// the budget by more than the room of one line's number and the notes on how to read on.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/tools/read.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace read_fuzz {

// The lines of `text` as `read` numbers them, from 1.
std::vector<std::string_view> lines_of_text(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

void check(std::string_view text, const ostrel_agent::tools::Part& part,
           const ostrel_agent::tools::Answer& answer) {
    if (answer.error) return;
    if (!ostrel_core::text::is_valid_utf8(answer.text)) std::abort();
    const std::vector<std::string_view> lines = lines_of_text(text);
    std::size_t given = 0;
    std::size_t notes = 0;
    std::uint64_t expected = std::max<std::uint64_t>(part.first, 1);
    std::string_view rest = answer.text;
    bool cut = false;
    bool short_line = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) std::abort();  // every line of an answer ends with "\n"
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.starts_with('[')) {
            cut = cut || line.starts_with("[Line ");
            notes += end + 1;
            continue;
        }
        if (line.ends_with(" is empty.")) return;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || notes > 0) std::abort();
        const std::uint64_t number = std::strtoull(std::string(line.substr(0, tab)).c_str(), nullptr, 10);
        if (number != expected++ || number > lines.size()) std::abort();
        std::string_view own = lines[number - 1];
        if (own.ends_with('\r')) own.remove_suffix(1);
        const std::string_view shown = line.substr(tab + 1);
        if (shown != own) {
            if (!own.starts_with(shown)) std::abort();
            short_line = true;
        }
        given += end + 1;
    }
    // Only a first line is cut, and the answer says so.
    if (short_line != cut || (cut && expected != std::max<std::uint64_t>(part.first, 1) + 1)) std::abort();
    if (part.budget && given > static_cast<std::uint64_t>(std::max<std::int64_t>(*part.budget, 1)) + 20)
        std::abort();
    if (notes > 400) std::abort();
}

}  // namespace read_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    ostrel_agent::tools::Part part;
    part.first = data[0] % 24;
    part.count = data[1];
    const unsigned budget = data[2] | (data[3] << 8);
    if (budget != 0xFFFF) part.budget = budget % 4096;
    const bool from_file = data[4] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);

    if (!from_file) {
        read_fuzz::check(text, part, ostrel_agent::tools::numbered("text", text, part));
        return 0;
    }
    const int fd = ::memfd_create("read_fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::lseek(fd, 0, SEEK_SET) == 0)
        read_fuzz::check(text, part, ostrel_agent::tools::numbered("file", fd, part));
    ::close(fd);
    return 0;
}
