/*
 * Decides which calls of a script wait for the user's yes and with what words, and builds the
 * dialog for the calls that themselves put a question to the user. asks picks a text by the call's
 * name, reads the path from the raw arguments, gets the kind from kind_of and then compares it
 * with the kinds the run carries. A run without such kinds is asked about fewer calls, and one yes
 * settles the rest of it. question is independent of this and handles ask and pick alone.
 */
#include "ostrel_script/api/consent.hpp"

#include <algorithm>
#include <array>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_script/api/checks.hpp"

namespace ostrel_script::api {

namespace {

namespace i18n = ostrel_core::i18n;
using ostrel_core::paths::Path;

bool named(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first positional argument wins over the keyword "path", whatever the call. An absent
// argument, one that is no string or one that rel_arg refuses gives no path rather than an error,
// so the caller must manage without one.
std::optional<Path> path_of(const run::Call& call) {
    const nlohmann::json* arg = nullptr;
    if (!call.args.empty()) {
        arg = &call.args.front();
    } else if (auto kw = call.kwargs.find("path"); kw != call.kwargs.end()) {
        arg = &kw->second;
    }
    if (arg == nullptr || !arg->is_string()) return std::nullopt;
    auto p = rel_arg(arg->get_ref<const std::string&>());
    return p ? std::optional<Path>(std::move(*p)) : std::nullopt;
}

constexpr std::string_view bad_options = "pick(): 'options' must be a list of at least one str";

}  // namespace

// No kind means that the call needs no consent, so a new call that changes the vault has to be
// named here or it runs unasked. For the writing calls the path decides: "a/b" and "a/b.MD" count
// as notes, "a/b.csv" as a file, and so does a call without a usable path. Scripts are tested
// first, or they would be taken for one of those two.
std::optional<run::Ask> kind_of(std::string_view name, const std::optional<Path>& path) {
    if (named(name, {"trash", "merge"})) return run::Ask::Delete;
    if (named(name, {"rename", "move"})) return run::Ask::Move;
    if (named(name, {"daily", "bookmark", "unique_note"})) return run::Ask::Notes;
    if (named(name,
              {"write", "create", "append", "insert", "insert_template", "toggle_task", "set_property"})) {
        if (!path) return run::Ask::Files;
        if (ostrel_core::paths::is_script(*path)) return run::Ask::Scripts;
        return path->extension().empty() || has_ext(*path, "md") ? run::Ask::Notes : run::Ask::Files;
    }
    if (named(name,
              {"create_folder", "create_canvas", "export_pdf", "canvas_add", "canvas_connect", "add_view",
               "set_view", "create_base", "remove_view", "set_formula", "set_base_filter"})) {
        return run::Ask::Files;
    }
    return std::nullopt;
}

std::optional<std::variant<run::Question, Error>> question(const run::Call& call) {
    if (call.name != "ask" && call.name != "pick") return std::nullopt;
    auto params = vault_module::params_of(call.name);
    auto args = Args::make(call, *params);
    if (!args) return args.error();
    run::Question q;
    if (call.name == "pick") {
        auto options = args->need("options");
        if (!options) return options.error();
        const nlohmann::json& list = **options;
        // The empty list needs its own test, because all_of is true for it. The options are
        // checked before the prompt, so when both are wrong the script hears of the options.
        if (!list.is_array() || list.empty() ||
            !std::all_of(list.begin(), list.end(), [](const auto& v) { return v.is_string(); })) {
            return Error{"TypeError", std::string(bad_options)};
        }
        for (const auto& v : list) q.options.push_back(v.template get<std::string>());
    }
    auto prompt = args->str("prompt");
    if (!prompt) return prompt.error();
    q.prompt = std::string(ostrel_core::text::trim(*prompt));
    if (call.name == "ask") {
        auto fallback = args->opt_str("default");
        if (!fallback) return fallback.error();
        q.default_ = fallback->value_or("");
    }
    return q;
}

std::optional<Consent> asks(const run::Run& run, const run::Call& call,
                            const std::function<bool(const Path&)>& other_file) {
    std::string_view specific;
    if (call.name == "move") {
        specific = "The script wants to move “{}”.";
    } else if (call.name == "trash") {
        specific = "The script wants to move “{}” to the trash.";
    } else if (call.name == "merge") {
        specific = "The script wants to merge “{}” into another note.";
    } else if (call.name == "rename") {
        specific = "The script wants to rename “{}”.";
    }
    // A user's run asks only with a specific text, and never again after one yes: most calls are decided
    // here, before their path is looked at.
    if (!run.kinds() && (run.allowed() || (specific.empty() && call.name != "write"))) return std::nullopt;
    const auto path = path_of(call);
    const auto kind = kind_of(call.name, path);
    if (!kind) return std::nullopt;
    // An empty other_file function skips this test, and the write keeps its general text.
    if (call.name == "write" && path && other_file && other_file(*path)) {
        specific = "The script wants to replace “{}”.";
    }
    // Without kinds, a write that replaces no such file ends here and goes ahead unasked.
    if (!run.kinds() && specific.empty()) return std::nullopt;
    if (run.kinds()) {
        const auto& kinds = *run.kinds();
        // The kinds a run carries are those that pass without a question. With Notes alone,
        // writing "a.md" passes, while writing "a.csv" asks with the text vault.write(“a.csv”). An
        // earlier yes is not looked at for such a run.
        if (std::find(kinds.begin(), kinds.end(), *kind) != kinds.end()) return std::nullopt;
    }
    const std::string shown = path ? ostrel_core::paths::rel_str(*path) : std::string();
    if (!specific.empty()) return Consent{*kind, i18n::fill(i18n::tr(specific), {shown})};
    const std::string what =
        shown.empty() ? "vault." + call.name + "()" : "vault." + call.name + "(“" + shown + "”)";
    return Consent{*kind, i18n::fill(i18n::tr("The script wants to change the vault: {}"), {what})};
}

}  // namespace ostrel_script::api
