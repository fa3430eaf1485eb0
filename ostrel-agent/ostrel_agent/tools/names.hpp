// The names the answer to a call of a tool that does not exist recites, in the order of the tool table; kept
// as text of their own (the answer needs no schema), and a test keeps the two lists equal.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ostrel_agent::tools {

inline constexpr std::array<std::string_view, 15> NAMES{
    "glob",        "search",          "read",      "edit",     "run_python",
    "git_status",  "git_diff",        "git_log",   "git_show", "git_commit",
    "git_resolve", "git_abort_merge", "git_fetch", "git_pull", "git_push",
};

// "There is no tool “{name}”. The tools are: glob, search, …, git_push." (for the model, not translated).
std::string no_such_tool(std::string_view name);

}  // namespace ostrel_agent::tools
