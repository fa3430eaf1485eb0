#include "termkit/input_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "termkit/unicode.hpp"

namespace termkit {
namespace {

constexpr char esc = '\x1b';
constexpr std::string_view paste_end = "\x1b[201~";

KeyEvent key(KeyCode code, std::uint8_t mods = 0) {
    return KeyEvent{code, 0, 0, Modifiers{mods}, KeyKind::Press};
}
KeyEvent chr(char32_t c, std::uint8_t mods = 0) {
    return KeyEvent{KeyCode::Char, c, 0, Modifiers{mods}, KeyKind::Press};
}
KeyEvent fkey(int n, std::uint8_t mods = 0) {
    return KeyEvent{KeyCode::F, 0, static_cast<std::uint8_t>(n), Modifiers{mods}, KeyKind::Press};
}

// A byte below 0x20 or DEL as a key: the control keys a terminal sends without any sequence.
KeyEvent control_key(unsigned char b) {
    switch (b) {
        case 0x00:
            return chr(' ', Modifiers::Ctrl);  // Ctrl-Space and Ctrl-@ send NUL
        case 0x09:
            return key(KeyCode::Tab);
        case 0x0D:
            return key(KeyCode::Enter);
        case 0x1B:
            return key(KeyCode::Esc);
        case 0x7F:
            return key(KeyCode::Backspace);
        case 0x1C:
            return chr('\\', Modifiers::Ctrl);
        case 0x1D:
            return chr(']', Modifiers::Ctrl);
        case 0x1E:
            return chr('^', Modifiers::Ctrl);
        case 0x1F:
            return chr('_', Modifiers::Ctrl);
        default:
            return chr(static_cast<char32_t>('a' + b - 1), Modifiers::Ctrl);  // 0x01–0x1A, LF is Ctrl-j
    }
}

// The modifier parameter of CSI sequences: 1 + a bit set of Shift 1, Alt 2, Ctrl 4, Super 8, Hyper 16,
// Meta 32 (Caps Lock and Num Lock above are not modifiers of the key).
std::uint8_t mods_of(std::uint32_t param) {
    if (param == 0 || param > 256) return 0;  // past the eight flags: no modifier parameter at all
    const std::uint32_t bits = param - 1;
    std::uint8_t m = 0;
    if (bits & 1) m |= Modifiers::Shift;
    if (bits & 2) m |= Modifiers::Alt;
    if (bits & 4) m |= Modifiers::Ctrl;
    if (bits & 8) m |= Modifiers::Super;
    if (bits & 16) m |= Modifiers::Hyper;
    if (bits & 32) m |= Modifiers::Meta;
    return m;
}

KeyKind kind_of(std::uint32_t event) {
    if (event == 2) return KeyKind::Repeat;
    if (event == 3) return KeyKind::Release;
    return KeyKind::Press;
}

std::optional<KeyEvent> letter_key(char final) {
    switch (final) {
        case 'A':
            return key(KeyCode::Up);
        case 'B':
            return key(KeyCode::Down);
        case 'C':
            return key(KeyCode::Right);
        case 'D':
            return key(KeyCode::Left);
        case 'H':
            return key(KeyCode::Home);
        case 'F':
            return key(KeyCode::End);
        case 'P':
            return fkey(1);
        case 'Q':
            return fkey(2);
        case 'R':
            return fkey(3);
        case 'S':
            return fkey(4);
        default:
            return std::nullopt;
    }
}

std::optional<KeyEvent> tilde_key(std::uint32_t n) {
    switch (n) {
        case 1:
        case 7:
            return key(KeyCode::Home);
        case 2:
            return key(KeyCode::Insert);
        case 3:
            return key(KeyCode::Delete);
        case 4:
        case 8:
            return key(KeyCode::End);
        case 5:
            return key(KeyCode::PageUp);
        case 6:
            return key(KeyCode::PageDown);
        default:
            break;
    }
    // F1–F20 as xterm numbers them, with gaps at 16, 22, 27 and 30.
    static constexpr std::array<std::uint8_t, 20> numbers = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                                             23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == n) return fkey(static_cast<int>(i + 1));
    }
    return std::nullopt;
}

