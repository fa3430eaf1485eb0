/*
 * Gives the English title of a failed operation by using its number as an index into a table. The
 * order of the table must therefore follow the numbers in `op`: `op::fetch` is 7 and finds
 * “Nothing was fetched.”
 */
#include "ostrel_core/git/ops.hpp"

#include <array>

#include "ostrel_core/git/state.hpp"

namespace ostrel_core::git {

std::string_view title(std::uint8_t operation) {
    static constexpr std::array<std::string_view, 12> titles = {
        "The commit was not made.",
        "The name and e-mail address could not be written down.",
        "The repository could not be made.",
        "The remote could not be set.",
        "Nothing was merged.",
        "The file was not marked as resolved.",
        "The merge could not be aborted.",
        "Nothing was fetched.",
        "Nothing was pushed.",
        "Nothing was pulled.",
        "The sign-in could not be kept.",
        "The sign-in could not be forgotten.",
    };
    // The bound also covers `op::none`, 255, which gets an empty title.
    return operation < titles.size() ? titles[operation] : std::string_view();
}

std::string_view title(std::uint8_t operation, const Problem& problem) {
    // Only a push has a title for an unsure end; other operations keep their usual one.
    if (problem.unsure && operation == op::push) return "Whether the push went through is not known.";
    return title(operation);
}

}  // namespace ostrel_core::git
