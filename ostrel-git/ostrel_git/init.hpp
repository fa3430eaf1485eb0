// Starting the git service's library for the process.
#pragma once

#include "ostrel_core/errors/error.hpp"

namespace ostrel_git {

// Starts libgit2 and sets its network limits (net::limits); called once by the program before anything
// else. Success, or libgit2's error, whose text the caller only writes to standard error. A test build
// also trusts the certificate authority named by QUONDEL_TEST_GIT_CA instead of the system's, so that the
// program can reach the tests' https remote, and takes the read and write limit from QUONDEL_TEST_GIT_IO_MS
// (milliseconds) when that is set, and with hooks built in, makes a push's packing last
// QUONDEL_TEST_GIT_PACKING_MS longer each time it reports; the program itself never reads these variables.
ostrel_core::errors::Status init();

}  // namespace ostrel_git
