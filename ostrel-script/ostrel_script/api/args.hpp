// A call's arguments matched against its function's parameters, and the path texts of arguments turned
// into vault paths. Every failure is a value: an exception kind and message for the script, never thrown.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_script/run/run.hpp"
#include "ostrel_script/vault_module.hpp"

namespace ostrel_script::api {

// A Python exception for the script: its kind ("TypeError", "ValueError", ...) and message.
struct Error {
    std::string kind;
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// The arguments of one call (borrowed, and handed on where a call takes them) by parameter: positional
// argument i when there are more than i, else the keyword of the parameter's name. A name the parameters lack
// counts as absent.
class Args {
  public:
    // Refuses more positional arguments than parameters, then the first keyword in byte order that names
    // no parameter or one a positional argument covers. Present required arguments are not checked here.
    static Result<Args> make(const run::Call& call, std::span<const vault_module::Param> params);
    // The same over a call whose arguments may be handed on (`take_str`).
    static Result<Args> make(run::Call& call, std::span<const vault_module::Param> params);

    // The argument; none when absent or null.
    const nlohmann::json* get(std::string_view name) const;
    // The argument, null included; absent is an error.
    Result<const nlohmann::json*> need(std::string_view name) const;
    Result<std::string> str(std::string_view name) const;
    // `str`, the text moved out of a call given to be handed on (which then holds an empty text there): a
    // long text is handed on, not copied.
    Result<std::string> take_str(std::string_view name) const;
    // `str`, then `rel_arg`.
    Result<ostrel_core::paths::Path> path(std::string_view name) const;
    Result<std::optional<std::string>> opt_str(std::string_view name) const;
    // Integers converted; a boolean is no number.
    Result<std::optional<double>> opt_num(std::string_view name) const;
    // The parameter "line": a whole number from 0 (no float, no boolean), or none.
    Result<std::optional<std::uint64_t>> opt_line() const;

  private:
    Args(const run::Call& call, std::span<const vault_module::Param> params)
        : call_(&call), params_(params) {}
    const nlohmann::json* find(std::string_view name) const;
    Error type_error(std::string_view what, std::string_view name) const;

    const run::Call* call_;
    run::Call* handed_ = nullptr;  // the same call, when its arguments may be handed on
    std::span<const vault_module::Param> params_;
};

// The vault path a script's path text names: "/vault/" dropped once at the start, "/" trimmed at both
// ends, split at "/" and "\"; refused when empty or when a segment is empty or starts with ".". The
// message quotes the text as given.
Result<ostrel_core::paths::Path> rel_arg(std::string_view text);
// A folder text: the vault's root (an empty path) when nothing but "/" is in it, else `rel_arg`.
Result<ostrel_core::paths::Path> folder_arg(std::string_view text);

}  // namespace ostrel_script::api
