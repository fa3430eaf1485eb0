// Fuzz entry point for the input decoder: the input is fed in pieces whose sizes come from its first
// byte, with a timeout between some of them; every event must be well-formed.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "termkit/input_decoder.hpp"
#include "termkit/unicode.hpp"

namespace {

void check(const termkit::Event& e) {
    if (const auto* k = std::get_if<termkit::KeyEvent>(&e)) {
        if (k->code == termkit::KeyCode::Char &&
            (termkit::is_control(k->ch) || k->ch > 0x10FFFF || (k->ch >= 0xD800 && k->ch <= 0xDFFF))) {
            std::abort();
        }
    } else if (const auto* p = std::get_if<termkit::PasteEvent>(&e)) {
        if (termkit::to_valid_utf8(p->text) != p->text) std::abort();
        if (p->text.size() > termkit::InputDecoder::max_paste) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 16;
    const bool timeouts = data[0] & 0x80;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    termkit::InputDecoder decoder;
    std::vector<termkit::Event> events;
    for (std::size_t pos = 0; pos < input.size(); pos += step) {
        decoder.feed(input.substr(pos, step), events);
        if (timeouts && (pos / step) % 3 == 2) decoder.flush_timeout(events);
    }
    decoder.flush_timeout(events);
    decoder.finish_paste(events);
    if (decoder.pending() || decoder.in_paste()) std::abort();
    for (const termkit::Event& e : events) check(e);
    return 0;
}
