// SipHash-1-3 with both keys zero: a 64-bit hash of bytes that is the same on every machine and in every
// run, for names kept on disk and for fingerprints compared later.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel_core::text {

// One compression round per 8-byte block, three finalisation rounds, keys 0 and 0.
std::uint64_t sip_hash13(std::string_view bytes);

}  // namespace ostrel_core::text
