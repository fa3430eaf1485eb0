/*
 * Collects the texts of string items from XML events and decodes the "_xHHHH_" escapes in them. An
 * item gathers raw text while it is fed and decodes it when taken, which also readies it for the
 * next item. The shared string table is read by passing the content of one "si" after another
 * through a single such item.
 */
#include "ostrel_content/sheets/strings.hpp"

#include <utility>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/stream.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_content::sheets {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The character of "_xHHHH_" at text[i], or none.
std::optional<std::uint32_t> escape_at(std::string_view text, std::size_t i) {
    // The caller has already matched the underscore at `i`. The length test comes first, as the
    // other two read up to `text[i + 6]`.
    if (i + 7 > text.size() || text[i + 1] != 'x' || text[i + 6] != '_') return std::nullopt;
    std::uint32_t cp = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int d = hex_digit(text[i + k]);
        if (d < 0) return std::nullopt;
        cp = cp * 16 + static_cast<std::uint32_t>(d);
    }
    // A lone surrogate would make the text invalid UTF-8: such an escape stays as written.
    if (cp >= 0xD800 && cp <= 0xDFFF) return std::nullopt;
    return cp;
}

}  // namespace

// Decoded output is not scanned again: "_x005F_x000D_" gives an underscore, then "x000D_" as
// written, so the result is the literal "_x000D_".
void unescape_into(std::string_view text, std::string& out) {
    std::size_t i = text.find("_x");
    if (i == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.append(text.substr(0, i));
    while (i < text.size()) {
        if (text[i] == '_') {
            if (const auto cp = escape_at(text, i)) {
                utf8kit::append(out, *cp);
                i += 7;
                continue;
            }
        }
        // After a failed match one character is copied and the search goes on at the next, so
        // "_x_x0041_" gives "_xA".
        out += text[i++];
    }
}

void StringItem::feed(const xml::Event& ev) {
    switch (ev.type) {
        case xml::Event::Start: {
            const std::string_view n = local(ev.name);
            if (n == "t") ++depth_t_;
            if (n == "rPh") ++depth_phonetic_;
            break;
        }
        case xml::Event::End: {
            const std::string_view n = local(ev.name);
            if (n == "t" && depth_t_ > 0) --depth_t_;
            if (n == "rPh" && depth_phonetic_ > 0) --depth_phonetic_;
            break;
        }
        case xml::Event::Text:
        case xml::Event::Cdata:
            // Phonetic runs carry "t" elements too, so both depths are needed to keep the reading
            // aid out of the text.
            if (depth_t_ > 0 && depth_phonetic_ == 0) raw_.append(ev.text);
            break;
        default:
            break;
    }
}

std::string StringItem::take() {
    std::string out;
    // Decoding waits for the whole item, so an escape split between two events is still
    // recognised.
    unescape_into(raw_, out);
    raw_.clear();
    depth_t_ = 0;
    depth_phonetic_ = 0;
    return out;
}

std::optional<std::vector<std::string>> shared_strings(xml::Reader& reader) {
    std::vector<std::string> out;
    StringItem item;
    std::size_t item_depth = 0;  // the depth inside an "si", 0 outside
    for (;;) {
        const auto ev = reader.next();
        if (!ev) return std::nullopt;
        if (ev->type == xml::Event::Eof) break;
        if (item_depth == 0) {
            if (local(ev->name) != "si") continue;
            // Cells refer to shared strings by position, so an empty item must take its place too,
            // or later indexes would shift.
            if (ev->type == xml::Event::Empty) out.emplace_back();
            if (ev->type == xml::Event::Start) item_depth = 1;
            continue;
        }
        if (ev->type == xml::Event::Start) ++item_depth;
        if (ev->type == xml::Event::End && --item_depth == 0) {
            out.push_back(item.take());
            // One bad string fails the whole table.
            if (!pack::is_utf8(out.back())) return std::nullopt;
            continue;
        }
        item.feed(*ev);
    }
    return out;
}

}  // namespace ostrel_content::sheets
