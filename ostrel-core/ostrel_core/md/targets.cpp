#include "ostrel_core/md/targets.hpp"

#include "ostrel_content/kind.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/percent.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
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

bool is_image(std::string_view target) { return ostrel_content::kind(target) == ostrel_content::Image; }

bool is_media(std::string_view target) {
    std::uint8_t k = ostrel_content::kind(target);
    return k == ostrel_content::Pdf || k == ostrel_content::Media;
}

namespace doc {

std::uint8_t embedded(std::string_view target, const std::optional<paths::Path>& resolved) {
    if (!resolved) return NotFound;
    if (text::lower(target).ends_with(".base")) return BaseView;
    switch (ostrel_content::kind(paths::shown(*resolved))) {
        case ostrel_content::Image:
            return ImageEmbed;
        case ostrel_content::Pdf:
            return PdfEmbed;
        case ostrel_content::Media:
            return MediaEmbed;
        case ostrel_content::Text:
        case ostrel_content::Json:
        case ostrel_content::Xml:
        case ostrel_content::Yaml:
        case ostrel_content::Html:
        case ostrel_content::Csv:
        case ostrel_content::Tsv:
            return TextEmbed;
        case ostrel_content::Workbook:
            return WorkbookEmbed;
        case ostrel_content::WordDocument:
        case ostrel_content::Slides:
            return DocumentEmbed;
        default:
            break;
    }
    std::string_view ext = resolved->extension();
    if (ext == "md") return NoteEmbed;
    if (ext.empty()) return OtherEmbed;
    if (equals_ascii_nocase(ext, "canvas")) return CanvasEmbed;
    return OtherEmbed;
}

}  // namespace doc
}  // namespace ostrel_core::md
