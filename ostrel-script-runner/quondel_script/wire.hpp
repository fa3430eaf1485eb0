// The runner's two pipes to the app: wire lines read from one, whole lines written to the other.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/proto.hpp"
#include "quondel_script/sandbox.hpp"

namespace quondel_script {

// What the runner writes to standard error when the first line is no `start`, with its line end.
inline constexpr std::string_view kNotByHand =
    "quondel-script runs a script for Quondel, which starts it; it is not run by hand.\n";

class Wire {
  public:
    explicit Wire(WireFds fds) : fds_(fds) {}

    // The next line without its end (a last line without "\n" included); none once the input has ended or
    // cannot be read.
    std::optional<std::string> read_line();

    // Writes the message as one whole line; ends the process with exit code 1 when it cannot (the app is
    // gone).
    void send(const ostrel_script::proto::FromWorker& message) const;
    // The same for a line already made, its "\n" included.
    void send_line(std::string_view line) const;

    // Printed text of the script (UTF-8): kept until a line is whole, then everything up to the last "\n"
    // goes out as one `out` message.
    void print(std::string_view text);
    // Sends what is kept of printed text, the unfinished last line (before a call and before `done`).
    void flush_printed();

    // Another thread's last word (the time limit's hard stop): sends what is kept of printed text and `line`,
    // then ends the process with exit code 0; with 1 when the wire stays busy (a write that does not end).
    [[noreturn]] void last_word(std::string_view line);

    WireFds fds() const { return fds_; }
    // The one buffer every line is written from (the filter refuses writes to the app from anywhere
    // else), and its size.
    static const void* out_buffer();
    static constexpr std::size_t kOutBufferSize = 65536;
    // The same pipes on other descriptors; what was read ahead stays.
    void moved_to(WireFds fds) { fds_ = fds; }

  private:
    void send_unlocked(std::string_view line) const;
    void flush_unlocked();

    // Held while a line is written or printed text changes.
    mutable std::timed_mutex lock_;
    WireFds fds_;
    std::string printed_;  // printed text not sent yet: no "\n" in it
    ostrel_script::proto::Lines lines_;
    bool ended_ = false;
};

}  // namespace quondel_script
