// The `vault` module that scripts reach the vault through: its 52 functions, each a row of name, signature
// and help text. The one definition of the module's surface: the runner makes one function per row, the
// app serves each call by its name and matches its arguments against the row's parameters, and the
// agent's skill text lists the rows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace ostrel_script::vault_module {

// One function of the module.
struct Row {
    std::string_view name;       // lower case, with underscores
    std::string_view signature;  // Python style: "read(path)", "ask(prompt, default=\"\")"
    std::string_view help;
};

// One parameter of a function, as its signature names it.
struct Param {
    std::string_view name;
    // The default as the signature writes it (`""`, `None`, `True`, `"table"`); none for a required one.
    std::optional<std::string_view> fallback;
};

// The rows in their order; read-only, 52 of them.
std::span<const Row> rows();

// The parameters of row `row` (below rows().size()), read from its signature once.
std::span<const Param> params(std::size_t row);

// The parameters of the function of that name; none when the module has no such function.
std::optional<std::span<const Param>> params_of(std::string_view name);

}  // namespace ostrel_script::vault_module
