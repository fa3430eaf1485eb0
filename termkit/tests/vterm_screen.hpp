// A libvterm screen of a given size that replays our output, to check that the bytes written for a
// frame make the terminal show exactly the cells of the buffer.
#pragma once

#include <vterm.h>

#include <optional>
#include <string>
#include <string_view>

#include "termkit/buffer.hpp"
#include "termkit/unicode.hpp"

namespace termkit::testing {

// Feed it the bytes of a frame with feed(), then ask mismatch() for the first difference. libvterm
// holds this object's address as the callback's user pointer, and the destructor frees the
// terminal, so a copy would lead to a second free and callbacks into the wrong object.
class VtermScreen {
  public:
    VtermScreen(int rows, int cols) : vt_(vterm_new(rows, cols)), rows_(rows), cols_(cols) {
        // UTF-8 decoding has to be on before the first feed(), or a multi-byte symbol would arrive
        // as several characters.
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // A lambda without captures converts to the C function pointer libvterm wants; the object
        // comes back through `user`.
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<VtermScreen*>(user)->cursor_visible_ = val->boolean;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    // The screen belongs to the terminal and goes with it, so it is not freed separately.
    ~VtermScreen() { vterm_free(vt_); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    bool cursor_visible() const { return cursor_visible_; }
    Position cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        // libvterm has the row first; the result has the column first.
        return {static_cast<std::uint16_t>(pos.col), static_cast<std::uint16_t>(pos.row)};
    }

    // The first cell where the screen and the buffer (placed at 0, 0) disagree, described; empty when
    // they agree everywhere.
    std::string mismatch(const Buffer& buf) const {
        for (int y = 0; y < rows_; ++y) {
            for (int x = 0; x < cols_; ++x) {
                const Cell& want = buf.at(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
                // The second half of a wide symbol has no text of its own; the width check on the
                // cell before it covers it.
                if (want.is_continuation()) continue;
                VTermScreenCell got;
                vterm_screen_get_cell(screen_, VTermPos{y, x}, &got);
                std::string text;
                // A cell holds a base character and its combining marks, ended by 0 unless full:
                // 'e' with U+0301 joins to three bytes.
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && got.chars[i]; ++i)
                    append_utf8(text, got.chars[i]);
                // An erased cell holds no characters but looks like a space, so it counts as one.
                if (text.empty()) text = " ";
                const std::string where = "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
                if (text != want.symbol)
                    return where + "text '" + text + "' want '" + std::string(want.symbol) + "'";
                // A symbol is wide when the next buffer cell continues it. The last column has no
                // next cell, so its symbol must be narrow.
                const bool wide =
                    x + 1 < cols_ && buf.at(static_cast<std::uint16_t>(x + 1), static_cast<std::uint16_t>(y))
                                         .is_continuation();
                if ((got.width == 2) != wide) return where + "width " + std::to_string(got.width);
                const Modifier m = want.mods;
                if (got.attrs.bold != m.has(Modifier::Bold)) return where + "bold";
                if (got.attrs.italic != m.has(Modifier::Italic)) return where + "italic";
                // The underline attribute is a style number, not a flag: any style counts as
                // underlined.
                if ((got.attrs.underline != 0) != m.has(Modifier::Underlined)) return where + "underline";
                // libvterm has a single blink attribute, so either speed must set it.
                if (got.attrs.blink != (m.has(Modifier::SlowBlink) || m.has(Modifier::RapidBlink)))
                    return where + "blink";
                if (got.attrs.reverse != m.has(Modifier::Reversed)) return where + "reverse";
                if (got.attrs.strike != m.has(Modifier::CrossedOut)) return where + "strike";
                if (!same(got.fg, want.fg, true)) return where + "fg";
                if (!same(got.bg, want.bg, false)) return where + "bg";
            }
        }
        return {};
    }

  private:
    static bool same(const VTermColor& got, const Color& want, bool fg) {
        // The default flag is tested apart from the value, because a default colour also carries
        // one: a default foreground stored as 240,240,240 must not pass for Rgb 240,240,240.
        const bool is_default = fg ? VTERM_COLOR_IS_DEFAULT_FG(&got) : VTERM_COLOR_IS_DEFAULT_BG(&got);
        switch (want.kind) {
            case Color::Kind::Reset:
                return is_default;
            case Color::Kind::Named:
            case Color::Kind::Indexed:
                // Named and indexed colours both keep their palette number in `r`.
                return !is_default && VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == want.r;
            case Color::Kind::Rgb:
                return !is_default && VTERM_COLOR_IS_RGB(&got) && got.rgb.red == want.r &&
                       got.rgb.green == want.g && got.rgb.blue == want.b;
        }
        return false;
    }

    VTerm* vt_;
    VTermScreen* screen_ = nullptr;
    // libvterm keeps a pointer to this struct, not a copy, so it must live as long as the
    // terminal.
    VTermScreenCallbacks callbacks_{};
    int rows_;
    int cols_;
    bool cursor_visible_ = true;
};

}  // namespace termkit::testing
