#include "ostrel_core/vault/internal/new_files.hpp"

#include <sys/stat.h>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault::files {

namespace {

constexpr std::size_t kNameChars = 60;

bool dropped(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
    return std::u32string_view(U"/\\:[]|#^?*\"<>").find(cp) != std::u32string_view::npos;
}

// Without white space and dots at either end.
std::string_view trimmed(std::string_view s) {
    auto trims = [](char32_t cp) { return cp == '.' || text::is_white_space(cp); };
    while (!s.empty()) {
        text::Decoded first = text::decode_at(s, 0);
        if (!trims(first.cp)) break;
        s.remove_prefix(first.len);
    }
    while (!s.empty()) {
        std::size_t last = text::char_start_before(s, s.size());
        if (!trims(text::decode_at(s, last).cp)) break;
        s.remove_suffix(s.size() - last);
    }
    return s;
}

}  // namespace

std::string candidate(std::string_view stem, std::string_view ext, std::uint64_t n) {
    std::string name(stem);
    if (n > 0) {
        name += ' ';
        name += std::to_string(n);
    }
    name += ext;
    return name;
}

paths::Path free_name(const paths::Path& root, const paths::Path& folder, std::string_view stem,
                      std::string_view ext) {
    for (std::uint64_t n = 0;; ++n) {
        paths::Path rel =
            folder.empty() ? paths::Path(candidate(stem, ext, n)) : folder / candidate(stem, ext, n);
        struct stat st;
        if (fs::calls().lstat((root / rel).bytes().c_str(), &st) != 0) {
            return rel;
        }
    }
}

std::string chunk_name(std::string_view chunk) {
    std::string_view line;
    bool found = false;
    for (std::size_t at = 0; at <= chunk.size() && !found;) {
        std::size_t nl = chunk.find('\n', at);
        std::size_t end = nl == std::string_view::npos ? chunk.size() : nl;
        line = chunk.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        found = !text::is_blank(line);
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    if (!found) return "Untitled";

    std::size_t skip = line.find_first_not_of(" #*->");
    line.remove_prefix(skip == std::string_view::npos ? line.size() : skip);
    std::string kept;
    std::size_t count = 0;
    for (std::size_t at = 0; at < line.size() && count < kNameChars;) {
        text::Decoded d = text::decode_at(line, at);
        if (!dropped(d.cp)) {
            text::append_utf8(kept, d.cp);
            ++count;
        }
        at += d.len;
    }
    std::string_view name = trimmed(kept);
    return name.empty() ? "Untitled" : std::string(name);
}

}  // namespace ostrel_core::vault::files
