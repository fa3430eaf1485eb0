// The dispatch of the reading tools: a tool call of the model that is neither `edit`, nor `run_python`, nor
// one of git's is answered here at once, against the open vault and the documents the UI holds open.
// Nothing is written and nothing is kept between calls; every failure is an error answer for the model.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "ostrel_agent/tools/answer.hpp"

namespace ostrel_core::vault {
class Vault;
namespace write {
class Docs;
}
}  // namespace ostrel_core::vault

namespace ostrel_agent::tools {

// The answer to the call of tool `name` with `args` (the call's JSON object): `glob`, `search` and `read`,
// their results `bounded`; any other name gets "There is no tool “{}”. The tools are: …". Of `docs` only
// `text` is used.
Answer run(const ostrel_core::vault::Vault& vault, ostrel_core::vault::write::Docs& docs,
           std::string_view name, const nlohmann::json& args);

}  // namespace ostrel_agent::tools
