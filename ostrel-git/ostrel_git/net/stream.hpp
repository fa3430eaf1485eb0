// The sockets libgit2 talks to remotes over: our own standard stream, registered once for the process, so
// that a connect and every read and write end within time limits, and a cancel request stops a run even
// while the remote is silent (libgit2 1.5.1 has neither). libgit2's TLS and its proxy CONNECT run over it.
// Certificate checks stay libgit2's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ostrel_git::net {

// How long a connect may take (per address tried) and a read or write may wait without progress.
struct Limits {
    std::chrono::milliseconds connect{30'000};
    std::chrono::milliseconds io{120'000};
};

// What the streams of this thread's run met, kept after the run for its failure to be told rightly: the
// TLS layer above replaces a stream's error by a generic one of its own.
struct Record {
    enum Kind : std::uint8_t { None, TimedOut, Broken, Cancelled };
    Kind kind = None;
    std::string text;  // the stream's own error text; names no secret
    // A request that carries data (a fetch's negotiation, a push's commands and pack) was handed to a
    // connection: from then on the remote may have received it.
    bool posted = false;
};

// Registers the stream for the process and sets the limits of the program (connect 30 s, read and write
// 120 s). libgit2 must be started first. Nothing, or libgit2's error text.
std::optional<std::string> limits();

// Shorter limits, for tests.
void set_limits(Limits limits);

// While one lives, the streams of this thread stop a run when `cancel` is set (no longer once `*sent` is
// set: a push whose pack has begun to leave is not cancelled), and they record what they meet in this
// thread's record, which it starts empty. One per run, on the thread that calls libgit2.
class Watch {
  public:
    Watch(const std::atomic<bool>& cancel, bool* sent);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
};

// This thread's record.
const Record& record();

// Whether the server closed this thread's last connection while libgit2 kept it for its next request.
// When so, that connection takes no more: what is written to it goes nowhere and a read of it fails, so
// that the request begun on it ends with nothing sent and libgit2 drops the connection.
bool closed_by_server();

// Whether the connection found closed is still held (libgit2 has not dropped it yet).
bool holds_closed();

// Records that a request with data was handed to a connection of this thread's run.
void mark_posted();

// Called right before a push's pack (or, without one, the end of its request) leaves: false when the run
// is cancelled (nothing of the pack has left, so the remote takes nothing; the failure is recorded), else
// true, and the run is sent: from now on a cancel no longer stops it.
bool pack_going();

// How many streams the process made so far (a fetch over https makes one: TLS runs on top of it).
std::uint64_t streams_made();

}  // namespace ostrel_git::net
