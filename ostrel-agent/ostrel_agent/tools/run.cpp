/*
 * Picks the tool by its name, reads its arguments one by one and hands them to `glob`, `search` or
 * `read`. The first argument that fails ends the call with its own error text, before the tool
 * runs. An optional argument without a value is passed on as none, and the tool sets the default.
 */
#include "ostrel_agent/tools/run.hpp"

#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/args.hpp"
#include "ostrel_agent/tools/find.hpp"
#include "ostrel_agent/tools/names.hpp"
#include "ostrel_agent/tools/read.hpp"

namespace ostrel_agent::tools {

Answer run(const Vault& vault, Docs& docs, std::string_view name, const nlohmann::json& args) {
    if (name == "glob") {
        auto pattern = text_arg(args, "pattern");
        if (!pattern) return Answer::failure(std::move(pattern.error()));
        return glob(vault, *pattern);
    }
    if (name == "search") {
        auto query = text_arg(args, "query");
        if (!query) return Answer::failure(std::move(query.error()));
        auto path = opt_text(args, "path");
        if (!path) return Answer::failure(std::move(path.error()));
        auto limit = opt_count(args, "limit");
        if (!limit) return Answer::failure(std::move(limit.error()));
        // The view points into the string held by `path`, which outlives the call.
        return search(vault, *query, *path ? std::optional<std::string_view>(**path) : std::nullopt, *limit);
    }
    if (name == "read") {
        auto path = text_arg(args, "path");
        if (!path) return Answer::failure(std::move(path.error()));
        auto offset = opt_count(args, "offset");
        if (!offset) return Answer::failure(std::move(offset.error()));
        auto limit = opt_count(args, "limit");
        if (!limit) return Answer::failure(std::move(limit.error()));
        return read(vault, docs, *path, *offset, *limit);
    }
    // `edit`, `run_python` and git's tools would end here too, though `NAMES` lists them, so their
    // calls must be taken out before.
    return Answer::failure(no_such_tool(name));
}

}  // namespace ostrel_agent::tools
