/*
 * Prints and flushes the message, then aborts, so no destructors run.
 */
#include "tevrol/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace tevrol {

void fatal(const char* what) {
    std::fprintf(stderr, "tevrol: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace tevrol
