#include "ostrel_git/net/proxy.hpp"

namespace ostrel_git::net {

git_proxy_options proxy() {
    git_proxy_options options = GIT_PROXY_OPTIONS_INIT;
    options.type = GIT_PROXY_AUTO;
    return options;
}

}  // namespace ostrel_git::net
