// The one way the editor widget stops on a broken invariant: the message goes to standard error and the
// process aborts, which the application's abort hook turns into giving the terminal back.
#pragma once

namespace tevrol {

[[noreturn]] void fatal(const char* what);

}  // namespace tevrol
