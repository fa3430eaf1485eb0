// Turns the bytes a terminal sends into input events: keys (legacy control bytes, ESC prefixes for Alt,
// CSI and SS3 sequences with modifier parameters, CSI u), mouse reports in the SGR (1006), urxvt (1015)
// and X10 encodings, bracketed paste as one text, and focus changes. Bytes may arrive split anywhere;
// what cannot be decided yet is held back until more bytes come or the reader reports a timeout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "termkit/event.hpp"

namespace termkit {

class InputDecoder {
  public:
    // Longest escape sequence taken; a longer one is dropped up to its final byte.
    static constexpr std::size_t max_sequence = 256;
    // Bytes of one paste kept; the rest of a longer paste is dropped (its end is still found).
    static constexpr std::size_t max_paste = 16u << 20;
    // Digits and separators taken between ESC O and its final letter.
    static constexpr std::size_t max_ss3_params = 8;

    // Decodes `bytes` and appends the events completed so far.
    void feed(std::string_view bytes, std::vector<Event>& out);
    std::vector<Event> feed(std::string_view bytes) {
        std::vector<Event> out;
        feed(bytes, out);
        return out;
    }

    // True when bytes are held back that a timeout would decide (a lone Esc, a sequence begun).
    bool pending() const { return !held_.empty() && !in_paste_; }
    bool in_paste() const { return in_paste_; }

    // No byte came within the timeout: what is held back is decided now. A lone ESC is the Esc key, ESC
    // and one more byte is that key with Alt; an unfinished sequence or character is dropped.
    void flush_timeout(std::vector<Event>& out);
    // The end of a paste did not come: what was pasted so far is delivered as the paste.
    void finish_paste(std::vector<Event>& out);

  private:
    enum class Step { Done, Incomplete };
    Step decode_one(std::string_view s, std::size_t& used, std::vector<Event>& out);
    Step decode_ss3(std::string_view s, std::size_t& used, std::vector<Event>& out);
    Step decode_csi(std::string_view s, std::size_t start, std::size_t& used, std::vector<Event>& out);
    void paste_bytes(std::string_view bytes, std::size_t& used, std::vector<Event>& out);
    std::size_t skip_bytes(std::string_view bytes);
    void decode_held(std::vector<Event>& out);

    std::string held_;
    bool in_paste_ = false;
    std::string paste_;
    std::size_t marker_matched_ = 0;
    bool skipping_ = false;  // dropping the rest of an over-long sequence
};

}  // namespace termkit
