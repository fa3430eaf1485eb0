/*
 * Builds the names of spare copies, measures the time since a moment and picks a text's line-end
 * kind by counting its breaks; the three functions share no state.
 */
#include "ostrel_core/vault/write/write.hpp"

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault::write {

namespace {

// Spare names plus " <number>" of up to four digits stay within 255 bytes.
constexpr std::size_t kSpareRoom = 247;

}  // namespace

std::pair<std::string, std::string> spare_name(const paths::Path& path, std::string_view label) {
    std::string_view ext = path.extension();
    std::string ext_part = ext.empty() ? std::string() : "." + text::lossy(ext);
    std::string stem = text::lossy(path.stem());
    std::size_t used = label.size() + ext_part.size();
    // With the label "unsaved draft" (13 bytes) and ".md" (3) the stem may have 231 bytes; " ("
    // and ")" then make 250, and " 9999" makes 255.
    std::size_t room = used >= kSpareRoom ? 0 : kSpareRoom - used;
    if (stem.size() > room) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so a character that straddles the
        // cut is dropped whole.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return {i18n::fill("{} ({})", {stem, label}), std::move(ext_part)};
}

std::chrono::nanoseconds saved_for(clock::Instant since) {
    clock::Instant now = clock::source().instant();
    if (now <= since) return std::chrono::nanoseconds{0};
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - since);
}

md::Eol eol_of(std::string_view text) {
    std::size_t crlf = 0, lf = 0;
    std::optional<md::Eol> first;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        // A '\r' counts only right before a '\n': "a\r\nb\n" has one break of each kind, and the
        // first one settles it as Crlf.
        md::Eol kind = i > 0 && text[i - 1] == '\r' ? md::Eol::Crlf : md::Eol::Lf;
        (kind == md::Eol::Crlf ? crlf : lf) += 1;
        if (!first) first = kind;
    }
    if (!first) return md::Eol::Lf;
    if (crlf != lf) return crlf > lf ? md::Eol::Crlf : md::Eol::Lf;
    return *first;
}

}  // namespace ostrel_core::vault::write
