// Fuzz entry point for the JSON and XML pretty forms. Properties: the form ends with a LF (or is the text
// itself when it would grow too large), formatting its own form changes nothing (JSON: where the text lexes
// as a sequence of values with separators, which is what running together values cannot break), and the
// highlight tokens of both forms keep their invariants. A string, comment or tag left open takes the
// form's line end into itself, so those texts are only checked for the rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_content/code/token.hpp"
#include "ostrel_content/json/format.hpp"
#include "ostrel_content/json/lex.hpp"
#include "ostrel_content/xml/format.hpp"
#include "support.hpp"

namespace {

using ostrel_content::json::Tok;

bool is_value(Tok t) {
    return t == Tok::Str || t == Tok::Num || t == Tok::Lit || t == Tok::Other;
}

// Whether the form can be read back to the same tokens: no two values (or a value and an opening bracket)
// stand side by side inside brackets, where the form writes them without anything between them, and no
// string is left open (its end would move).
bool reads_back(std::string_view text) {
    const auto toks = ostrel_content::json::lex(text);
    std::size_t depth = 0;
    for (std::size_t k = 0; k < toks.size(); ++k) {
        const auto& t = toks[k];
        if (t.tok == Tok::Str && (t.end - t.start < 2 || text[t.end - 1] != '"')) return false;
        if (t.tok == Tok::Str && text[t.end - 2] == '\\') return false;
        const std::string_view body = text.substr(t.start, t.end - t.start);
        if (t.tok == Tok::Comment && body.starts_with("/*") && (body.size() < 4 || !body.ends_with("*/")))
            return false;
        if (t.tok == Tok::Open) ++depth;
        if (t.tok == Tok::Close && depth > 0) --depth;
        if (k > 0 && depth > 0 && (is_value(t.tok) || t.tok == Tok::Open) &&
            (is_value(toks[k - 1].tok) || toks[k - 1].tok == Tok::Close))
            return false;
        if (k > 0 && t.tok == Tok::Comment && toks[k - 1].tok != Tok::Comma && toks[k - 1].tok != Tok::Open)
            return false;
    }
    return true;
}

// Whether no node of an XML text runs unterminated to the end of the text (it would take the form's
// final LF into itself): then a tag put after the text stays a node of its own.
bool closed(std::string_view text) {
    const std::string probe = std::string(text) + "<z/>";
    const auto nodes = ostrel_content::xml::nodes(probe);
    return !nodes.empty() && nodes.back().start == text.size() && nodes.back().end == probe.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string json = ostrel_content::json::format(text);
    require(json == text || json.ends_with('\n'), "a JSON form ends with a LF");
    if (json != text && reads_back(text)) {
        require(ostrel_content::json::format(json) == json, "the JSON form of its form is itself");
    }
    fuzz_support::check_spans(json, ostrel_content::code::spans(1, json));

    const std::string xml = ostrel_content::xml::format(text);
    require(xml == text || xml.ends_with('\n'), "an XML form ends with a LF");
    if (xml != text && closed(text)) {
        require(ostrel_content::xml::format(xml) == xml, "the XML form of its form is itself");
    }
    fuzz_support::check_spans(xml, ostrel_content::code::spans(2, xml));
    return 0;
}
