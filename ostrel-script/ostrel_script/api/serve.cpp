#include "ostrel_script/api/serve.hpp"

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/script/script.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_script/api/base_reading.hpp"
#include "ostrel_script/api/canvas_calls.hpp"
#include "ostrel_script/api/editing.hpp"
#include "ostrel_script/api/moving.hpp"
#include "ostrel_script/api/reading.hpp"

namespace ostrel_script::api {

namespace {

using nlohmann::json;

// The families of calls in the order they are offered a call; each serves it or says it is not theirs.
using Family = std::optional<Result<json>> (*)(Lent&, run::Call&);
constexpr Family families[] = {reading, editing, moving, bases::serve, canvas::serve};

Result<json> active_of(const Lent& lent, const run::Run& run, const run::Call& call) {
    auto args = Args::make(call, *vault_module::params_of("active"));
    if (!args) return std::unexpected(args.error());
    // A note inside a folder a link leads out to is not named, as in the lists.
    const auto& active = run.active();
    if (!active || !ostrel_core::vault::Listed(lent.core.vault)(*active)) return json(nullptr);
    return json(ostrel_core::paths::rel_str(*active));
}

}  // namespace

Result<json> serve(Lent& lent, run::Call& call) {
    for (Family family : families) {
        if (auto served = family(lent, call)) return std::move(*served);
    }
    return std::unexpected(Error{"AttributeError", "module 'vault' has no attribute '" + call.name + "'"});
}

void answer(Lent& lent, run::Run& run, run::Call call) {
    Result<json> result = json();
    if (call.name == "active") {
        result = active_of(lent, run, call);
    } else {
        ostrel_core::script::Writing by_script(lent.core.vault);
        Lent served{lent.core, lent.docs, lent.effects, lent.agent || run.kinds().has_value()};
        result = serve(served, call);
    }
    proto::ToWorker message;
    if (result) {
        message.msg = proto::ToWorker::Return{std::move(*result)};
    } else {
        message.msg =
            proto::ToWorker::Raise{std::move(result.error().kind), std::move(result.error().message)};
    }
    if (!run.tell(message)) run.lost();
}

}  // namespace ostrel_script::api
