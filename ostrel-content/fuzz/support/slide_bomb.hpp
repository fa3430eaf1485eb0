// A presentation bomb: a small file of ordinary slides whose every slide part inflates to just under the
// per-part cap (16 MiB) of bullet text, each part deflated on its own as a real package stores it. The fuzz
// seed convert/slides_bomb is this file (20 slides, about 400 KB) behind the byte that picks a .pptx name;
// the tests and the bench make it with the same function.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip_writer.hpp"

namespace fuzz_support {

namespace slide_bomb_detail {

struct Entry {
    std::string name;
    std::vector<std::uint8_t> data;  // deflated
    std::uint32_t crc;
    std::uint32_t size;  // inflated
};

inline Entry small(std::string name, const std::string& text) {
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    return Entry{std::move(name), deflated(text, Z_FINISH), static_cast<std::uint32_t>(crc),
                 static_cast<std::uint32_t>(text.size())};
}

inline std::vector<std::uint8_t> archive(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> out;
    std::vector<ZipName> names;
    for (const Entry& e : entries) {
        const auto offset = put_local(out, e.name, 8, e.crc, e.data, e.size);
        names.push_back({e.name, 8, e.crc, static_cast<std::uint32_t>(e.data.size()), e.size, offset});
    }
    put_directory(out, names);
    return out;
}

}  // namespace slide_bomb_detail

// The presentation: `slides` slides, each a title and a body of bullet paragraphs of 16,000 letters, its part
// inflating to `slide_mib` (at least 1) MiB less 64 KiB. Each slide part is its own entry (a copy of one
// deflated stream), so the package is about a thousandth of what it inflates to.
inline std::vector<std::uint8_t> slide_bomb(int slides = 20, std::size_t slide_mib = 16) {
    using namespace slide_bomb_detail;
    const std::string ns =
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
    const std::string rel_ns = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";

    // The slide: head, the middle (whole paragraphs, 1 MiB) repeated, a shorter last middle, tail; each
    // piece deflated once, its copies following one another in the stream.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld " + ns +
        "><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type=\"title\"/></p:nvPr>"
        "</p:nvSpPr><p:txBody><a:p><a:r><a:t>Quarterly review</a:t></a:r></a:p></p:txBody>"
        "</p:sp><p:sp><p:nvSpPr><p:nvPr><p:ph idx=\"1\"/></p:nvPr></p:nvSpPr><p:txBody>";
    const std::string tail = "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
    const std::string paragraph = "<a:p><a:r><a:t>" + std::string(16000, 'x') + "</a:t></a:r></a:p>";
    const auto paragraphs = [&](std::size_t bytes) {
        std::string out;
        while (out.size() + paragraph.size() <= bytes) out += paragraph;
        out.append(bytes - out.size(), ' ');  // white space between paragraphs
        return out;
    };
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::string middle = paragraphs(kMiB);
    const std::string last = paragraphs(kMiB - (std::size_t{64} << 10) - head.size() - tail.size());
    const std::size_t repeats = slide_mib - 1;

    const auto crc_of = [](const std::string& s) {
        return crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    };
    std::vector<std::uint8_t> data = deflated(head, Z_FULL_FLUSH);
    uLong crc = crc_of(head);
    const auto middle_data = deflated(middle, Z_FULL_FLUSH);
    const uLong middle_crc = crc_of(middle);
    for (std::size_t k = 0; k < repeats; ++k) {
        data.insert(data.end(), middle_data.begin(), middle_data.end());
        crc = crc32_combine(crc, middle_crc, static_cast<z_off_t>(middle.size()));
    }
    const auto last_data = deflated(last, Z_FULL_FLUSH);
    data.insert(data.end(), last_data.begin(), last_data.end());
    crc = crc32_combine(crc, crc_of(last), static_cast<z_off_t>(last.size()));
    const auto tail_data = deflated(tail, Z_FINISH);
    data.insert(data.end(), tail_data.begin(), tail_data.end());
    crc = crc32_combine(crc, crc_of(tail), static_cast<z_off_t>(tail.size()));
    const auto size =
        static_cast<std::uint32_t>(head.size() + repeats * middle.size() + last.size() + tail.size());

    std::vector<Entry> entries;
    std::string presentation =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<p:presentation " +
        ns + "><p:sldIdLst>";
    std::string rels = "<Relationships " + rel_ns + ">";
    for (int n = 1; n <= slides; ++n) {
        const std::string s = std::to_string(n);
        presentation += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rId" + s + "\"/>";
        rels +=
            "<Relationship Id=\"rId" + s + "\" Type=\"" + type + "\" Target=\"slides/slide" + s + ".xml\"/>";
        entries.push_back(
            Entry{"ppt/slides/slide" + s + ".xml", data, static_cast<std::uint32_t>(crc), size});
    }
    entries.push_back(small("ppt/presentation.xml", presentation + "</p:sldIdLst></p:presentation>"));
    entries.push_back(small("ppt/_rels/presentation.xml.rels", rels + "</Relationships>"));
    return archive(entries);
}

}  // namespace fuzz_support
