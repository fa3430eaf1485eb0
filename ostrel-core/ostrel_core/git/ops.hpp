// The git service's operations by number, shared by the core's git commands, the shell's tick and the git
// panel, and the title that heads every failure notice of an operation.
#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel_core::git {

namespace op {
inline constexpr std::uint8_t commit = 0;
inline constexpr std::uint8_t identify = 1;
inline constexpr std::uint8_t init = 2;
inline constexpr std::uint8_t set_remote = 3;
inline constexpr std::uint8_t merge = 4;
inline constexpr std::uint8_t resolve = 5;
inline constexpr std::uint8_t abort_merge = 6;
inline constexpr std::uint8_t fetch = 7;
inline constexpr std::uint8_t push = 8;
inline constexpr std::uint8_t pull = 9;
inline constexpr std::uint8_t sign_in = 10;
inline constexpr std::uint8_t sign_out = 11;
// What `Host::doing` answers while no operation is under way.
inline constexpr std::uint8_t none = 255;
}  // namespace op

// The English title of the operation's failure notices ("" for a number that names none); translated
// where it is shown.
std::string_view title(std::uint8_t operation);

// The English titles of the refusals of the git commands that are no operation of the service.
inline constexpr std::string_view kShowChanges = "The changes could not be shown.";
inline constexpr std::string_view kShowHistory = "The file history could not be shown.";
inline constexpr std::string_view kCancel = "Nothing was cancelled.";
inline constexpr std::string_view kSuggest = "No commit message was suggested.";
inline constexpr std::string_view kAgentHelp = "The agent was not asked to help.";

struct Problem;
// The title of the operation's failure notice for `problem`: `title`, unless the operation's request had
// gone out when it failed, so that it may have been carried out all the same (a push the remote may have
// taken): then a title that says so.
std::string_view title(std::uint8_t operation, const Problem& problem);

}  // namespace ostrel_core::git
