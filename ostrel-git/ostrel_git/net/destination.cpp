/*
 * Hashes a copy of the address with an end byte appended, so the caller's text stays untouched.
 */
#include "ostrel_git/net/destination.hpp"

#include <string>

#include "ostrel_core/text/sip_hash.hpp"

namespace ostrel_git::net {

std::uint64_t address_hash(std::string_view address) {
    std::string bytes(address);
    bytes += '\xff';
    return ostrel_core::text::sip_hash13(bytes);
}

}  // namespace ostrel_git::net
