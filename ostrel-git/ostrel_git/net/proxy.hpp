// The proxy of a remote run.
#pragma once

#include <git2.h>

namespace ostrel_git::net {

// libgit2's proxy options for a run: always its automatic detection. In libgit2 1.5.1 that reads exactly
// what names a proxy for git: remote.<name>.proxy and http.proxy of the repository's configuration, then
// https_proxy, HTTPS_PROXY, http_proxy and HTTP_PROXY (an empty one does not count), and it honours
// NO_PROXY. Linux has no system proxy setting beyond these variables, so nothing else is asked; the
// address of the remote itself is never taken for a proxy.
git_proxy_options proxy();

}  // namespace ostrel_git::net
