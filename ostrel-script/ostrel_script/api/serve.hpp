// Serving a script's call once it needs no question and no further consent: the dispatch by the call's
// exact name, and the answer written back to the runner.
#pragma once

#include <nlohmann/json.hpp>

#include "ostrel_script/api/writing.hpp"
#include "ostrel_script/run/run.hpp"

namespace ostrel_script::api {

// The call's result or error, by its exact name: the reading calls, the creating and editing calls, the
// moving calls, then those of bases and those of canvases; any other name is an AttributeError.
Result<nlohmann::json> serve(Lent& lent, run::Call& call);

// Serves the call of the run (`active` from the run itself; every other call with the vault's script-edit
// switch on) and writes the result or error to its runner; a runner that cannot be written to loses the
// run.
void answer(Lent& lent, run::Run& run, run::Call call);

}  // namespace ostrel_script::api
