// Pushing the checked-out branch to the branch git's settings name for it on the remote it follows. Every
// check that needs no connection comes first; once the remote has been told what is coming (the
// negotiation), the push is no longer cancelled.
#pragma once

#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/net/ended.hpp"
#include "ostrel_git/net/wire.hpp"

namespace ostrel_git::net {

// Pushes: `Pushed`, `NothingToPush`, `Rejected`, `Cancelled` or a Problem. A first push sets the branch to
// follow what it was pushed to.
Ended push(const ostrel_core::paths::Path& vault, Wire& wire);

}  // namespace ostrel_git::net
