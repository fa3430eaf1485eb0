// The dispatch of the reading tools: a tool call of the model that is neither `edit`, nor `run_python`, nor
// one of git's is answered here at once, against the open vault and the documents the UI holds open.
// Nothing is written and nothing is kept between calls; every failure is an error answer for the model.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ostrel_agent/tools/answer.hpp"
#include "ostrel_agent/tools/source.hpp"

namespace ostrel_agent::tools {

// The answer to the call of tool `name` with `args` (the call's JSON object): `glob`, `search` and `read`,
// their results `bounded`; any other name gets "There is no tool “{}”. The tools are: …". Of `docs` only
// `text` is used.
Answer run(const Vault& vault, Docs& docs, std::string_view name, const nlohmann::json& args);

}  // namespace ostrel_agent::tools
