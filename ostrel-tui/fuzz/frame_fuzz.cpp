// Fuzz entry point for whole frames: the input is read as a model of the application (tabs, file tree,
// side lists, messages, running scripts, an overlay, with texts of words, controls, direction marks, wide
// and combining clusters and ill-formed bytes) and a screen height; the frame is drawn at every width from
// 0 to 200. Every frame must stay inside its area, leave the buffer's cells whole clusters without control
// characters, and put the cursor, when it shows one, on the screen.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/draw/frame.hpp"
#include "termkit/buffer.hpp"

namespace frame_fuzz {

namespace v = ostrel_tui::views;

// A byte picks its token by remainder, so a token added anywhere but at the end, or even there,
// changes what saved inputs spell.
constexpr std::string_view tokens[] = {
    " ",        "  ",
    "a",        "word",
    "Wörter",   "日本",
    "e\u0301",  "\u0301",
    "👍🏽", "\t",
    "\x1B",     "\xC2\x85",
    "\xFF",     "\xE2",
    "/",        "//",
    "🇩🇪",       "\r\n",
    "\u200B",   "\u202E",
    "\u2066",   ".md",
    "\x7F",     "AB",
    ".",        "漢字漢字漢字漢字漢字漢字",
};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    // Past the end of the input each read gives 0, so every count drawn from here becomes 0 and
    // `model_of` comes to an end on any input, even an empty one.
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // Mostly small, now and then far past anything a list holds.
    std::size_t number() {
        const std::uint8_t b = byte();
        // Below 0xF0 the byte gives 0 to 15; from there on the next byte gives a power of two up
        // to 2^39. So 0x25 gives 5, and 0xF0 followed by 20 gives 1048576.
        return b < 0xF0 ? b % 16 : std::size_t{1} << (byte() % 40);
    }
    std::string text() {
        std::string out;
        // The check of `pos` ends the text with the input; without it the zeros read past the end
        // would pad the text with `tokens[0]`, a space.
        for (std::size_t n = byte() % 12; n > 0 && pos < size; --n) {
            const std::uint8_t b = byte();
            if (b < 0xE0) {
                out += tokens[b % std::size(tokens)];
            } else {
                // The byte that led here is dropped and the one after it goes in raw, so a text
                // can hold any byte, NUL included.
                out.push_back(static_cast<char>(byte()));
            }
        }
        return out;
    }
    // A braced list is evaluated from left to right, so the text, the number and the flag are read
    // from the input in that order.
    v::FieldView field() { return {text(), number(), (byte() & 1) != 0}; }
    std::vector<v::SideRow> side_rows() {
        std::vector<v::SideRow> rows;
        for (std::size_t n = byte() % 8; n > 0; --n)
            rows.push_back({text(), text(), (byte() & 1) != 0, byte()});
        return rows;
    }
};