// A key code of CSI u (and of CSI 27 ; m ; code ~): a Unicode character or a key of the private-use
// area. Keys that have no event here (modifier keys alone, media keys, lock keys) give none.
std::optional<KeyEvent> code_key(std::uint32_t code, std::uint8_t mods) {
    std::optional<KeyEvent> k;
    switch (code) {
        case 9:
            k = key((mods & Modifiers::Shift) ? KeyCode::BackTab : KeyCode::Tab);
            break;
        case 13:
        case 57414:
            k = key(KeyCode::Enter);
            break;
        case 27:
            k = key(KeyCode::Esc);
            break;
        case 8:
        case 127:
            k = key(KeyCode::Backspace);
            break;
        case 57409:
            k = chr('.');
            break;
        case 57410:
            k = chr('/');
            break;
        case 57411:
            k = chr('*');
            break;
        case 57412:
            k = chr('-');
            break;
        case 57413:
            k = chr('+');
            break;
        case 57415:
            k = chr('=');
            break;
        default:
            if (code >= 57399 && code <= 57408) {
                k = chr(static_cast<char32_t>('0' + (code - 57399)));
            } else if (code >= 57376 && code <= 57398) {
                k = fkey(static_cast<int>(code - 57376 + 13));
            } else if (code >= 0x20 && code != 0x7F && !(code >= 57344 && code <= 63743) &&
                       code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) && !is_control(code)) {
                char32_t c = code;
                if ((mods & Modifiers::Shift) && c >= 'a' && c <= 'z') c = c - 'a' + 'A';
                k = chr(c);
            }
    }
    if (k) k->mods.bits = mods;
    return k;
}

// Button byte of the three mouse encodings (X10 and urxvt without their offset of 32).
std::optional<MouseEvent> mouse_event(std::uint32_t cb, std::uint32_t col, std::uint32_t row, bool release) {
    MouseEvent m;
    const auto coord = [](std::uint32_t v) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(v > 0 ? v - 1 : 0, 0xFFFF));
    };
    m.column = coord(col);
    m.row = coord(row);
    std::uint8_t mods = 0;
    if (cb & 4) mods |= Modifiers::Shift;
    if (cb & 8) mods |= Modifiers::Alt;
    if (cb & 16) mods |= Modifiers::Ctrl;
    m.mods.bits = mods;
    const std::uint32_t low = cb & 3;
    if (cb & 128) return std::nullopt;  // buttons 8 to 11: no event for them
    if (cb & 64) {
        static constexpr MouseKind wheel[] = {MouseKind::ScrollUp, MouseKind::ScrollDown,
                                              MouseKind::ScrollLeft, MouseKind::ScrollRight};
        m.kind = wheel[low];
        m.button = MouseButton::None;
        return m;
    }
    static constexpr MouseButton buttons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                              MouseButton::None};
    m.button = buttons[low];
    if (cb & 32) {
        m.kind = low == 3 ? MouseKind::Moved : MouseKind::Drag;
    } else if (release || low == 3) {
        m.kind = MouseKind::Up;  // X10 and urxvt do not say which button went up
    } else {
        m.kind = MouseKind::Down;
    }
    return m;
}

// Parameters of a CSI sequence: numbers separated by ";", each with sub-parameters after ":". An empty
// number is 0; numbers saturate.
struct Params {
    static constexpr std::size_t max = 16;
    std::uint32_t v[max][4] = {};
    std::size_t count = 0;

    std::uint32_t get(std::size_t i, std::size_t sub = 0, std::uint32_t fallback = 0) const {
        return i < count && v[i][sub] != 0 ? v[i][sub] : fallback;
    }
    static Params parse(std::string_view s) {
        Params p;
        if (s.empty()) return p;
        p.count = 1;
        std::size_t sub = 0;
        for (const char c : s) {
            if (c == ';') {
                if (p.count < max) ++p.count;
                sub = 0;
            } else if (c == ':') {
                if (sub < 3) ++sub;
            } else if (c >= '0' && c <= '9') {
                std::uint32_t& n = p.v[p.count - 1][sub];
                n = n > 100000000 ? n : n * 10 + static_cast<std::uint32_t>(c - '0');
            }
        }
        return p;
    }
};

// Length of the UTF-8 sequence a lead byte begins; 0 for a byte that begins none.
std::size_t utf8_length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, std::vector<Event>& out) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (held_.empty() && (in_paste_ || skipping_)) {
            // Pasted text and dropped sequences need no copy into the held bytes.
            std::size_t used = 0;
            if (in_paste_) {
                paste_bytes(bytes.substr(pos), used, out);
            } else {
                used = skip_bytes(bytes.substr(pos));
            }
            pos += used;
            continue;
        }
        const std::size_t take = std::min<std::size_t>(bytes.size() - pos, 4096);
        held_.append(bytes.substr(pos, take));
        pos += take;
        decode_held(out);
    }
}

