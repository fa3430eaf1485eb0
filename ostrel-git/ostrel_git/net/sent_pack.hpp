// A push's pack made from what the repository's own packs hold: an object a local pack stores whole is
// copied into the pack sent as its compressed bytes, a delta whose base is sent too is copied as a delta
// on that base's id, and only the rest is read and compressed anew, each object whole (no delta search).
// libgit2 1.5's packbuilder reads, searches deltas for and compresses every object again, which from a
// packed repository costs several times what git's push does. Each entry copied is checked against the
// CRC-32 its pack's index keeps before anything leaves, so a damaged pack is told and nothing is sent.
// Memory holds the packs' indexes, the list of objects and at most one object read whole.
#pragma once

#include <git2.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_git::net {

// What a push sends, and where each object is taken from.
struct Sending;

// The objects reachable from `tip` and from none of `have` (what the remote holds; ids unknown here are
// passed over). nullptr when no local pack holds any of them, or they cannot be listed: libgit2 packs the
// push then. A text naming the pack and the object when an entry to copy fails its check.
std::expected<std::shared_ptr<Sending>, std::string> plan_sending(git_repository* repo, const git_oid& tip,
                                                                  const std::vector<git_oid>& have);

// Writes the pack (header, entries, checksum) through `out`, which takes every byte or fails (its code is
// returned). `progress` hears each object written (number written, all, bytes). 0, or <0 with libgit2's
// error set.
using PackOut = std::function<int(const char*, std::size_t)>;
using PackProgress = std::function<void(unsigned, unsigned, std::size_t)>;
int write_pack(Sending& plan, const PackOut& out, const PackProgress& progress);

// A push of this thread that sends its own pack, set by the push before libgit2 runs it. The transport
// reads the remote's branches (the advertisement of receive-pack) and makes the plan; when there is one, it
// adds the pushed commit to the advertisement under `kSentRef`, so that libgit2's packbuilder finds nothing
// to send (and reads and searches nothing); once the push's commands have left, the plan's pack follows
// and libgit2's empty pack goes nowhere. The remote's answer is libgit2's to read, as always.
struct OwnSend {
    git_repository* repo = nullptr;
    git_oid tip{};
    PackProgress progress;
    std::shared_ptr<Sending> plan;
    // The text naming a pack found damaged: the push stopped before anything was sent.
    std::optional<std::string> damaged;
};

inline constexpr std::string_view kSentRef = "refs/quondel/sent";

// The advertisement `said` (pkt-lines: the service's line and its flush, then the branches) read for
// `own`: the plan made (into `own`), and the advertisement with the pushed commit added; none when libgit2
// packs (or the advertisement is not one); the damaged pack's text.
std::expected<std::optional<std::string>, std::string> take_over(OwnSend& own, std::string_view said);

// Where a push's commands end in `written` (after their flush), or none when they do not end there.
std::optional<std::size_t> commands_end(std::string_view written);

// While one lives, this thread's push sends `own`'s pack.
class SendingOwn {
  public:
    explicit SendingOwn(OwnSend* own);
    ~SendingOwn();
    SendingOwn(const SendingOwn&) = delete;
    SendingOwn& operator=(const SendingOwn&) = delete;
};

// This thread's push that sends its own pack, or nullptr.
OwnSend* own_send();

}  // namespace ostrel_git::net
