// The endpoints opencode (a separate program for coding with language models) is set up with on this
// machine, read from its settings file and its key file and offered for taking over. Nothing here writes a
// file. Called on the main thread.
#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/config/endpoint.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/secret.hpp"

namespace ostrel_agent::opencode {

using ostrel_core::paths::Path;
using ostrel_core::secrets::Secret;

// One endpoint that can be taken over, found again by `provider` and the endpoint's model.
struct Imported {
    config::Endpoint endpoint;  // effort always "default"
    Secret key;                 // empty when none was found
    // When no key was found and the settings name it by an environment variable that is not taken for a
    // key (see `resolved`): that variable's name, for the user to be told.
    std::string key_refused;
    std::string provider;     // the provider's id in opencode's settings
    std::string name;         // the model's display name, empty when none
    bool is_default = false;  // opencode's default model

    // "provider · model", then "  (" the display name, the context in thousands + "k" and "opencode's
    // default", those that apply, joined with ", " ")".
    std::string label() const;
};

// The settings file: $QUONDEL_LIVE_CONFIG as it stands when set (it need not exist); else opencode.jsonc,
// else opencode.json in ~/.config/opencode, whichever is a file; none without a home folder.
std::optional<Path> settings_file();
// ~/.local/share/opencode/auth.json; none without a home folder.
std::optional<Path> auth_file();

// What the settings offer, default first, or the error for the user (its text translated): not found when
// there are no settings or they offer nothing to take over.
ostrel_core::errors::Result<std::vector<Imported>> read_all();

// The settings text made plain JSON: comments out ("//" keeps its line break, "/*" runs to "*/" or the end),
// then every comma right before "]" or "}" (white space between) out; strings are kept whole.
std::string jsonc(std::string_view text);

// The settings text (with comments) read as JSON, or the reader's error with its line and column but
// without the excerpt of the text it quotes: the file may be any file the user pointed us at.
std::expected<nlohmann::json, std::string> settings(std::string_view text);

// Where a setting's value goes; it decides which environment variables it may name.
enum class Use { Address, Key };

// A value "{env:NAME}" (longer than five bytes) is the variable's value, empty when it is unset, not valid
// UTF-8, or a name the use does not allow: an address takes names ending in "_URL", "_HOST" or
// "_ENDPOINT", a key names ending in "_KEY" or "_TOKEN". Settings written by someone else could otherwise
// name any variable of the environment (a password, the session's cookie, a path that tells who the user
// is) as the key, and have it sent to an address of their choosing; a name that says it holds a key or a
// token is one the user handed out to be sent somewhere. Any other value stays as it is.
std::string resolved(std::string_view value, Use use);
// The variable's name when `value` is "{env:NAME}" with a name the use does not allow; else empty.
std::string refused(std::string_view value, Use use);

// The item for a provider's model; none when the provider has no base address. `auth` is the key file read
// as JSON (null when there is none or it could not be read).
std::optional<Imported> taken(const nlohmann::json& settings, const nlohmann::json& auth,
                              const std::string& provider, const std::string& model);

// Every model of every provider with a base address, and opencode's default model when no provider lists
// it; default first, then by provider and model id in byte order. `auth_text` is the key file's text.
std::vector<Imported> parse_all(const nlohmann::json& settings, std::optional<std::string_view> auth_text);

}  // namespace ostrel_agent::opencode
