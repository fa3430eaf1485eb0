// Fuzz entry point for drawing: the input is read as a list of drawing operations (text with any
// bytes, fills, resets, lines, paragraphs, blocks) at positions that may lie outside the buffer; the
// buffer must stay well-formed, and its frame output must hold no stray control bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "termkit/block.hpp"
#include "termkit/buffer.hpp"
#include "termkit/frame_writer.hpp"
#include "termkit/paragraph.hpp"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string text() {
        const std::size_t n = byte() % 24;
        std::string out;
        for (std::size_t i = 0; i < n && pos < size; ++i) out.push_back(static_cast<char>(byte()));
        return out;
    }
    termkit::Style style() {
        termkit::Style s;
        const std::uint8_t b = byte();
        if (b & 1) s.fg = termkit::Color::indexed(byte());
        if (b & 2) s.bg = termkit::Color::rgb(byte(), byte(), byte());
        s.add = termkit::Modifier(static_cast<std::uint16_t>(byte() & 0x1FF));
        return s;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace termkit;
    Reader r{data, size};
    const Rect screen{0, 0, static_cast<std::uint16_t>(r.byte() % 40),
                      static_cast<std::uint16_t>(r.byte() % 12)};
    Buffer before(screen);
    Buffer buf(screen);
    while (r.pos < r.size) {
        const std::uint8_t op = r.byte();
        const auto x = static_cast<std::uint16_t>(r.byte() % 48),
                   y = static_cast<std::uint16_t>(r.byte() % 16);
        const Rect area{x, y, static_cast<std::uint16_t>(r.byte() % 48),
                        static_cast<std::uint16_t>(r.byte() % 16)};
        switch (op % 7) {
            case 0:
                buf.put(x, y, r.text(), r.style(), r.byte());
                break;
            case 1:
                buf.fill(area, r.style());
                break;
            case 2:
                buf.reset(area);
                break;
            case 3:
                buf.render_line(
                    area, Line({Span(r.text(), r.style()), Span(r.text())}, r.style(), Alignment(op % 3)));
                break;
            case 4: {
                Paragraph p{Text::raw(r.text()), r.style(), std::nullopt, r.byte()};
                if (op & 8) p.wrap = Wrap{static_cast<bool>(op & 16)};
                p.render(area, buf);
                break;
            }
            case 5: {
                Block b;
                b.borders = op >> 4;
                b.title = Line(r.text());
                b.hint = Line(r.text());
                b.render(area, buf);
                break;
            }
            default:
                buf.set_style(area, r.style());
                break;
        }
        if (!buf.check_invariant()) std::abort();
    }
    FrameWriter writer;
    std::string out;
    writer.write(before, buf, std::nullopt, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        // ESC begins our own sequences, CR LF moves to the next row; nothing else below 0x20 or DEL.
        if ((b < 0x20 && b != 0x1B && b != '\r' && b != '\n') || b == 0x7F) std::abort();
    }
    return 0;
}
