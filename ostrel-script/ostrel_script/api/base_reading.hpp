// The calls that read a vault's `.base` files: base, query, base_csv, base_markdown and base_views. A view
// of a base is run over the vault's rows and its outcome given to the script as JSON values, as CSV text or
// as a Markdown table; nothing is written.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_script/api/writing.hpp"

namespace ostrel_core::bases {
struct Results;
}  // namespace ostrel_core::bases
namespace ostrel_core::bases::expr {
class Index;
class Value;
}  // namespace ostrel_core::bases::expr

namespace ostrel_script::api::bases {

using ostrel_core::bases::Base;

// The outcome of a base call; none when the name is none of the base calls.
std::optional<Result<nlohmann::json>> serve(Lent& lent, run::Call& call);

// The text of the base at the path: another file of the vault with the extension "base" (any case), read
// from the UI's open text or the file.
Result<std::string> base_text(Lent& lent, const Path& path);
// The base at the path, read from its `base_text`; one that cannot be read is a ValueError with its read
// problem.
Result<Base> load(Lent& lent, const Path& path);
// The base, or a ValueError with its read problem.
Result<Base> readable(Base base);
// The position of the view the argument "view" chooses: none or absent the first, a whole number from 0 a
// position, a text the first view of exactly that name; anything else is a ValueError naming the value.
Result<std::size_t> view_arg(std::span<const ostrel_core::bases::View> views, const Args& args,
                             std::string_view call);
// The outcome of running the view over the vault's rows: {"view", "columns", "labels", "rows", "groups",
// "total", "errors"}.
nlohmann::json results(const Vault& vault, const Base& base, std::size_t view);
// The same from a run of the view over the rows given.
nlohmann::json results(const ostrel_core::bases::expr::Index& rows, const Base& base, std::size_t view,
                       const ostrel_core::bases::Results& run);
// A formula value as the script gets it: a whole number below 9e15 in size as an integer, a value that is no
// finite number as null, a date or duration as its text, a link as its target, a file as its vault path.
nlohmann::json cell(const ostrel_core::bases::expr::Index& index,
                    const ostrel_core::bases::expr::Value& value);
// A YAML value as JSON: a real whose text is a decimal number as that number (null when not finite), else
// its text; a map key that is no string as the compact JSON of its value.
nlohmann::json from_yaml(const ostrel_core::yaml::Node& node);

}  // namespace ostrel_script::api::bases
