/*
 * Checks the bytes FrameWriter sends to turn one buffer into the next. Random frames are replayed
 * through a VtermScreen, which must end up showing the buffer; the other tests fix the exact
 * output for small changes, an area without columns, long clusters and style changes. write()
 * takes the buffer already on the screen first and the wanted one second, so successive frames
 * have to be passed on in order. One writer serves a whole run, because it remembers things
 * between calls, such as a cursor already hidden.
 */
#include "termkit/frame_writer.hpp"

#include <gtest/gtest.h>

#include <random>

#include "vterm_screen.hpp"

namespace termkit {
namespace {

using testing::VtermScreen;

// Frames of mixed text and styles: ASCII, wide CJK, combining accents, overlapping writes. libvterm 0.1.4
// keeps no dim, hidden or rapid blink, so those are checked byte by byte in SgrChanges instead.
void random_frame(Buffer& buf, std::mt19937& rng) {
    // Strokes go on top of what the buffer already holds, so wide pairs from earlier frames get
    // cut and mended too.
    static const char* const pieces[] = {
        "a", "bc", "Hello", " ", "\xe4\xb8\xad", "\xe6\x96\x87\xe5\xad\x97", "e\xcc\x81", "x\ty", "\xc3\xb1"};
    static const Color colors[] = {
        Color::reset(),     Color::red,          Color::light_blue,       Color::white,
        Color::indexed(17), Color::indexed(250), Color::rgb(10, 200, 30), Color::rgb(255, 255, 0)};
    // Gives 0 to n - 1. n must not be 0, so the buffer needs at least one column and one row.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const Rect area = buf.area();
    const int writes = static_cast<int>(pick(40));
    for (int i = 0; i < writes; ++i) {
        Style style;
        // Half of the strokes name no foreground and let the colour below show through.
        if (pick(2)) style.fg = colors[pick(8)];
        if (pick(2)) style.bg = colors[pick(8)];
        if (pick(3) == 0) style.underline_color = colors[pick(8)];
        style.add = Modifier(static_cast<std::uint16_t>(
            rng() & 0x1FF & ~(Modifier::Dim | Modifier::Hidden | Modifier::RapidBlink)));
        // Bits being added are taken out of the removed set, so that no modifier is asked for both
        // ways in one style.
        style.sub = Modifier(static_cast<std::uint16_t>(rng() & 0x1FF)) & ~style.add;
        const auto x = static_cast<std::uint16_t>(pick(area.width));
        const auto y = static_cast<std::uint16_t>(pick(area.height));
        switch (pick(4)) {
            case 0:
                // Widths run from 0 to 9 and heights from 0 to 2, so empty rectangles and ones
                // that stick out past the edge both occur.
                buf.fill(
                    Rect{x, y, static_cast<std::uint16_t>(pick(10)), static_cast<std::uint16_t>(pick(3))},
                    style);
                break;
            case 1:
                buf.reset(Rect{x, y, static_cast<std::uint16_t>(pick(10)), 1});
                break;
            // Takes two of the four picks, so about half of the strokes are text, of one to six
            // pieces.
            default: {
                std::string text;
                for (std::size_t n = pick(6) + 1; n > 0; --n) text += pieces[pick(9)];
                buf.put(x, y, text, style);
            }
        }
    }
}

TEST(FrameWriter, ReplayedFramesShowTheBuffer) {
    // In the smallest size no wide character fits, and every write is at an edge.
    for (const Size size : {Size{30, 8}, Size{7, 3}, Size{1, 1}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::mt19937 rng(42);
        const Rect area{0, 0, size.width, size.height};
        VtermScreen screen(size.height, size.width);
        FrameWriter writer;
        Buffer shown(area);
        Buffer next(area);
        // The first output begins by clearing the screen, so that the terminal agrees with the
        // blank buffer it is compared with.
        std::string out(FrameWriter::clear_screen);
        for (int frame = 0; frame < 60; ++frame) {
            SCOPED_TRACE(frame);
            random_frame(next, rng);
            ASSERT_TRUE(next.check_invariant());
            std::optional<Position> cursor;
            // Every third frame shows the cursor and the two after it hide it, which tests both
            // changes; the remainder keeps the column on the screen.
            if (frame % 3 == 0) cursor = Position{static_cast<std::uint16_t>(frame % size.width), 0};
            writer.write(shown, next, cursor, out);
            screen.feed(out);
            out.clear();
            ASSERT_EQ(screen.mismatch(next), "");
            EXPECT_EQ(screen.cursor_visible(), cursor.has_value());
            if (cursor) {
                EXPECT_EQ(screen.cursor(), *cursor);
            }
            // The next write is relative to this frame. With an older buffer here the writer would
            // skip cells that the screen still shows differently.
            shown = next;
            if (frame % 10 == 9) next.reset();  // a new frame drawn from scratch, as the terminal does
        }
    }
}

TEST(FrameWriter, WritesOnlyWhatChanged) {
    const Rect area{0, 0, 20, 5};
    FrameWriter writer;
    Buffer a(area);
    a.put(0, 0, "hello world", Style{}.with_fg(Color::rgb(1, 2, 3)).added(Modifier::Bold));
    std::string out;
    // Brings the writer to the state in which a is on the screen; the output itself is not of
    // interest and is thrown away.
    writer.write(Buffer(area), a, std::nullopt, out);
    out.clear();
    writer.write(a, a, std::nullopt, out);
    EXPECT_EQ(out, "");  // nothing changed, the cursor is already hidden
    Buffer b = a;
    b.put(6, 0, "W", Style{}.with_fg(Color::rgb(1, 2, 3)).added(Modifier::Bold));
    writer.write(a, b, std::nullopt, out);
    // Columns count from 1 in the sequence, so column 6 is written as 7. The style is reset at the
    // end, so the next frame can start from the default one.
    EXPECT_EQ(out, "\x1b[7G\x1b[1;38;2;1;2;3mW\x1b[0m");
    out.clear();
    Buffer c = b;
    c.put(19, 4, "z", {});
    writer.write(b, c, Position{3, 2}, out);
    // Cell (19, 4) becomes row 5, column 20. The unstyled "z" needs no style sequence, and the
    // cursor is moved to its place before it is shown.
    EXPECT_EQ(out, "\x1b[5;20Hz\x1b[3;4H\x1b[?25h");
}

// An area without columns (a pane squeezed to nothing) has rows of no cells: nothing to write, and its
// rows compare without reading any cell.
TEST(FrameWriter, AnAreaWithoutColumnsWritesNothing) {
    const Rect area{0, 0, 0, 4};
    FrameWriter writer;
    std::string out;
    writer.write(Buffer(area), Buffer(area), std::nullopt, out);
    EXPECT_EQ(out, "\x1b[?25l");  // the cursor hidden, and no cell
}

// Rows are passed when their bytes agree and compared cell by cell when they do not: equal cells whose
// clusters live apart on the heap are not written again, a changed one is.
TEST(FrameWriter, EqualRowsAreNotWrittenWhateverTheirCellsHold) {
    // Clusters of 17 bytes: too long to be held inside a cell.
    const std::string accents = "e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86\xcc\x87\xcc\x88";
    const std::string other = "a\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86\xcc\x87\xcc\x88";
    struct Case {
        const char* name;
        std::string was;
        std::string now;
        std::string written;  // the text written, without the escape sequences around it
    } cases[] = {
        {"the same plain row", "abc", "abc", ""},
        {"the same long cluster, held twice", "x" + accents, "x" + accents, ""},
        {"a long cluster changed", "x" + accents, "x" + other, other},
        {"a plain cell changed after a long cluster", "x" + accents + "y", "x" + accents + "z", "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect area{0, 0, 8, 2};
        Buffer was(area), now(area);
        was.put(0, 1, c.was, {});
        // The two buffers build their cells separately, so a long cluster is held twice even where
        // the texts agree.
        now.put(0, 1, c.now, {});
        FrameWriter writer;
        std::string out;
        writer.write(Buffer(area), was, std::nullopt, out);
        out.clear();
        writer.write(was, now, std::nullopt, out);
        std::string text;
        // Strips the escape sequences to leave the text. At "\x1b[7G" the index skips the two
        // bytes of the introducer and stops on "G", which the outer loop then steps over.
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] != '\x1b') {
                text += out[i];
                continue;
            }
            // CSI: parameters up to the final byte.
            for (i += 2; i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e); ++i) {
            }
        }
        EXPECT_EQ(text, c.written);
    }
}

