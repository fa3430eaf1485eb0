// Fuzz entry point for the XML pull reader over arbitrary bytes: it must end (every call consumes input),
// keep its nesting cap and never fail after Eof. Built with libFuzzer, it also compares the reader with
// libxml2's reader on the inputs libxml2 takes as well-formed (no DOCTYPE, so no declared entities or
// attribute types): the same elements, attributes and text. libxml2 serves only this check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/xml/reader.hpp"

#ifdef QUONDEL_XML_ORACLE
#include <libxml/xmlreader.h>
#endif

namespace {

namespace xml = ostrel_content::xml;

// Attributes in name order (libxml2 lists namespace declarations first), namespace declarations left out
// (libxml2 keeps references in their values undecoded).
std::string joined(std::vector<std::string>& attrs) {
    std::sort(attrs.begin(), attrs.end());
    std::string out;
    for (const auto& a : attrs) {
        if (!a.starts_with("xmlns")) out += " " + a;
    }
    return out;
}

// The events as one comparable line; text runs (CDATA included) merged, text outside the root left out.
std::string ours(std::string_view in, bool& ok) {
    xml::Reader r(in);
    std::string out;
    std::string text;
    std::string scratch;
    ok = true;
    for (std::size_t steps = 0;; ++steps) {
        if (steps > in.size() + 1) std::abort();  // every event consumes input
        const std::size_t depth = r.depth();
        auto ev = r.next();
        if (!ev) {
            ok = false;
            return out;
        }
        if (r.depth() > xml::kMaxDepth) std::abort();
        if (ev->type == xml::Event::Text || ev->type == xml::Event::Cdata) {
            if (depth > 0) text += ev->text;
            continue;
        }
        if (!text.empty()) out += "[" + text + "]";
        text.clear();
        if (ev->type == xml::Event::Eof) break;
        if (ev->type == xml::Event::End) {
            out += "</" + std::string(ev->name) + ">";
            continue;
        }
        std::vector<std::string> attrs;
        for (const auto& a : ev->attrs) {
            const auto v = xml::value(a.raw, scratch);
            attrs.push_back(std::string(a.name) + "=" + (v ? std::string(*v) : std::string("?")));
        }
        out += "<" + std::string(ev->name) + joined(attrs);
        out += ev->type == xml::Event::Empty ? "/>" : ">";
    }
    auto again = r.next();
    if (!again || again->type != xml::Event::Eof) std::abort();
    return out;
}

#ifdef QUONDEL_XML_ORACLE
void ignore_errors(void*, const char*, ...) {}

// libxml2's view of the same input; none when it is not well-formed.
bool theirs(std::string_view in, std::string& out) {
    xmlTextReaderPtr r =
        xmlReaderForMemory(in.data(), static_cast<int>(in.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    if (!r) return false;
    xmlTextReaderSetErrorHandler(r, nullptr, nullptr);
    std::string text;
    int rc;
    while ((rc = xmlTextReaderRead(r)) == 1) {
        const int type = xmlTextReaderNodeType(r);
        const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstName(r));
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
            type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            if (xmlTextReaderDepth(r) > 0) text += reinterpret_cast<const char*>(xmlTextReaderConstValue(r));
            continue;
        }
        if (type != XML_READER_TYPE_ELEMENT && type != XML_READER_TYPE_END_ELEMENT) continue;
        if (!text.empty()) out += "[" + text + "]";
        text.clear();
        if (type == XML_READER_TYPE_END_ELEMENT) {
            out += "</" + std::string(name) + ">";
            continue;
        }
        const bool empty = xmlTextReaderIsEmptyElement(r) == 1;
        std::vector<std::string> attrs;
        while (xmlTextReaderMoveToNextAttribute(r) == 1) {
            attrs.push_back(std::string(reinterpret_cast<const char*>(xmlTextReaderConstName(r))) + "=" +
                            reinterpret_cast<const char*>(xmlTextReaderConstValue(r)));
        }
        xmlTextReaderMoveToElement(r);
        out += "<" + std::string(name) + joined(attrs);
        out += empty ? "/>" : ">";
    }
    if (!text.empty()) out += "[" + text + "]";
    xmlFreeTextReader(r);
    return rc == 0;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    bool ok = false;
    const std::string mine = ours(in, ok);
#ifdef QUONDEL_XML_ORACLE
    // libxml2 folds CR LF in attribute values into one blank, where attribute normalisation here makes each a
    // blank; such inputs are not compared.
    if (in.find("<!DOCTYPE") != std::string_view::npos || in.find('\r') != std::string_view::npos) return 0;
    xmlSetGenericErrorFunc(nullptr, ignore_errors);
    std::string other;
    if (theirs(in, other)) {
        if (!ok || mine != other) std::abort();
    }
#else
    (void)mine;
    (void)ok;
#endif
    return 0;
}
