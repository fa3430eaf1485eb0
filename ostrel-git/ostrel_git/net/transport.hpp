// The transport of a run over http and https: libgit2's own smart http transport, with one thing added.
// libgit2 keeps the connection of one request for the next; when the server closed it meanwhile (an idle
// connection, as a push's packing makes one), a request would go into it and break. Such a request is
// sent again on a new connection instead; nothing of it had left.
#pragma once

#include <git2.h>

namespace ostrel_git::net {

// libgit2's transport callback (git_remote_callbacks::transport): the transport above for an http or
// https address, libgit2's own choice for any other.
int transport(git_transport** out, git_remote* owner, void* payload);

}  // namespace ostrel_git::net