// The order of the reads is the input's format: a read added or moved in the middle gives all
// later bytes another meaning.
v::Model model_of(Reader& in) {
    v::Model m;
    const std::uint8_t flags = in.byte();
    m.colours = flags & 1;
    m.left_shown = flags & 2;
    m.right_shown = flags & 4;
    m.vault_open = flags & 8;
    m.search_typing = flags & 16;
    // The remainder bounds the value before the cast, here to 0 to 2; a view or state with a
    // higher value is not drawn until its remainder is raised.
    m.focus = static_cast<v::Focus>(in.byte() % 3);
    m.left_view = static_cast<v::LeftView>(in.byte() % 3);
    m.right_view = static_cast<v::RightView>(in.byte() % 6);
    m.prefix = static_cast<v::Prefix>(in.byte() % 4);
    m.quit = static_cast<v::QuitState>(in.byte() % 3);
    m.msg = {in.text(), (in.byte() & 1) != 0};
    m.watch_problem = in.text();
    m.vault_name = in.text();
    // The cast keeps the low 16 bits, so 2^16 and above become 0. This height is read apart from
    // the height of the area drawn to, and the two may disagree.
    m.height = static_cast<std::uint16_t>(in.number());
    for (std::size_t n = in.byte() % 12; n > 0; --n) {
        // The countdown goes in as the last field, so the tabs of one model get different numbers,
        // none of them 0: three tabs get 3, 2 and 1.
        m.tabs.push_back({static_cast<v::TabKind>(in.byte() % 11), in.text(), std::nullopt, in.text(), n});
        if (in.byte() & 1) m.unsaved.insert(m.tabs.back().path);
        if (in.byte() & 1) m.bookmarked.insert(m.tabs.back().path);
        if (in.byte() & 1) m.running.push_back({m.tabs.back().path, (in.byte() & 1) != 0});
    }
    // Not reduced to the number of tabs: it may point past the last one, or at a tab when there
    // are none, and drawing has to cope. The same goes for the selections and scrolls below.
    m.current = in.number();
    m.history_pos = in.number();
    m.history_len = in.number();
    for (std::size_t n = in.byte() % 16; n > 0; --n) {
        m.tree.push_back(
            {in.text(), in.text(), in.text(), in.number(), static_cast<v::TreeKind>(in.byte() % 3)});
    }
    // The test for an empty tree comes first: it keeps the remainder from dividing by zero, and an
    // empty tree then reads no byte here.
    if (!m.tree.empty() && (in.byte() & 1)) m.tree_selected = m.tree[in.byte() % m.tree.size()].path;
    m.tree_scroll = in.number();
    if (in.byte() & 1) {
        m.git_changes.emplace();
        // The right side of an assignment is evaluated first, so the kind's byte is read before
        // the path's text. A path that comes twice keeps the later kind.
        for (std::size_t n = in.byte() % 6; n > 0; --n) m.git_changes->kinds[in.text()] = in.byte();
    }
    m.search = in.field();
    m.search_rows = in.side_rows();
    m.search_selected = in.number();
    m.mark_rows = in.side_rows();
    m.marks_selected = in.number();
    m.right_rows = in.side_rows();
    m.right_selected = in.number();
    if (in.byte() & 1) m.editor = v::EditorShown{static_cast<v::EditorMode>(in.byte() % 4), in.text()};
    if (in.byte() & 1) m.counts = v::Counts{in.number(), in.number(), in.number()};
    // A remainder of 0 leaves the model without an overlay, which is also what an input that has
    // run out gives.
    switch (in.byte() % 4) {
        case 1: {
            v::KeyHelp h;
            for (std::size_t n = in.byte() % 4; n > 0; --n) {
                v::HelpGroup g{static_cast<v::Ctx>(in.byte() % 25), {}};
                for (std::size_t k = in.byte() % 6; k > 0; --k) g.rows.push_back({in.text(), in.text()});
                h.groups.push_back(std::move(g));
            }
            h.scroll = in.number();
            m.overlay = std::move(h);
            break;
        }
        case 2: {
            v::PickerShown p{static_cast<v::PKind>(in.byte() % 20), in.field(), in.number(), {}, {}, {}};
            for (std::size_t n = in.byte() % 40; n > 0; --n) p.rows.push_back({in.text(), in.text()});
            m.overlay = std::move(p);
            break;
        }
        case 3: {
            v::PromptShown p{in.text(), in.text(), in.field(), std::nullopt, (in.byte() & 1) != 0};
            if (in.byte() & 1) p.problem = in.text();
            m.overlay = std::move(p);
            break;
        }
        default:
            break;
    }
    return m;
}

void check(bool ok) {
    // Abort rather than `assert`, so the checks also hold in builds with NDEBUG.
    if (!ok) std::abort();
}

}  // namespace frame_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace frame_fuzz;
    Reader in{data, size};
    // Height and model are read once, before the loop, so all 201 widths draw the same model and
    // differ only in the width.
    const auto height = static_cast<std::uint16_t>(in.byte() % 64);
    const v::Model model = model_of(in);
    for (std::uint16_t width = 0; width <= 200; ++width) {
        // The frame stands one column and one row in from the buffer's corner, with a margin round it.
        const termkit::Rect area{1, 1, width, height};
        termkit::Buffer buf(termkit::Rect{0, 0, static_cast<std::uint16_t>(width + 2),
                                          static_cast<std::uint16_t>(height + 2)});
        for (std::uint16_t y = 0; y < buf.area().height; ++y) {
            // Every cell starts as "#", which no token holds, so a cell drawn over outside the
            // area shows up afterwards.
            for (std::uint16_t x = 0; x < buf.area().width; ++x) buf.at(x, y).symbol = "#";
        }
        ostrel_tui::draw::Frame frame{buf, area, std::nullopt};
        ostrel_tui::draw::draw(frame, model);
        check(buf.check_invariant());
        for (std::uint16_t y = 0; y < buf.area().height; ++y) {
            for (std::uint16_t x = 0; x < buf.area().width; ++x) {
                // With a width of 3 and a height of 2 the buffer is 5 by 4: 6 cells may change and
                // the other 14 must still be "#". With a width or height of 0 no cell may change.
                if (!area.contains({x, y})) check(buf.at(x, y).symbol == "#");
            }
        }
        if (frame.cursor) check(area.contains(*frame.cursor));
    }
    return 0;
}
