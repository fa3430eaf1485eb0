// The reader of a stream of server-sent events, as the model endpoints send their replies: bytes in, in
// pieces cut anywhere (inside a line, a line end or a character), whole events out. Lines end with CR, LF
// or CRLF; `data:` lines of one event are joined with "\n"; ":" lines are comments; a blank line ends an
// event. Memory is bounded: an event (with the line being read) past `kEventLimit` bytes fails the stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_agent::llm {

struct SseEvent {
    std::string event;  // the `event:` field; empty when none was given
    std::string data;
    std::string id;  // the last `id:` seen on the stream so far
    friend bool operator==(const SseEvent&, const SseEvent&) = default;
};

class SseReader {
  public:
    static constexpr std::size_t kEventLimit = std::size_t{16} << 20;

    // Reads `bytes`, appending the events they complete to `out`; false once the stream failed (an event
    // too long), after which nothing more is read.
    bool feed(std::string_view bytes, std::vector<SseEvent>& out);
    [[nodiscard]] bool failed() const { return failed_; }
    // Whether an event was begun and not ended (its fields are dropped when the stream ends).
    [[nodiscard]] bool partial() const { return !line_.empty() || has_data_ || !event_.empty(); }

  private:
    void line(std::vector<SseEvent>& out);

    std::string line_;  // the line being read
    std::string data_;
    std::string event_;
    std::string id_;
    bool has_data_ = false;
    bool after_cr_ = false;  // the last byte was a CR: an LF next belongs to it
    bool started_ = false;   // past a byte-order mark at the start
    bool failed_ = false;
};

}  // namespace ostrel_agent::llm