// Drops the rest of an over-long sequence: parameter and intermediate bytes, then its final byte.
std::size_t InputDecoder::skip_bytes(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b <= 0x3F) {
            ++i;
            continue;
        }
        skipping_ = false;
        if (b >= 0x40 && b <= 0x7E) ++i;
        break;
    }
    return i;
}

void InputDecoder::decode_held(std::vector<Event>& out) {
    std::size_t at = 0;
    while (at < held_.size()) {
        const std::string_view rest = std::string_view(held_).substr(at);
        std::size_t used = 0;
        if (in_paste_) {
            paste_bytes(rest, used, out);
        } else if (skipping_) {
            used = skip_bytes(rest);
        } else if (decode_one(rest, used, out) == Step::Incomplete) {
            if (rest.size() > max_sequence) {
                // Hostile or broken input: what was begun is dropped, and the rest of it to its final byte.
                used = rest.size();
                skipping_ = true;
            } else {
                break;
            }
        }
        at += used;
    }
    held_.erase(0, at);
}

void InputDecoder::paste_bytes(std::string_view bytes, std::size_t& used, std::vector<Event>& out) {
    std::size_t i = 0;
    for (; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == paste_end[marker_matched_]) {
            if (++marker_matched_ == paste_end.size()) {
                ++i;
                marker_matched_ = 0;
                in_paste_ = false;
                out.emplace_back(PasteEvent{to_valid_utf8(paste_)});
                paste_.clear();
                paste_.shrink_to_fit();
                break;
            }
            continue;
        }
        // Bytes that looked like the end marker were text after all.
        if (marker_matched_ > 0) {
            const std::size_t keep =
                std::min(marker_matched_, max_paste - std::min(max_paste, paste_.size()));
            paste_.append(paste_end.substr(0, keep));
            marker_matched_ = 0;
            if (b == esc) {
                marker_matched_ = 1;
                continue;
            }
        }
        if (paste_.size() < max_paste) paste_.push_back(b);
    }
    used = i;
}

void InputDecoder::finish_paste(std::vector<Event>& out) {
    if (!in_paste_) return;
    paste_.append(paste_end.substr(0, marker_matched_));
    marker_matched_ = 0;
    in_paste_ = false;
    out.emplace_back(PasteEvent{to_valid_utf8(paste_)});
    paste_.clear();
}

void InputDecoder::flush_timeout(std::vector<Event>& out) {
    if (in_paste_ || held_.empty()) return;
    const std::string held = std::move(held_);
    held_.clear();
    if (held[0] == esc) {
        if (held.size() == 1) {
            out.emplace_back(key(KeyCode::Esc));
        } else if (held.size() == 2 && held[1] == esc) {
            out.emplace_back(key(KeyCode::Esc));
            out.emplace_back(key(KeyCode::Esc));
        } else if (held.size() == 2 && (held[1] == '[' || held[1] == 'O')) {
            out.emplace_back(chr(static_cast<char32_t>(held[1]), Modifiers::Alt));
        } else if (held[1] == 'O') {
            // Alt-O and digits typed after it, not the modifier number of a sequence after all.
            out.emplace_back(chr('O', Modifiers::Alt));
            for (std::size_t i = 2; i < held.size(); ++i)
                out.emplace_back(chr(static_cast<char32_t>(held[i])));
        } else {
            // An unfinished sequence or an ESC before an unfinished character: dropped.
        }
    }
}

