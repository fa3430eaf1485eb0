// Fuzz entry point for the PDF export: the input, split at NUL bytes into note texts, is written as one
// document, which must be sound to the byte: "startxref" names the cross-reference table, every entry
// points at its "N 0 obj", and every stream is exactly as long as its /Length. The first line of the input
// is also wrapped alone at a few indents: every segment must be no wider than the count allows.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/export/pdf.hpp"
#include "ostrel_core/export/wrap.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace {

namespace ex = ostrel_core::export_;

void check(bool ok) {
    if (!ok) std::abort();
}

std::size_t number_at(std::string_view s, std::size_t& pos) {
    std::size_t v = 0;
    const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), v);
    check(r.ec == std::errc{});
    pos = static_cast<std::size_t>(r.ptr - s.data());
    return v;
}

void check_file(std::string_view pdf) {
    const std::size_t sx = pdf.rfind("startxref\n");
    check(sx != std::string_view::npos);
    std::size_t pos = sx + 10;
    const std::size_t xref = number_at(pdf, pos);
    check(pdf.substr(pos) == "\n%%EOF\n" && xref < sx && pdf.substr(xref, 7) == "xref\n0 ");
    pos = xref + 7;
    const std::size_t size = number_at(pdf, pos);
    pos += 21;
    for (std::size_t i = 1; i < size; ++i, pos += 20) {
        std::size_t at = 0;
        const std::size_t offset = number_at(pdf.substr(pos, 10), at);
        const std::string head = std::to_string(i) + " 0 obj\n";
        check(pdf.substr(offset, head.size()) == head);
        if (i >= 6 && i % 2 == 0) {
            std::size_t p = offset + head.size() + 11;
            const std::size_t len = number_at(pdf, p);
            p += 11;
            check(pdf.substr(p + len, 17) == "endstream\nendobj\n");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> notes;
    for (std::size_t start = 0, k = 0;; ++k) {
        const std::size_t nul = in.find('\0', start);
        notes.emplace_back("note " + std::to_string(k), std::string(in.substr(start, nul - start)));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    check_file(ex::pdf_of(notes));

    const std::string first(in.substr(0, in.find('\n')));
    for (const float indent : {0.0F, 16.0F, 400.0F}) {
        const ex::Line line{first, 11, indent, ex::Face::Regular, 2};
        const auto segments = ex::wrap(line);
        check(!segments.empty());
        for (const std::string& s : segments) check(ostrel_core::text::char_count(s) <= ex::wrap_chars(line));
    }
    return 0;
}
