#include "ostrel_git/lib/lib.hpp"

#include <mutex>

namespace ostrel_git::lib {

void init() {
    static std::once_flag once;
    // Never shut down: threads of the service may still hold handles while the process ends.
    std::call_once(once, [] { git_libgit2_init(); });
}

std::string hex(const git_oid& oid) {
    char buf[GIT_OID_HEXSZ + 1];
    git_oid_tostr(buf, sizeof buf, &oid);
    return buf;
}

Error last(int code) {
    const git_error* e = git_error_last();
    Error out{code, e != nullptr && e->message != nullptr ? e->message
                                                          : "git failed (" + std::to_string(code) + ")"};
    while (!out.message.empty() && (out.message.back() == '\n' || out.message.back() == ' '))
        out.message.pop_back();
    return out;
}

}  // namespace ostrel_git::lib
