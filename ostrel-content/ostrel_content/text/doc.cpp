/*
 * Opens bytes as a document: both ways in decode first and stop when that finds no text, then
 * share one builder that adds what the content kind calls for. Pretty forms and tables are
 * therefore made from text that already has LF line ends.
 */
#include "ostrel_content/text/doc.hpp"

#include <utility>

#include "ostrel_content/json/format.hpp"
#include "ostrel_content/text/chars.hpp"
#include "ostrel_content/xml/format.hpp"

namespace ostrel_content::text {

std::optional<Doc> Doc::open(std::uint8_t kind, std::string_view bytes, bool cut) {
    auto decoded = decode(bytes, cut);
    if (!decoded) return std::nullopt;
    return from(std::move(*decoded), kind, cut);
}

std::optional<Doc> Doc::open_owned(std::uint8_t kind, std::string bytes, bool cut) {
    auto decoded = decode_owned(std::move(bytes), cut);
    if (!decoded) return std::nullopt;
    return from(std::move(*decoded), kind, cut);
}

Doc Doc::from(std::pair<std::string, Encoding> decoded, std::uint8_t kind, bool cut) {
    Doc doc;
    doc.text = std::move(decoded.first);
    doc.encoding = decoded.second;
    doc.cut = cut;
    doc.kind = kind;
    if (kind == 1 || kind == 2) {
        std::string form = kind == 1 ? json::format(doc.text) : xml::format(doc.text);
        // White space at the end is left out of the comparison: the XML form always ends with a
        // LF, so an already tidy file without one would otherwise count as changed.
        if (trim_end(form) != trim_end(doc.text)) doc.pretty = std::move(form);
    } else if (kind == 5) {
        doc.table = csv::parse(doc.text);
    } else if (kind == 6) {
        doc.table = csv::parse(doc.text, '\t');
    }
    return doc;
}

std::vector<std::string_view> lines(std::string_view text) {
    // Only one LF goes: "a\n\n" still gives "a" and an empty line. The views borrow from the
    // caller's text.
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
}

}  // namespace ostrel_content::text
