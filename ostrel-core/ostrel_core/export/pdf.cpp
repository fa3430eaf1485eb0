#include "ostrel_core/export/pdf.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <utility>
#include <vector>

#include "ostrel_core/export/layout.hpp"
#include "ostrel_core/export/winansi.hpp"
#include "ostrel_core/export/wrap.hpp"

namespace ostrel_core::export_ {

namespace pdf_file {

constexpr std::string_view kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// The shortest digits that read back as the same single-precision value ("11", "9.5").
void append_size(std::string& out, float v) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), r.ptr);
}

// Exactly one decimal ("56.0").
void append_coordinate(std::string& out, float v) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 1);
    out.append(buf.data(), r.ptr);
}

void append_number(std::string& out, std::size_t v) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), r.ptr);
}

// The objects of the file, each recorded at the offset where it begins.
class Writer {
  public:
    Writer() { out_ = kHeader; }

    // Starts the next object; its body follows, then `close`.
    void open() {
        offsets_.push_back(out_.size());
        append_number(out_, offsets_.size());
        out_ += " 0 obj\n";
    }
    void close() { out_ += "\nendobj\n"; }
    std::string& body() { return out_; }

    std::string finish() && {
        const std::size_t xref = out_.size();
        out_ += "xref\n0 ";
        append_number(out_, offsets_.size() + 1);
        out_ += "\n0000000000 65535 f \n";
        for (const std::size_t at : offsets_) {
            std::array<char, 24> digits{};
            const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), at);
            const auto len = static_cast<std::size_t>(r.ptr - digits.data());
            if (len < 10) out_.append(10 - len, '0');
            out_.append(digits.data(), r.ptr);
            out_ += " 00000 n \n";
        }
        out_ += "trailer\n<< /Size ";
        append_number(out_, offsets_.size() + 1);
        out_ += " /Root 1 0 R >>\nstartxref\n";
        append_number(out_, xref);
        out_ += "\n%%EOF\n";
        return std::move(out_);
    }

  private:
    std::string out_;
    std::vector<std::size_t> offsets_;
};

std::string document(const std::vector<std::string>& pages) {
    Writer w;
    w.open();
    w.body() += "<< /Type /Catalog /Pages 2 0 R >>";
    w.close();
    w.open();
    w.body() += "<< /Type /Pages /Kids [";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) w.body() += ' ';
        append_number(w.body(), 7 + 2 * i);
        w.body() += " 0 R";
    }
    w.body() += "] /Count ";
    append_number(w.body(), pages.size());
    w.body() += " >>";
    w.close();
    for (const Face face : {Face::Regular, Face::Bold, Face::Mono}) {
        w.open();
        w.body() += "<< /Type /Font /Subtype /Type1 /BaseFont /";
        w.body() += base_font(face);
        w.body() += " /Encoding /WinAnsiEncoding >>";
        w.close();
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        w.open();
        w.body() += "<< /Length ";
        append_number(w.body(), pages[i].size());
        w.body() += " >>\nstream\n";
        w.body() += pages[i];
        w.body() += "endstream";
        w.close();
        w.open();
        w.body() +=
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R "
            "/F2 4 0 R /F3 5 0 R >> >> /Contents ";
        append_number(w.body(), 6 + 2 * i);
        w.body() += " 0 R >>";
        w.close();
    }
    return std::move(w).finish();
}

}  // namespace pdf_file

std::string_view resource_name(Face face) {
    switch (face) {
        case Face::Bold:
            return "F2";
        case Face::Mono:
            return "F3";
        case Face::Regular:
            break;
    }
    return "F1";
}

std::string_view base_font(Face face) {
    switch (face) {
        case Face::Bold:
            return "Helvetica-Bold";
        case Face::Mono:
            return "Courier";
        case Face::Regular:
            break;
    }
    return "Helvetica";
}

std::string pdf_of(std::span<const std::pair<std::string, std::string>> notes) {
    std::vector<std::string> pages(1);
    float y = kTop;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const std::vector<Line> lines = layout(notes[k].first, notes[k].second);
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const Line& line = lines[j];
            if (k >= 1 && j == 0) {
                pages.emplace_back();
                y = kTop;
            }
            y = y - line.gap;
            const float h = line.size * 1.4F;
            for (const std::string& segment : wrap(line)) {
                if (y - h < kMargin) {
                    pages.emplace_back();
                    y = kTop;
                }
                y = y - h;
                std::string& content = pages.back();
                content += "BT /";
                content += resource_name(line.face);
                content += ' ';
                pdf_file::append_size(content, line.size);
                content += " Tf ";
                pdf_file::append_coordinate(content, kMargin + line.indent);
                content += ' ';
                pdf_file::append_coordinate(content, y);
                content += " Td ";
                append_pdf_string(content, segment);
                content += " Tj ET\n";
            }
        }
    }
    return pdf_file::document(pages);
}

}  // namespace ostrel_core::export_