InputDecoder::Step InputDecoder::decode_one(std::string_view s, std::size_t& used, std::vector<Event>& out) {
    const unsigned char b = static_cast<unsigned char>(s[0]);
    if (b == 0x1B) {
        if (s.size() < 2) return Step::Incomplete;
        const char next = s[1];
        if (next == '[') return decode_csi(s, 2, used, out);
        if (next == 'O') return decode_ss3(s, used, out);
        if (next == esc) {
            // ESC ESC [ … is a key with Alt from terminals that prefix whole sequences.
            if (s.size() < 3) return Step::Incomplete;
            if (s[2] == '[' || s[2] == 'O') {
                std::vector<Event> inner;
                std::size_t inner_used = 0;
                if (decode_one(s.substr(1), inner_used, inner) == Step::Incomplete) return Step::Incomplete;
                used = inner_used + 1;
                const auto* k = inner.size() == 1 ? std::get_if<KeyEvent>(&inner[0]) : nullptr;
                if (k) {
                    KeyEvent alt = *k;
                    alt.mods.bits |= Modifiers::Alt;
                    out.emplace_back(alt);
                } else {
                    out.emplace_back(key(KeyCode::Esc));
                    for (Event& e : inner) out.push_back(std::move(e));
                }
                return Step::Done;
            }
            used = 1;
            out.emplace_back(key(KeyCode::Esc));
            return Step::Done;
        }
        // ESC before a character or control byte: that key with Alt.
        const unsigned char c = static_cast<unsigned char>(next);
        if (c < 0x20 || c == 0x7F) {
            KeyEvent k = control_key(c);
            k.mods.bits |= Modifiers::Alt;
            out.emplace_back(k);
            used = 2;
            return Step::Done;
        }
        const std::size_t len = utf8_length(c);
        if (len == 0) {
            used = 1;
            out.emplace_back(key(KeyCode::Esc));
            return Step::Done;
        }
        if (s.size() < 1 + len) return Step::Incomplete;
        const utf8kit::Decoded d = utf8kit::decode(s, 1);
        const char32_t ch = d.cp;
        if (!d.valid) {
            used = 1;  // ESC and an ill-formed character: the Esc key, the bytes dropped next
            out.emplace_back(key(KeyCode::Esc));
            return Step::Done;
        }
        used = 1 + d.len;
        if (is_control(ch)) {
            out.emplace_back(key(KeyCode::Esc));  // a C1 control is no key: only the Esc remains
        } else {
            out.emplace_back(chr(ch, Modifiers::Alt));
        }
        return Step::Done;
    }
    if (b < 0x20 || b == 0x7F) {
        out.emplace_back(control_key(b));
        used = 1;
        return Step::Done;
    }
    const std::size_t len = utf8_length(b);
    if (len == 0) {
        used = 1;  // not UTF-8: no key a terminal could have meant
        return Step::Done;
    }
    if (s.size() < len) {
        // Wait for the rest of the character, unless what came is already ill-formed.
        bool continuation = true;
        for (std::size_t i = 1; i < s.size(); ++i)
            continuation = continuation && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
        if (continuation) return Step::Incomplete;
    }
    const utf8kit::Decoded d = utf8kit::decode(s, 0);
    const char32_t ch = d.cp;
    used = d.len;
    if (!d.valid) return Step::Done;        // ill-formed: dropped
    if (is_control(ch)) return Step::Done;  // C1 controls are no keys
    out.emplace_back(chr(ch));
    return Step::Done;
}

// SS3 sequences: ESC O and a final letter, with an optional modifier number before it ("ESC O 5 A",
// "ESC O 1;5 A" as some terminals send modified keys); rxvt-like terminals send Ctrl with the arrows as
// ESC O a to ESC O d. Anything else after ESC O is Alt-O typed before the next key.
InputDecoder::Step InputDecoder::decode_ss3(std::string_view s, std::size_t& used, std::vector<Event>& out) {
    std::size_t i = 2;
    while (i < s.size() && i < 2 + max_ss3_params && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i == s.size()) return Step::Incomplete;
    const char final = s[i];
    std::optional<KeyEvent> k;
    if (final >= 'a' && final <= 'd') {
        static constexpr KeyCode arrows[] = {KeyCode::Up, KeyCode::Down, KeyCode::Right, KeyCode::Left};
        k = key(arrows[final - 'a'], Modifiers::Ctrl);
    } else if (final == 'M') {
        k = key(KeyCode::Enter);  // keypad Enter in application mode
    } else {
        k = letter_key(final);
    }
    const std::string_view raw = s.substr(2, i - 2);
    if (!k || (!raw.empty() && final >= 'a' && final <= 'd')) {
        used = 2;  // no sequence we know: Alt-O, then the next bytes on their own
        out.emplace_back(chr('O', Modifiers::Alt));
        return Step::Done;
    }
    used = i + 1;
    if (!raw.empty()) {
        // The modifier is the last number: "5" and "1;5" both mean Ctrl.
        const Params p = Params::parse(raw);
        k->mods.bits |= mods_of(p.get(p.count - 1, 0, 1));
    }
    out.emplace_back(*k);
    return Step::Done;
}

