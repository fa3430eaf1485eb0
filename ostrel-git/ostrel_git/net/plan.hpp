// A plan of a fetch, pull or push: the run made on a wire that stops once every check has passed, so
// nothing connects and nothing changes. It gives the text the user confirms and what the confirmed run
// must still find.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/net/destination.hpp"
#include "ostrel_git/net/wire.hpp"

namespace ostrel_git::net {

// The plan of the operation `op` (7 fetch, 8 push, 9 pull; any other is a fetch): the expectation and the
// text, or the run's Problem ("There is nothing to do." when it gave none).
std::expected<std::pair<Expect, std::string>, Problem> plan(const ostrel_core::paths::Path& vault,
                                                            std::uint8_t op);

}  // namespace ostrel_git::net
