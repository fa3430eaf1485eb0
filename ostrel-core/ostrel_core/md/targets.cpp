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
    if (colon != std::string_view::npos && colon >= 2) {
        bool scheme = true;
        for (std::size_t i = 0; i < colon && scheme; ++i) scheme = is_scheme_char(rest[i]);
        if (scheme) return std::nullopt;
    }
    if (rest.starts_with("//")) return std::nullopt;
    return paths::pct_decoded(rest, false);
}

bool is_image(std::string_view target) {
    return ostrel_content::kind(target) == ostrel_content::Image;
}

bool is_media(std::string_view target) {
    std::uint8_t k = ostrel_content::kind(target);
    return k == ostrel_content::Pdf || k == ostrel_content::Media;
}

namespace doc {

std::uint8_t embedded(std::string_view target, const std::optional<paths::Path>& resolved) {
    if (!resolved) return kind_byte(EmbedKind::NotFound);
    if (text::lower(target).ends_with(".base")) return kind_byte(EmbedKind::Base);
    switch (ostrel_content::kind(paths::shown(*resolved))) {
        case ostrel_content::Image:
            return kind_byte(EmbedKind::Image);
        case ostrel_content::Pdf:
            return kind_byte(EmbedKind::Pdf);
        case ostrel_content::Media:
            return kind_byte(EmbedKind::Media);
        case ostrel_content::Text:
        case ostrel_content::Json:
        case ostrel_content::Xml:
        case ostrel_content::Yaml:
        case ostrel_content::Html:
        case ostrel_content::Csv:
        case ostrel_content::Tsv:
            return kind_byte(EmbedKind::Text);
        case ostrel_content::Workbook:
            return kind_byte(EmbedKind::Workbook);
        case ostrel_content::WordDocument:
        case ostrel_content::Slides:
            return kind_byte(EmbedKind::Document);
        default:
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
