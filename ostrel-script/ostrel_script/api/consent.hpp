// What a script's call needs of the user before it is served: the question of `ask` and `pick`, and the
// consent to a change of the vault.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ostrel_script/api/args.hpp"
#include "ostrel_script/run/run.hpp"

namespace ostrel_script::api {

// The kind of change a call of this name makes to the thing at `path` (none: the call has no path
// argument); none for calls that change nothing.
std::optional<run::Ask> kind_of(std::string_view name, const std::optional<ostrel_core::paths::Path>& path);

// The question an `ask` or `pick` call puts to the user, or the TypeError to answer at once; none for
// every other call.
std::optional<std::variant<run::Question, Error>> question(const run::Call& call);

// A consent question: the kind of change and the text to show, translated and filled in.
struct Consent {
    run::Ask kind;
    std::string text;

    friend bool operator==(const Consent&, const Consent&) = default;
};

// Whether the call must wait for the user's consent in this run, and with what question. `other_file`
// tells whether a file of the vault that is no note lies at a path (a `write` there replaces it).
std::optional<Consent> asks(const run::Run& run, const run::Call& call,
                            const std::function<bool(const ostrel_core::paths::Path&)>& other_file);

}  // namespace ostrel_script::api
