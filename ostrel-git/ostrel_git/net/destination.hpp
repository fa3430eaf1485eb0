// Where a remote run goes (its Destination, recorded once its checks passed) and what a confirmed run must
// still find (its Expect, made from a plan the user confirmed or from a run asked for again after a
// sign-in).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/git/standing.hpp"

namespace ostrel_git::net {

// What a run talks to: the local branch (full name; empty for a fetch without a branch), the remote's
// address as shown, the branch on the other side (full name: pushed to, or merged; empty for a fetch), and
// a hash of the address exactly as used, sign-in details included.
struct Destination {
    std::string source;
    std::string shown;
    std::string target;
    std::uint64_t address_hash = 0;
    friend bool operator==(const Destination&, const Destination&) = default;
};

// What a confirmed run must still find: the plan's destination; where the repository stood then; whether
// the user confirmed a plan (rather than a sign-in asked for); for a push, the branch's commit then.
struct Expect {
    std::string source;
    std::string shown;
    std::string target;
    std::uint64_t address_hash = 0;
    std::optional<ostrel_core::git::Standing> standing;
    bool planned = false;
    std::optional<std::string> commit;
    friend bool operator==(const Expect&, const Expect&) = default;
};

// SipHash-1-3 with both keys 0 over the address's bytes and one byte 0xFF. Only ever compared in memory.
std::uint64_t address_hash(std::string_view address);

}  // namespace ostrel_git::net
