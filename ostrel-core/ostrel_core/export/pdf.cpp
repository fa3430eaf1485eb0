#include "ostrel_core/export/pdf.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

void append_number(std::string& out, std::size_t v) {
    std::array<char, 24> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), r.ptr);
}

// Exactly one decimal ("56.0"), rounded from the value's exact binary form as printf rounds it.
void append_coordinate(std::string& out, float v) {
    // Ten times a float is exact in double precision, so rounding it to a whole number (ties to even) is
    // the correctly rounded one-decimal form; page coordinates take this path.
    const double tenfold = static_cast<double>(v) * 10.0;
    if (tenfold >= 0 && tenfold < 1e15) {
        const auto r = static_cast<std::uint64_t>(std::nearbyint(tenfold));
        append_number(out, r / 10);
        out += '.';
        out += static_cast<char>('0' + r % 10);
        return;
    }
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, 1);
    out.append(buf.data(), r.ptr);
}

// The file, written in one buffer as the pages are filled. The page tree (object 2) names every page, so
// it is known only at the end: the objects from 3 on are written first and the head of the file is put
// in front of them then, which moves the bytes within the buffer instead of copying them into a new one
// (on a large export, fresh memory costs more than the move).
class Writer {
  public:
    explicit Writer(std::size_t expected) {
        out_.reserve(expected);
        for (const Face face : {Face::Regular, Face::Bold, Face::Mono}) {
            open();
            out_ += "<< /Type /Font /Subtype /Type1 /BaseFont /";
            out_ += base_font(face);
            out_ += " /Encoding /WinAnsiEncoding >>";
            close();
        }
    }

    // The content stream of the page being filled.
    std::string& page() { return page_; }

    // Writes the filled page's content stream and page objects; the next page starts empty.
    void end_page() {
        const std::size_t stream = first_ + offsets_.size();
        open();
        out_ += "<< /Length ";
        append_number(out_, page_.size());
        out_ += " >>\nstream\n";
        out_ += page_;
        out_ += "endstream";
        close();
        open();
        out_ +=
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R /F2 4 0 R "
            "/F3 5 0 R >> >> /Contents ";
        append_number(out_, stream);
        out_ += " 0 R >>";
        close();
        page_.clear();
        ++pages_;
    }

    std::string finish() && {
        std::string head(kHeader);
        const std::size_t catalog = head.size();
        head += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        const std::size_t tree = head.size();
        head += "2 0 obj\n<< /Type /Pages /Kids [";
        for (std::size_t i = 0; i < pages_; ++i) {
            if (i > 0) head += ' ';
            append_number(head, 7 + 2 * i);
            head += " 0 R";
        }
        head += "] /Count ";
        append_number(head, pages_);
        head += " >>\nendobj\n";
        out_.insert(0, head);

        const std::size_t xref = out_.size();
        out_ += "xref\n0 ";
        append_number(out_, offsets_.size() + 3);
        out_ += "\n0000000000 65535 f \n";
        entry(catalog);
        entry(tree);
        for (const std::size_t at : offsets_) entry(at + head.size());
        out_ += "trailer\n<< /Size ";
        append_number(out_, offsets_.size() + 3);
        out_ += " /Root 1 0 R >>\nstartxref\n";
        append_number(out_, xref);
        out_ += "\n%%EOF\n";
        return std::move(out_);
    }

  private:
    void open() {
        offsets_.push_back(out_.size());
        append_number(out_, first_ + offsets_.size() - 1);
        out_ += " 0 obj\n";
    }
    void close() { out_ += "\nendobj\n"; }

    // One cross-reference entry of 20 bytes: the offset in ten digits, generation 0, in use.
    void entry(std::size_t at) {
        std::array<char, 24> digits{};
        const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), at);
        const auto len = static_cast<std::size_t>(r.ptr - digits.data());
        if (len < 10) out_.append(10 - len, '0');
        out_.append(digits.data(), r.ptr);
        out_ += " 00000 n \n";
    }

    static constexpr std::size_t first_ = 3;  // the number of the first object written here
    std::string out_;
    std::string page_;
    std::vector<std::size_t> offsets_;  // of objects 3 on, before the head is put in front
    std::size_t pages_ = 0;
};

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
    // The file is about twice the size of the Markdown.
    std::size_t markdown = 0;
    for (const auto& [name, text] : notes) markdown += name.size() + text.size();
    pdf_file::Writer w(2 * markdown + 8192);
    float y = kTop;
    float sized = -1;  // the last size written, and its digits
    std::string size_digits;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const std::vector<Line> lines = layout(notes[k].first, notes[k].second);
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const Line& line = lines[j];
            if (k >= 1 && j == 0) {
                w.end_page();
                y = kTop;
            }
            y = y - line.gap;
            const float h = line.size * 1.4F;
            // "BT /F1 11 Tf 56.0 ": the same for every segment of the line.
            std::string lead = "BT /";
            lead += resource_name(line.face);
            lead += ' ';
            if (line.size != sized) {
                sized = line.size;
                size_digits.clear();
                pdf_file::append_size(size_digits, sized);
            }
            lead += size_digits;
            lead += " Tf ";
            pdf_file::append_coordinate(lead, kMargin + line.indent);
            lead += ' ';
            for (const std::string& segment : wrap(line)) {
                if (y - h < kMargin) {
                    w.end_page();
                    y = kTop;
                }
                y = y - h;
                std::string& content = w.page();
                content += lead;
                pdf_file::append_coordinate(content, y);
                content += " Td ";
                append_pdf_string(content, segment);
                content += " Tj ET\n";
            }
        }
    }
    w.end_page();
    return std::move(w).finish();
}

}  // namespace ostrel_core::export_
