/*
 * Checks how raw terminal bytes become key, mouse, paste and focus events. Byte strings go into an
 * InputDecoder, and describe turns the resulting events into short texts, so a table row can hold
 * input and expected output side by side. Most tests send their rows through check, which repeats
 * each row with the input cut at different places. The last two drive a decoder by hand, since
 * they deal with held-back bytes, timeouts and size limits. A decoder carries state from one feed
 * to the next, so each table row starts with a new one.
 */
#include "termkit/input_decoder.hpp"

#include <gtest/gtest.h>

#include "termkit/unicode.hpp"

namespace termkit {
namespace {

// The prefix order is fixed, and expected strings must follow it: Ctrl, Alt and Shift together on
// Up read "C-A-S-Up".
std::string mods_text(Modifiers m) {
    std::string out;
    if (m.has(Modifiers::Ctrl)) out += "C-";
    if (m.has(Modifiers::Alt)) out += "A-";
    if (m.has(Modifiers::Shift)) out += "S-";
    if (m.has(Modifiers::Super)) out += "Super-";
    if (m.has(Modifiers::Hyper)) out += "Hyper-";
    if (m.has(Modifiers::Meta)) out += "Meta-";
    return out;
}

// Events in a short notation: "C-a", "A-Left", "F5", "S-BackTab", "mouse Down Left 3,4", "paste [..]".
std::string describe(const Event& e) {
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
        // Indexed by the numeric value of KeyCode, so the order must follow the enum. "Char" only
        // holds its place, since character keys take the append_utf8 branch.
        static const char* const names[] = {"Char",   "Enter",  "Esc",  "Tab",   "BackTab", "Backspace",
                                            "Delete", "Insert", "Home", "End",   "PageUp",  "PageDown",
                                            "Up",     "Down",   "Left", "Right", "F"};
        std::string name;
        if (k->code == KeyCode::Char) {
            append_utf8(name, k->ch);
        } else {
            name = names[static_cast<int>(k->code)];
            if (k->code == KeyCode::F) name += std::to_string(k->fn);
        }
        std::string out = mods_text(k->mods) + name;
        // A plain press adds no suffix, so an expected "Up" also states that the event is a press.
        if (k->kind == KeyKind::Repeat) out += ":repeat";
        if (k->kind == KeyKind::Release) out += ":release";
        return out;
    }
    if (const auto* m = std::get_if<MouseEvent>(&e)) {
        // Both tables are indexed by enum value, like the key names, and must change together with
        // MouseKind's and the buttons' order.
        static const char* const kinds[] = {"Down",     "Up",         "Drag",       "Moved",
                                            "ScrollUp", "ScrollDown", "ScrollLeft", "ScrollRight"};
        static const char* const buttons[] = {"Left", "Middle", "Right", "None"};
        return "mouse " + mods_text(m->mods) + kinds[static_cast<int>(m->kind)] + " " +
               buttons[static_cast<int>(m->button)] + " " + std::to_string(m->column) + "," +
               std::to_string(m->row);
    }
    if (const auto* p = std::get_if<PasteEvent>(&e)) return "paste [" + p->text + "]";
    if (const auto* f = std::get_if<FocusEvent>(&e)) return f->gained ? "focus in" : "focus out";
    // The last alternative is taken without a test: an event type added to the variant needs its
    // own branch above, or std::get throws std::bad_variant_access here.
    const auto& r = std::get<ResizeEvent>(e);
    return "resize " + std::to_string(r.columns) + "x" + std::to_string(r.rows);
}

std::vector<std::string> describe(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(describe(e));
    return out;
}

// A string made from a literal ends at its first NUL, so a row with a NUL byte has to build its
// input with an explicit length.
struct Case {
    std::string bytes;
    std::vector<std::string> events;
};

// Feeds the bytes whole, then split at every position, then one byte at a time: the events must be the
// same each time, and nothing may be held back at the end.
void check(const Case& c) {
    // PrintToString escapes control bytes, which keeps a failure message from sending live escape
    // sequences to the terminal.
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    InputDecoder whole;
    EXPECT_EQ(describe(whole.feed(c.bytes)), c.events);
    // A row that ends inside an open sequence fails here; such inputs belong in the timeout test.
    EXPECT_FALSE(whole.pending());
    // Neither half is ever empty: the three bytes of ESC [ A are cut after ESC and after [, and a
    // one-byte row skips the loop. Both feeds append to the same vector, so the events are
    // compared as one stream.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
        InputDecoder d;
        std::vector<Event> events;
        d.feed(std::string_view(c.bytes).substr(0, split), events);
        d.feed(std::string_view(c.bytes).substr(split), events);
        EXPECT_EQ(describe(events), c.events) << "split at " << split;
    }
    InputDecoder bytewise;
    std::vector<Event> events;
    // The view points at the loop variable and is valid only during the call, so whatever the
    // decoder holds back has to be its own copy.
    for (const char b : c.bytes) bytewise.feed(std::string_view(&b, 1), events);
    EXPECT_EQ(describe(events), c.events) << "byte by byte";
}

