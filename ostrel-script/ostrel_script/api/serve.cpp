#include "ostrel_script/api/serve.hpp"

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/script/script.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_script/api/base_reading.hpp"
#include "ostrel_script/api/canvas_calls.hpp"
#include "ostrel_script/api/checks.hpp"
#include "ostrel_script/api/editing.hpp"
#include "ostrel_script/api/moving.hpp"
#include "ostrel_script/api/reading.hpp"

namespace ostrel_script::api {

namespace {

using nlohmann::json;

// The families of calls in the order they are offered a call; each serves it or says it is not theirs.
using Family = std::optional<Result<json>> (*)(Lent&, run::Call&);
constexpr Family families[] = {reading, editing, moving, bases::serve, canvas::serve};

// The parameters that name a path of the vault ("folder" names the root with an empty text); "paths" is a
// list of such names.
constexpr std::string_view path_params[] = {"path", "template", "into", "folder", "file", "out"};

// The calls that make what is missing at their path.
constexpr std::string_view making[] = {"create", "write", "create_folder", "create_base", "create_canvas"};

// A name behind a link out of the vault (`behind_link_out`) is no name of the vault for a script: it
// answers as a missing name does (`exists` False, `link` the link of a missing file, `backlinks` none), a
// call that makes what is missing refuses it as it refuses any name there (it lies outside the vault), and
// every other call refuses it as no file of the vault. A note or file that is itself a link out
// (`links_out`) is named in the lists, but no call uses it: a bookmark, a canvas card or a tab of it is
// refused here as lying outside the vault. None: the call goes its way.
std::optional<Result<json>> behind(const Lent& lent, const run::Call& call) {
    const auto params = vault_module::params_of(call.name);
    if (!params) return std::nullopt;
    auto args = Args::make(call, *params);
    if (!args) return std::nullopt;
    const auto& vault = lent.core.vault;
    const std::string_view name = call.name;
    // The calls that would take a note or file that is itself a link out; every other call refuses one in
    // its own words (the agent's reading calls say the tools do not read it).
    const bool takes_links = name == "bookmark" || name == "canvas_add" || name == "open";
    bool below = false;
    const auto hidden = [&](const json* arg, bool folder) -> std::optional<Path> {
        if (arg == nullptr || !arg->is_string()) return std::nullopt;
        const std::string& text = arg->get_ref<const std::string&>();
        auto path = folder ? folder_arg(text) : rel_arg(text);
        if (!path) return std::nullopt;
        below = ostrel_core::vault::behind_link_out(vault, *path);
        if (below || (takes_links && ostrel_core::vault::links_out(vault, *path))) return std::move(*path);
        return std::nullopt;
    };
    std::optional<Path> found;
    std::string_view matched = "paths";
    for (std::string_view param : path_params) {
        if ((found = hidden(args->get(param), param == "folder"))) {
            matched = param;
            break;
        }
    }
    if (const json* list = args->get("paths"); !found && list != nullptr && list->is_array()) {
        for (const json& item : *list) {
            if ((found = hidden(&item, false))) break;
        }
    }
    if (!found) return std::nullopt;
    if (name == "exists") return json(false);
    if (name == "link") return json("[[" + ostrel_core::paths::exact_link(*found) + "]]");
    if (name == "backlinks") return json(json::array());
    if (!below || matched == "out" || std::ranges::find(making, name) != std::end(making))
        return std::unexpected(Error{"OSError", quoted(*found) + " lies outside the vault"});
    return std::unexpected(missing(*found));
}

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
    if (auto answered = behind(lent, call)) return std::move(*answered);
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
