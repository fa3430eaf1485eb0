#include "ostrel_git/init.hpp"

#include <stdlib.h>

#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/net/stream.hpp"

namespace ostrel_git {

std::optional<std::string> init() {
    lib::init();
    if (auto failed = net::limits()) return failed;
#ifdef QUONDEL_GIT_TEST_CA
    if (const char* ca = ::getenv("QUONDEL_TEST_GIT_CA"); ca != nullptr && *ca != '\0') {
        if (const int rc = git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, ca, nullptr); rc < 0)
            return lib::last(rc).message;
    }
#endif
    return std::nullopt;
}

}  // namespace ostrel_git
