#include "ostrel_git/init.hpp"

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/net/stream.hpp"
#include "ostrel_git/repo/hooks.hpp"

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
    // A shorter read and write limit, so that a test of a remote that answers too late stays short.
    if (const char* ms = ::getenv("QUONDEL_TEST_GIT_IO_MS"); ms != nullptr && *ms != '\0') {
        net::Limits limits;
        limits.io = std::chrono::milliseconds(std::strtoll(ms, nullptr, 10));
        if (limits.io.count() > 0) net::set_limits(limits);
    }
#ifdef QUONDEL_GIT_HOOKS
    // Packing that takes this long (milliseconds) each time a push reports it, as a push of large files
    // does, so that a test can act while it lasts.
    if (const char* ms = ::getenv("QUONDEL_TEST_GIT_PACKING_MS"); ms != nullptr && *ms != '\0') {
        const std::chrono::milliseconds slow(std::strtoll(ms, nullptr, 10));
        repo::hooks::hook() = [slow](repo::hooks::At at) {
            if (at == repo::hooks::At::Packing) std::this_thread::sleep_for(slow);
        };
    }
#endif
#endif
    return {};
}

}  // namespace ostrel_git
