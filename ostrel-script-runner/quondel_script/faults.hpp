// Set-up steps that a test build fails on purpose, so that tests can watch the runner fail closed at each.
// QUONDEL_SCRIPT_FAULTS holds step names separated by commas (as the set-up names them: "unshare",
// "bind:/vault", "filter:load", ...); it is read once at start, before the environment is cleared. A release
// build has no faults and reads nothing. "abi:x32" and "abi:i386" instead make the call native code of a
// script could make through another ABI, right before the script runs.
#pragma once

#include <string_view>

namespace quondel_script {

// Reads QUONDEL_SCRIPT_FAULTS (a test build only).
void arm_faults();

// True, with errno set to EPERM, when the step is armed to fail; the caller then fails as if its call had.
bool faulted(std::string_view step);

}  // namespace quondel_script
