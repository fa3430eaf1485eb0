/*
 * Keeps a comma-separated list of step names from the environment and tells whether a given step
 * is on it; without the build macro the answer is false.
 */
#include "quondel_script/faults.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace quondel_script {
#ifdef QUONDEL_SCRIPT_FAULTS
namespace {

std::string& armed_steps() {
    static std::string steps;
    return steps;
}

}  // namespace
#endif

void arm_faults() {
#ifdef QUONDEL_SCRIPT_FAULTS
    if (const char* named = std::getenv("QUONDEL_SCRIPT_FAULTS")) armed_steps() = named;
#endif
}

bool faulted(std::string_view step) {
#ifdef QUONDEL_SCRIPT_FAULTS
    const std::string_view list = armed_steps();
    std::size_t at = 0;
    while (at <= list.size()) {
        // After the last comma find returns npos, so min ends the last name at the list's size;
        // `at` then becomes size + 1, which stops the loop.
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (list.substr(at, comma - at) == step) {
            errno = EPERM;
            return true;
        }
        at = comma + 1;
    }
#else
    (void)step;
#endif
    return false;
}

}  // namespace quondel_script
