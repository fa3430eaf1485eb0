#include "ostrel_git/init.hpp"

#include <stdlib.h>

#include <string>
#include <utility>

#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/net/stream.hpp"

namespace ostrel_git {

ostrel_core::errors::Status init() {
    using ostrel_core::errors::Error;
    using ostrel_core::errors::ErrorKind;
    lib::init();
    if (auto failed = net::limits()) return std::unexpected(Error::own(ErrorKind::Other, std::move(*failed)));
#ifdef QUONDEL_GIT_TEST_CA
    if (const char* ca = ::getenv("QUONDEL_TEST_GIT_CA"); ca != nullptr && *ca != '\0') {
        if (const int rc = git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, ca, nullptr); rc < 0)
            return std::unexpected(Error::own(ErrorKind::Other, lib::last(rc).message));
    }
#endif
    return {};
}

}  // namespace ostrel_git