TEST(FrameWriter, SgrChanges) {
    const auto cell = [](Style s) {
        Cell c;
        c.set_style(s);
        return c;
    };
    // In the sixteen case the modifiers are 3 parameters, each rgb colour 5 and the underline
    // colour 3, as parts split by colons count too. The split case already has 16 with its reset,
    // five modifiers and two colours, so the underline colour gets a sequence of its own.
    struct Case {
        const char* name;
        Style from;
        Style to;
        std::string sgr;
    } cases[] = {
        {"same", Style{}, Style{}, ""},
        {"sixteen parameters in one sequence", Style{},
         Style{}
             .with_fg(Color::rgb(1, 2, 3))
             .with_bg(Color::rgb(4, 5, 6))
             .with_underline_color(Color::indexed(7))
             .added(Modifier::Bold | Modifier::Italic | Modifier::Underlined),
         "\x1b[1;3;4;38;2;1;2;3;48;2;4;5;6;58:5:7m"},
        {"split past sixteen", Style{}.added(Modifier::Dim),
         Style{}
             .with_fg(Color::rgb(1, 2, 3))
             .with_bg(Color::rgb(4, 5, 6))
             .with_underline_color(Color::rgb(7, 8, 9))
             .added(Modifier::Bold | Modifier::Italic | Modifier::Underlined | Modifier::Reversed |
                    Modifier::CrossedOut),
         "\x1b[0;1;3;4;7;9;38;2;1;2;3;48;2;4;5;6m\x1b[58:2::7:8:9m"},
        {"named fg", Style{}, Style{}.with_fg(Color::red), "\x1b[31m"},
        {"bright bg", Style{}, Style{}.with_bg(Color::light_cyan), "\x1b[106m"},
        {"indexed", Style{}, Style{}.with_fg(Color::indexed(200)), "\x1b[38;5;200m"},
        {"rgb bg", Style{}, Style{}.with_bg(Color::rgb(0, 128, 255)), "\x1b[48;2;0;128;255m"},
        {"underline colour", Style{}, Style{}.with_underline_color(Color::rgb(1, 2, 3)), "\x1b[58:2::1:2:3m"},
        {"underline index", Style{}, Style{}.with_underline_color(Color::indexed(9)), "\x1b[58:5:9m"},
        {"back to default fg", Style{}.with_fg(Color::rgb(1, 2, 3)), Style{}.with_fg(Color::reset()),
         "\x1b[0m"},
        {"bold off keeps dim", Style{}.added(Modifier::Bold | Modifier::Dim), Style{}.added(Modifier::Dim),
         "\x1b[0;2m"},
        {"bold off under colour",
         Style{}.with_fg(Color::red).with_bg(Color::blue).added(Modifier::Bold | Modifier::Italic),
         Style{}.with_fg(Color::red).with_bg(Color::blue).added(Modifier::Italic), "\x1b[22m"},
        {"blink swap", Style{}.with_fg(Color::red).added(Modifier::SlowBlink),
         Style{}.with_fg(Color::red).added(Modifier::RapidBlink), "\x1b[25;6m"},
        {"all on", Style{},
         Style{}.added(Modifier::Bold | Modifier::Dim | Modifier::Italic | Modifier::Underlined |
                       Modifier::SlowBlink | Modifier::RapidBlink | Modifier::Reversed | Modifier::Hidden |
                       Modifier::CrossedOut),
         "\x1b[1;2;3;4;5;6;7;8;9m"},
    };
    // Code 22 ends both bold and dim, and 25 both kinds of blinking, so a modifier that shares its
    // code must be set again. A full reset is chosen where it costs no more: "0;2" for keeping
    // dim, but "22" where a reset would mean repeating two colours and italic.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sgr_change(cell(c.from), cell(c.to)), c.sgr);
    }
}

}  // namespace
}  // namespace termkit
