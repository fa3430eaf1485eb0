// The proxy of a remote run.
#pragma once

#include <git2.h>

#include <string>
#include <string_view>

namespace ostrel_git::net {

// libgit2's proxy options for a run that talks to the remote `remote_name` of `repo` (empty: an unnamed
// remote). The remote's own remote.<name>.proxy, when set, is used as given: libgit2 reads it only for a
// remote it looked up by name, and the runs make theirs without a lookup. Otherwise libgit2's automatic
// detection, which in libgit2 1.5.1 reads what else names a proxy for git: http.proxy of the repository's
// configuration, then https_proxy, HTTPS_PROXY, http_proxy and HTTP_PROXY (an empty one does not count),
// honouring NO_PROXY. Linux has no system proxy setting beyond these, so nothing else is asked; the address
// of the remote itself is never taken for a proxy. `url` keeps the proxy's address alive for the options.
git_proxy_options proxy(git_repository* repo, std::string_view remote_name, std::string& url);

}  // namespace ostrel_git::net