TEST(InputDecoder, LegacyKeys) {
    // Control bytes read as Ctrl with a letter or sign: 0x01 + 0x60 is 'a', 0x1c + 0x40 is the
    // backslash. Carriage return, tab and 0x7f are keys of their own, while 0x08 stays C-h. ESC
    // directly before a key adds Alt, also on top of Ctrl, as in "C-A-a".
    const Case cases[] = {
        {"a", {"a"}},
        {"A", {"A"}},
        {"\r", {"Enter"}},
        {"\n", {"C-j"}},
        {"\t", {"Tab"}},
        {"\x7f", {"Backspace"}},
        {"\x08", {"C-h"}},
        {"\x01\x1a", {"C-a", "C-z"}},
        {std::string(1, '\0'), {"C- "}},
        {"\x1c\x1d\x1f", {"C-\\", "C-]", "C-_"}},
        {"\xc3\xb1\xe4\xb8\xad\xf0\x9f\x98\x80", {"\xc3\xb1", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"}},
        {"\x1bx", {"A-x"}},
        {"\x1b\r", {"A-Enter"}},
        {"\x1b\x7f", {"A-Backspace"}},
        {"\x1b\x01", {"C-A-a"}},
        {"\x1b\xc3\xb1", {"A-\xc3\xb1"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(InputDecoder, Sequences) {
    // The modifier number is one more than a sum of bits: Shift 1, Alt 2, Ctrl 4, Super 8, Hyper
    // 16, Meta 32. So 5 is Ctrl, and 8 is 1 + 2 + 4, all of the first three. A number after a
    // colon gives the kind: 2 is a repeat, 3 a release. A second ESC in front of a sequence adds
    // Alt.
    const Case cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {"Up", "Down", "Right", "Left"}},
        {"\x1bOA\x1bOH\x1bOF\x1bOP\x1bOS", {"Up", "Home", "End", "F1", "F4"}},
        {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {"Home", "End", "Home", "End", "Home", "End"}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"Insert", "Delete", "PageUp", "PageDown"}},
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {"F1", "F5", "F6", "F10", "F11", "F12"}},
        {"\x1b[[A\x1b[[E", {"F1", "F5"}},
        {"\x1b[Z", {"S-BackTab"}},
        {"\x1b[1;5C\x1b[1;3D\x1b[1;2A", {"C-Right", "A-Left", "S-Up"}},
        {"\x1b[5;5~\x1b[6;5~", {"C-PageUp", "C-PageDown"}},
        {"\x1b[1;5P\x1b[15;2~", {"C-F1", "S-F5"}},
        {"\x1b[1;9A\x1b[1;17A\x1b[1;33A\x1b[1;8A", {"Super-Up", "Hyper-Up", "Meta-Up", "C-A-S-Up"}},
        {"\x1b\x1b[D\x1b\x1b[C", {"A-Left", "A-Right"}},
        {"\x1b[1;1:2A\x1b[1;5:3B", {"Up:repeat", "C-Down:release"}},
        {"\x1bOM", {"Enter"}},
        {"\x1bOx\x1bO\x01", {"A-O", "x", "A-O", "C-a"}},  // Alt-O typed before a key
    };
    for (const Case& c : cases) check(c);
}

// The forms rxvt-like terminals and some others send for modified arrows and keys over SS3.
TEST(InputDecoder, ModifiedKeysOverSs3) {
    // A lowercase final letter means Ctrl after ESC O but Shift after ESC [. A digit before the
    // final letter is the usual modifier number: 6 - 1 = 5 is Shift plus Ctrl, hence "C-S-Down".
    // In the last row the run of digits is too long for a modifier, so even the A comes out as a
    // plain key.
    const Case cases[] = {
        {"\x1bOa\x1bOb\x1bOc\x1bOd", {"C-Up", "C-Down", "C-Right", "C-Left"}},
        {"\x1b[a\x1b[b\x1b[c\x1b[d", {"S-Up", "S-Down", "S-Right", "S-Left"}},
        {"\x1bO5A\x1bO3D\x1bO2C\x1bO6B", {"C-Up", "A-Left", "S-Right", "C-S-Down"}},
        {"\x1bO1;5A\x1bO5H\x1bO2P\x1bO5M", {"C-Up", "C-Home", "S-F1", "C-Enter"}},
        {"\x1b\x1bOd", {"C-A-Left"}},
        // After ESC O, what no sequence ends with is Alt-O and then those keys.
        {"\x1bO5x", {"A-O", "5", "x"}},
        {"\x1bO5a", {"A-O", "5", "a"}},
        {"\x1bO123456789A", {"A-O", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(InputDecoder, CsiU) {
    // The first number is the key's code point and the second its modifier: 97 is 'a', and with
    // Shift the event holds the capital, "S-A". Shift with Tab gives the same "S-BackTab" as ESC [
    // Z. In the form that starts with 27 and ends in ~, the modifier comes second and the code
    // point last, so 106 is 'j'.
    const Case cases[] = {
        {"\x1b[97u", {"a"}},
        {"\x1b[97;5u", {"C-a"}},
        {"\x1b[97;2u", {"S-A"}},
        {"\x1b[97;3:2u\x1b[97;1:3u", {"A-a:repeat", "a:release"}},
        {"\x1b[13u\x1b[9u\x1b[27u\x1b[127u", {"Enter", "Tab", "Esc", "Backspace"}},
        {"\x1b[13;3u\x1b[9;2u", {"A-Enter", "S-BackTab"}},
        {"\x1b[57376u\x1b[57414u\x1b[57399u", {"F13", "Enter", "0"}},
        {"\x1b[57441u\x1b[1u\x1b[55296u", {}},  // a modifier key alone, a control code, a surrogate
        {"\x1b[27;5;106~", {"C-j"}},            // modifyOtherKeys
        {"\x1b[20013;9u", {"Super-\xe4\xb8\xad"}},
    };
    for (const Case& c : cases) check(c);
}

// In the button number the low two bits name the button, 4 is Shift, 8 Alt, 16 Ctrl, 32 motion and
// 64 the wheel; 35 is motion with no button, a plain move. Positions count from 1 on the wire and
// from 0 in the event, so 3;4 becomes 2,3, and 70000 is held at 65535.
TEST(InputDecoder, Mouse) {
    // The forms without < add 32 to the button, and the one after ESC [ M sends each value as a
    // single byte plus 32: '#' is 35, column 3, which the event gives as 2. Byte 0xff gives 255 -
    // 32 - 1 = 222, so these bytes must not be read as UTF-8. A release here does not say which
    // button, hence "Up None".
    const Case cases[] = {
        {"\x1b[<0;3;4M\x1b[<0;3;4m", {"mouse Down Left 2,3", "mouse Up Left 2,3"}},
        {"\x1b[<2;1;1M\x1b[<1;10;20M", {"mouse Down Right 0,0", "mouse Down Middle 9,19"}},
        {"\x1b[<32;5;5M\x1b[<35;6;5M", {"mouse Drag Left 4,4", "mouse Moved None 5,4"}},
        {"\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<66;1;1M\x1b[<67;1;1M",
         {"mouse ScrollUp None 0,0", "mouse ScrollDown None 0,0", "mouse ScrollLeft None 0,0",
          "mouse ScrollRight None 0,0"}},
        {"\x1b[<16;2;2M\x1b[<4;2;2M\x1b[<8;2;2M",
         {"mouse C-Down Left 1,1", "mouse S-Down Left 1,1", "mouse A-Down Left 1,1"}},
        {"\x1b[<0;300;70000M", {"mouse Down Left 299,65535"}},
        {"\x1b[<128;1;1M\x1b[<0;0;0M", {"mouse Down Left 0,0"}},  // button 8 has no event; 0 is clamped
        {"\x1b[32;3;4M\x1b[35;3;4M\x1b[96;1;1M",
         {"mouse Down Left 2,3", "mouse Up None 2,3", "mouse ScrollUp None 0,0"}},
        {"\x1b[M #$\x1b[M##$", {"mouse Down Left 2,3", "mouse Up None 2,3"}},
        {"\x1b[M`!!\x1b[MC\xff\xff", {"mouse ScrollUp None 0,0", "mouse Moved None 222,222"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(InputDecoder, PasteAndFocus) {
    // Inside a paste, escape sequences are text until the full end marker: the broken-off ESC [201
    // in the second row stays in the text. Ill-formed bytes each become U+FFFD. An ESC before a
    // paste is a key of its own, as a paste carries no modifiers.
    const Case cases[] = {
        {"\x1b[200~hello\r\nworld\x1b[201~", {"paste [hello\r\nworld]"}},
        {"\x1b[200~\x1b[A\x1b\x1b[201\x1b[201~x", {"paste [\x1b[A\x1b\x1b[201]", "x"}},
        {"\x1b[200~\x1b[201~", {"paste []"}},
        {"\x1b[200~a\xff\xc3\x1b[201~", {"paste [a\xef\xbf\xbd\xef\xbf\xbd]"}},
        {"a\x1b[200~b\x1b[201~c\x1b[200~d\x1b[201~", {"a", "paste [b]", "c", "paste [d]"}},
        {"\x1b\x1b[200~x\x1b[201~", {"Esc", "paste [x]"}},
        {"\x1b[I\x1b[O", {"focus in", "focus out"}},
    };
    for (const Case& c : cases) check(c);
}

TEST(InputDecoder, BadInputGivesDefinedResults) {
    // Some literals are split because a hex escape takes every hex digit that follows: "\xfea"
    // would be one escape, not a byte and an 'a'.
    const Case cases[] = {
        {"\xff\xfe"
         "a\x80"
         "b",
         {"a", "b"}},  // bytes that begin no character are dropped
        {"\xe4\xb8"
         "a",
         {"a"}},           // a character broken off
        {"\xc2\x85", {}},  // a C1 control is no key
        {"\x1b\xc2\x9d"
         "a",
         {"Esc", "a"}},                            // nor with Alt
        {"\x1b[1;2\x01", {"C-a"}},                 // a sequence broken off by a control byte
        {"\x1b[?1;2c\x1b[>0;1;2c", {}},            // replies to queries
        {"\x1b[1 q\x1b[99~\x1b[X", {}},            // unknown sequences
        {"\x1b[4294967296;99999999999A", {"Up"}},  // numbers saturate; an impossible modifier is none
    };
    for (const Case& c : cases) check(c);
}

// These rows leave bytes pending, so check cannot run them. On a timeout, a prefix that could have
// been typed becomes keys: ESC [ is Alt-[. A sequence with parameters, such as ESC [1;5, or a
// partial character gives nothing.
TEST(InputDecoder, TimeoutDecidesWhatIsHeldBack) {
    struct TimeoutCase {
        std::string bytes;
        std::vector<std::string> events;
    } cases[] = {
        {"\x1b", {"Esc"}},        {"\x1b\x1b", {"Esc", "Esc"}},   {"\x1b[", {"A-["}}, {"\x1bO", {"A-O"}},
        {"\x1bO5", {"A-O", "5"}}, {"\x1bO1;", {"A-O", "1", ";"}}, {"\x1b[1;5", {}},   {"\xe4\xb8", {}},
        {"\x1b\xe4", {}},
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        InputDecoder d;
        EXPECT_TRUE(d.feed(c.bytes).empty());
        EXPECT_TRUE(d.pending());
        std::vector<Event> events;
        d.flush_timeout(events);
        EXPECT_EQ(describe(events), c.events);
        EXPECT_FALSE(d.pending());
        // A plain "x" shows that the flush left no state behind; a remaining ESC would make it
        // "A-x".
        EXPECT_EQ(describe(d.feed("x")), std::vector<std::string>{"x"});
    }
    // A paste waits for its end across timeouts; finish_paste gives what came.
    InputDecoder d;
    // The tail ESC [20 may still grow into the end marker, so it is held back; finish_paste then
    // hands it over as text.
    EXPECT_TRUE(d.feed("\x1b[200~abc\x1b[20").empty());
    std::vector<Event> events;
    d.flush_timeout(events);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(d.in_paste());
    d.finish_paste(events);
    EXPECT_EQ(describe(events), std::vector<std::string>{"paste [abc\x1b[20]"});
}

TEST(InputDecoder, HostileInputStaysBounded) {
    InputDecoder d;
    // An endless sequence is dropped once it passes the limit, up to its final byte.
    const std::string endless = "\x1b[" + std::string(100000, '1');
    EXPECT_TRUE(d.feed(endless).empty());
    EXPECT_FALSE(d.pending());
    // The decoder is still skipping although nothing is pending: 1;2A belongs to the dropped
    // sequence. If skipping stopped at the limit, those characters would come out as typed keys.
    EXPECT_EQ(describe(d.feed("1;2Ax")), std::vector<std::string>{"x"});
    // A paste past the cap keeps its first bytes and still ends at its end marker.
    std::vector<Event> events;
    d.feed("\x1b[200~", events);
    const std::string chunk(1 << 20, 'p');
    // Sends at least 2 MiB more than the cap, in chunks of 1 MiB, so the cap is passed between
    // feeds as well.
    for (std::size_t sent = 0; sent < InputDecoder::max_paste + (2u << 20); sent += chunk.size())
        d.feed(chunk, events);
    d.feed("\x1b[201~q", events);
    // An assertion that stops the test, because the lines below index both events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<PasteEvent>(events[0]).text.size(), InputDecoder::max_paste);
    EXPECT_EQ(describe(events[1]), "q");
}

}  // namespace
}  // namespace termkit