InputDecoder::Step InputDecoder::decode_csi(std::string_view s, std::size_t start, std::size_t& used,
                                            std::vector<Event>& out) {
    if (s.size() <= start) return Step::Incomplete;
    // X10 mouse: CSI M and three bytes, each 32 more than its value.
    if (s[start] == 'M') {
        if (s.size() < start + 4) return Step::Incomplete;
        const auto v = [&](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(s[start + i]));
        };
        used = start + 4;
        const std::uint32_t cb = v(1) >= 32 ? v(1) - 32 : 0;
        if (auto m = mouse_event(cb, v(2) >= 32 ? v(2) - 32 : 0, v(3) >= 32 ? v(3) - 32 : 0, false))
            out.emplace_back(*m);
        return Step::Done;
    }
    // The Linux console's F1–F5: CSI [ A to E.
    if (s[start] == '[') {
        if (s.size() < start + 2) return Step::Incomplete;
        used = start + 2;
        if (s[start + 1] >= 'A' && s[start + 1] <= 'E') out.emplace_back(fkey(s[start + 1] - 'A' + 1));
        return Step::Done;
    }
    std::size_t i = start;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 &&
           static_cast<unsigned char>(s[i]) <= 0x3F)
        ++i;
    const std::size_t params_end = i;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
           static_cast<unsigned char>(s[i]) <= 0x2F)
        ++i;
    if (i == s.size()) return Step::Incomplete;
    const unsigned char final = static_cast<unsigned char>(s[i]);
    if (final < 0x40 || final > 0x7E) {
        used = i;  // broken off by a byte that cannot be in a sequence: dropped, that byte decoded anew
        return Step::Done;
    }
    used = i + 1;
    std::string_view raw = s.substr(start, params_end - start);
    const bool intermediates = i != params_end;
    char marker = 0;
    if (!raw.empty() && (raw[0] == '<' || raw[0] == '=' || raw[0] == '>' || raw[0] == '?')) {
        marker = raw[0];
        raw.remove_prefix(1);
    }
    if (intermediates) return Step::Done;
    const Params p = Params::parse(raw);

    if (marker == '<' && (final == 'M' || final == 'm')) {
        if (auto m = mouse_event(p.get(0), p.get(1), p.get(2), final == 'm')) out.emplace_back(*m);
        return Step::Done;
    }
    if (marker != 0) return Step::Done;  // replies to queries, which we never send
    const std::uint8_t mods = mods_of(p.get(1, 0, 1));
    const KeyKind kind = kind_of(p.get(1, 1, 1));
    const auto emit = [&](std::optional<KeyEvent> k) {
        if (!k) return;
        k->mods.bits |= mods;
        k->kind = kind;
        out.emplace_back(*k);
    };
    switch (final) {
        case 'M':
            if (p.count == 3) {
                const std::uint32_t cb = p.get(0) >= 32 ? p.get(0) - 32 : 0;
                if (auto m = mouse_event(cb, p.get(1), p.get(2), false)) out.emplace_back(*m);
            }
            return Step::Done;
        case '~': {
            const std::uint32_t n = p.get(0);
            if (n == 200) {
                in_paste_ = true;
                paste_.clear();
                marker_matched_ = 0;
            } else if (n == 27 && p.count >= 3) {
                emit(code_key(p.get(2), 0));  // xterm's modifyOtherKeys
            } else {
                emit(tilde_key(n));
            }
            return Step::Done;
        }
        case 'u':
            emit(code_key(p.get(0), mods));
            return Step::Done;
        case 'Z':
            emit(key(KeyCode::BackTab, Modifiers::Shift));
            return Step::Done;
        case 'a':
        case 'b':
        case 'c':
        case 'd': {
            // rxvt-like terminals send Shift with the arrows as CSI a to CSI d.
            static constexpr KeyCode arrows[] = {KeyCode::Up, KeyCode::Down, KeyCode::Right, KeyCode::Left};
            if (p.count == 0) emit(key(arrows[final - 'a'], Modifiers::Shift));
            return Step::Done;
        }
        case 'I':
        case 'O':
            if (p.count == 0) out.emplace_back(FocusEvent{final == 'I'});
            return Step::Done;
        default:
            emit(letter_key(static_cast<char>(final)));
            return Step::Done;
    }
}

}  // namespace termkit
