// The calls that make and change `.base` files: create_base, add_view, set_view, remove_view,
// set_base_filter and set_formula. A change is made on the base's kept YAML document, so that what it does
// not touch stays as it is; a change that would give the base a problem it did not have is refused; the
// changed text is written only while the file still holds the text it was made from.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "ostrel_script/api/base_reading.hpp"

namespace ostrel_script::api::bases {

// The outcome of a base editing call; none when the name is none of them.
std::optional<Result<nlohmann::json>> serve_edit(Lent& lent, run::Call& call);

// A change of a base; its error ends the call with nothing written.
using Change = std::function<Checked(Base&)>;
// Reads the base at the path, applies the change, refuses the first problem the base did not have before,
// and writes the base's text in place of the text read. Gives None.
Result<nlohmann::json> edit(Lent& lent, const Path& path, const Change& change);
// The argument "options": none when absent or None, a dict, else a TypeError naming the call.
Result<std::optional<nlohmann::json>> options(const Args& args, std::string_view call);

}  // namespace ostrel_script::api::bases
