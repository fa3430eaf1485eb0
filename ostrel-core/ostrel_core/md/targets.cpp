/*
 * Sorts link targets: a Markdown destination is either turned into path text or refused as an
 * address or bare fragment, and a target is classed by its file kind. `embedded` asks in stages,
 * from the missing path over the content kind to the extension, and the first answer wins.
 */
#include "ostrel_core/md/targets.hpp"

#include "ostrel_content/kind.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

std::uint8_t kind_byte(doc::EmbedKind k) {
    return static_cast<std::uint8_t>(k);
}

}  // namespace

std::optional<std::string> url_path(std::string_view destination) {
    std::string_view rest = destination.substr(0, destination.find('#'));
    if (destination.starts_with('#')) return std::nullopt;
    std::size_t colon = rest.find(':');
    // One character before the colon is not read as a scheme, so "c:notes" stays a path; "my note:
    // a.md" does too, because of its space.
    if (colon != std::string_view::npos && colon >= 2) {
        bool scheme = true;
        for (std::size_t i = 0; i < colon && scheme; ++i) scheme = is_scheme_char(rest[i]);
        if (scheme) return std::nullopt;
    }
    if (rest.starts_with("//")) return std::nullopt;
    // Decoding comes last, so an encoded "%23" or "%3A" is neither cut as a fragment nor taken for
    // a scheme.
    return paths::pct_decoded(rest, false);
}

bool is_image(std::string_view target) {
    return ostrel_content::kind(target) == ostrel_content::Kind::Image;
}

bool is_media(std::string_view target) {
    ostrel_content::Kind k = ostrel_content::kind(target);
    return k == ostrel_content::Kind::Pdf || k == ostrel_content::Kind::Audio;
}

namespace doc {

std::uint8_t embedded(std::string_view target, const std::optional<paths::Path>& resolved) {
    if (!resolved) return kind_byte(EmbedKind::NotFound);
    // Judged by the target as written, in any letter case and before the content kind; the steps
    // below look at the resolved path.
    if (text::lower(target).ends_with(".base")) return kind_byte(EmbedKind::Base);
    using Tag = ostrel_content::Kind::Tag;
    switch (ostrel_content::kind(paths::shown(*resolved)).tag()) {
        case Tag::Image:
            return kind_byte(EmbedKind::Image);
        case Tag::Pdf:
            return kind_byte(EmbedKind::Pdf);
        case Tag::Audio:
            return kind_byte(EmbedKind::Media);
        case Tag::Text:
            return kind_byte(EmbedKind::Text);
        case Tag::Book:
            return kind_byte(EmbedKind::Workbook);
        case Tag::Word:
        case Tag::Slides:
            return kind_byte(EmbedKind::Document);
        // A file of no listed content kind goes on to the extension tests below.
        case Tag::Other:
            break;
    }
    std::string_view ext = resolved->extension();
    // Only a lower-case ".md" embeds as a note; "n.MD" embeds as another file.
    if (ext == "md") return kind_byte(EmbedKind::Note);
    if (ext.empty()) return kind_byte(EmbedKind::Other);
    if (paths::is_canvas(*resolved)) return kind_byte(EmbedKind::Canvas);
    return kind_byte(EmbedKind::Other);
}

}  // namespace doc
}  // namespace ostrel_core::md
