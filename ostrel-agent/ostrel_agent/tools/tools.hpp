// The fifteen tools the model works on the vault with: names, the descriptions it reads and the schemas
// of their parameters, in the order they are offered. Written for the model, never translated; the table
// holds no behaviour (the turn makes a tool definition of each row, the dispatch answers the calls).
#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace ostrel_agent::tools {

// One tool.
struct Tool {
    std::string_view name;
    std::string_view description;
    // Builds the parameter schema afresh: an object whose members are written in byte order of their keys.
    nlohmann::json (*schema)();
};

// The tools in the order they are offered; the rows whose names begin with "git_" only in a repository.
extern const std::array<Tool, 15> TOOLS;

// Whether a tool is one of git's, offered only when the vault is a read repository.
bool is_git(const Tool& tool);

}  // namespace ostrel_agent::tools
