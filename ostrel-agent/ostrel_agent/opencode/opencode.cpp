/*
 * Reads opencode's settings and key file into a sorted list of endpoints. read_all drives it:
 * settings_file and auth_file give the paths, settings turns the text into JSON by way of jsonc,
 * and parse_all has taken build an item for each model. Within taken, resolved replaces
 * "{env:NAME}" values and refused names a variable that was turned down. Trouble with the settings
 * ends the reading with an error, while trouble with the key file only costs the keys it holds.
 */
#include "ostrel_agent/opencode/opencode.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::opencode {

namespace {

using nlohmann::json;
namespace i18n = ostrel_core::i18n;

std::optional<std::string> home() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as none; otherwise the paths built from it would start at the root
    // folder.
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::string(home);
}

bool is_file(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Null or a value that is no object gives null, so lookups can be nested and a gap at any level
// comes out as null at the end.
const json* member(const json* object, const std::string& name) {
    if (object == nullptr || !object->is_object()) return nullptr;
    auto it = object->find(name);
    return it == object->end() ? nullptr : &*it;
}

// The pointer leads into the JSON value itself and is good only while that value lives unchanged.
const std::string* text(const json* object, const std::string& name) {
    const json* value = member(object, name);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::uint32_t> context_of(const json* value) {
    if (value == nullptr) return std::nullopt;
    // Unsigned comes first because is_number_integer is true for unsigned numbers as well. A
    // fraction, a negative number or one above UINT32_MAX gives none.
    if (value->is_number_unsigned()) {
        auto n = value->get<std::uint64_t>();
        if (n <= UINT32_MAX) return static_cast<std::uint32_t>(n);
    } else if (value->is_number_integer()) {
        auto n = value->get<std::int64_t>();
        if (n >= 0 && n <= static_cast<std::int64_t>(UINT32_MAX)) return static_cast<std::uint32_t>(n);
    }
    return std::nullopt;
}

// Provider and model id of the settings' default model ("provider/model"), none without a "/".
std::optional<std::pair<std::string, std::string>> default_model(const json& settings) {
    const std::string* model = text(&settings, "model");
    if (model == nullptr) return std::nullopt;
    const auto slash = model->find('/');
    if (slash == std::string::npos) return std::nullopt;
    // Split at the first "/" only, since a model id may hold more of them: "a/b/c" is provider "a"
    // and model "b/c".
    return std::pair{model->substr(0, slash), model->substr(slash + 1)};
}

bool names_allowed(std::string_view name, Use use) {
    if (use == Use::Key) return name.ends_with("_KEY") || name.ends_with("_TOKEN");
    return name.ends_with("_URL") || name.ends_with("_HOST") || name.ends_with("_ENDPOINT");
}

// Copies the string starting at `at` (a double quote) into `out`; gives the index after its closing quote.
std::size_t copy_string(std::string_view text, std::size_t at, std::string& out) {
    out += text[at++];
    while (at < text.size()) {
        const char c = text[at++];
        out += c;
        if (c == '\\') {
            // The character after a backslash is copied along unseen, so an escaped quote does not
            // end the string. A string that is never closed runs to the end of the text.
            if (at < text.size()) out += text[at++];
        } else if (c == '"') {
            break;
        }
    }
    return at;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string could_not_read(std::string_view why) {
    std::string out(i18n::tr("opencode's settings could not be read."));
    out += " (";
    out += why;
    out += ')';
    return out;
}

}  // namespace

std::string Imported::label() const {
    std::string out = provider + " · " + endpoint.model;
    std::vector<std::string> more;
    // A display name equal to the model id would only repeat what the label already says.
    if (!name.empty() && name != endpoint.model) more.push_back(name);
    // Whole thousands, rounded down: 128000 shows as "128k", 200500 as "200k".
    if (endpoint.context_size) more.push_back(std::to_string(*endpoint.context_size / 1000) + "k");
    if (is_default) more.emplace_back(i18n::tr("opencode's default"));
    if (more.empty()) return out;
    out += "  (";
    for (std::size_t i = 0; i < more.size(); ++i) {
        if (i > 0) out += ", ";
        out += more[i];
    }
    out += ')';
    return out;
}

std::optional<Path> settings_file() {
    if (const char* named = std::getenv("QUONDEL_LIVE_CONFIG")) return Path(std::string(named));
    auto at = home();
    if (!at) return std::nullopt;
    for (const char* name : {"/.config/opencode/opencode.jsonc", "/.config/opencode/opencode.json"}) {
        std::string path = *at + name;
        if (is_file(path)) return Path(std::move(path));
    }
    return std::nullopt;
}

std::optional<Path> auth_file() {
    auto at = home();
    if (!at) return std::nullopt;
    return Path(*at + "/.local/share/opencode/auth.json");
}

std::string jsonc(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            i = copy_string(text, i, plain);
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const auto end = text.find('\n', i + 2);
            i = end == std::string_view::npos ? text.size() : end;  // the line break stays
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const auto end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            plain += c;
            ++i;
        }
    }
    std::string out;
    out.reserve(plain.size());
    for (std::size_t i = 0; i < plain.size();) {
        const char c = plain[i];
        if (c == '"') {
            i = copy_string(plain, i, out);
            continue;
        }
        ++i;
        if (c == ',') {
            // Only looks ahead: the white space after a dropped comma is still copied by the next
            // rounds.
            std::size_t next = i;
            while (next < plain.size() && is_blank(plain[next])) ++next;
            if (next < plain.size() && (plain[next] == ']' || plain[next] == '}')) continue;
        }
        out += c;
    }
    return out;
}

std::expected<json, std::string> settings(std::string_view text) {
    try {
        return json::parse(jsonc(text));
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 7: syntax error while parsing
        // value - invalid literal; last read: '…'; expected …": the id goes, and from the quoted excerpt on.
        std::string why = e.what();
        if (why.starts_with("[json.exception.")) {
            const auto end = why.find("] ");
            if (end != std::string::npos) why.erase(0, end + 2);
        }
        // This runs after the id is cut off, and a message without an excerpt stays whole.
        if (const auto excerpt = why.find("; last read: "); excerpt != std::string::npos) why.resize(excerpt);
        return std::unexpected(std::move(why));
    }
}

std::string resolved(std::string_view value, Use use) {
    // The size test keeps "{env:" and "}" from overlapping. In "{env:MY_KEY}", 12 bytes long, the
    // name starts at 5 and is 12 - 6 = 6 bytes. "{env:}" has an empty name, which no use allows,
    // so it gives an empty value.
    if (value.size() <= 5 || !value.starts_with("{env:") || !value.ends_with("}")) return std::string(value);
    const std::string name(value.substr(5, value.size() - 6));
    // getenv stops at a NUL byte, so a name with one before its "_KEY" would pass the test of its
    // ending yet read a different, shorter variable.
    if (name.find('\0') != std::string::npos || !names_allowed(name, use)) return {};
    const char* set = std::getenv(name.c_str());
    if (set == nullptr || !ostrel_core::text::is_valid_utf8(set)) return {};
    return set;
}

// Recognises the same form as resolved and must change together with it. An allowed variable that
// is merely unset gives empty here, so the user is not told that its name was refused.
std::string refused(std::string_view value, Use use) {
    if (value.size() <= 5 || !value.starts_with("{env:") || !value.ends_with("}")) return {};
    std::string name(value.substr(5, value.size() - 6));
    if (names_allowed(name, use)) return {};
    return name;
}

std::optional<Imported> taken(const json& settings, const json& auth, const std::string& provider,
                              const std::string& model) {
    const json* at = member(member(&settings, "provider"), provider);
    const json* options = member(at, "options");
    const std::string* base = text(options, "baseURL");
    if (base == nullptr) return std::nullopt;
    Imported item;
    item.endpoint.base_url = resolved(*base, Use::Address);
    // Tested after resolving, so an address whose variable is unset or not allowed drops the item
    // just as a blank one does.
    if (ostrel_core::text::trim(item.endpoint.base_url).empty()) return std::nullopt;
    std::string key;
    const std::string* written = text(options, "apiKey");
    if (written != nullptr) key = resolved(*written, Use::Key);
    // The key in the settings wins; the key file is asked only when that one is missing or
    // resolved to nothing, and only its entries of type "api" count.
    if (key.empty()) {
        const json* entry = member(&auth, provider);
        const std::string* type = text(entry, "type");
        const std::string* stored = text(entry, "key");
        if (type != nullptr && *type == "api" && stored != nullptr) key = *stored;
    }
    // Set only when both sources gave no key: a key from the key file makes the refused variable
    // of no interest.
    if (key.empty() && written != nullptr) item.key_refused = refused(*written, Use::Key);
    item.key = Secret(key);
    std::fill(key.begin(), key.end(), '\0');
    const std::string* npm = text(at, "npm");
    // Any package name containing "anthropic" picks that protocol; every other one, or none at
    // all, is treated as OpenAI's.
    item.endpoint.kind = npm != nullptr && npm->find("anthropic") != std::string::npos
                             ? config::Kind::Anthropic
                             : config::Kind::OpenAi;
    // Null for a default model that its provider does not list. The item is still made, just
    // without a context size and display name.
    const json* listed = member(member(at, "models"), model);
    item.endpoint.model = model;
    item.endpoint.context_size = context_of(member(member(listed, "limit"), "context"));
    item.endpoint.effort = config::Effort::Default;
    if (const std::string* name = text(listed, "name")) item.name = *name;
    item.provider = provider;
    const auto chosen = default_model(settings);
    item.is_default = chosen && chosen->first == provider && chosen->second == model;
    return item;
}

std::vector<Imported> parse_all(const json& settings, std::optional<std::string_view> auth_text) {
    json auth = nullptr;
    if (auth_text) {
        // Parsed without exceptions: a damaged key file becomes null, in which member finds
        // nothing, so the models are still offered.
        auth = json::parse(*auth_text, nullptr, false);
        if (auth.is_discarded()) auth = nullptr;
    }
    std::vector<Imported> out;
    if (const json* providers = member(&settings, "provider");
        providers != nullptr && providers->is_object()) {
        for (const auto& [provider, at] : providers->items()) {
            const json* models = member(&at, "models");
            if (models == nullptr || !models->is_object()) continue;
            for (const auto& [model, unused] : models->items()) {
                if (auto item = taken(settings, auth, provider, model)) out.push_back(std::move(*item));
            }
        }
    }
    // Looks at the items made so far, so a default model already among them is not added a second
    // time.
    const bool listed = std::ranges::any_of(out, [](const Imported& i) { return i.is_default; });
    if (auto chosen = default_model(settings); chosen && !listed) {
        // The provider still needs a base address here; without one taken gives nothing and the
        // list has no default.
        if (auto item = taken(settings, auth, chosen->first, chosen->second)) out.push_back(std::move(*item));
    }
    std::ranges::stable_sort(out, [](const Imported& a, const Imported& b) {
        // The default goes before all others whatever its provider; only items alike in this are
        // compared by provider, then by model.
        if (a.is_default != b.is_default) return a.is_default;
        if (a.provider != b.provider) return a.provider < b.provider;
        return a.endpoint.model < b.endpoint.model;
    });
    return out;
}

ostrel_core::errors::Result<std::vector<Imported>> read_all() {
    using ostrel_core::errors::Error;
    using ostrel_core::errors::ErrorKind;
    const auto file = settings_file();
    if (!file)
        return std::unexpected(
            Error::own(ErrorKind::NotFound,
                       std::string(i18n::tr("No settings of opencode were found on this machine."))));
    auto text = ostrel_core::fs::read_text(*file);
    // The kind of the file error is kept, so a settings file that was named but does not exist can
    // still be told from one that could not be read.
    if (!text) return std::unexpected(Error::own(text.error().kind(), could_not_read(text.error().text())));
    std::optional<std::string> auth;
    if (const auto at = auth_file()) {
        // A failed read is passed over on purpose: the keys may stand in the settings themselves,
        // and an item without a key can still be taken over.
        if (auto read = ostrel_core::fs::read_text(*at)) auth = std::move(*read);
    }
    auto value = settings(*text);
    if (!value) return std::unexpected(Error::own(ErrorKind::InvalidData, could_not_read(value.error())));
    auto found = parse_all(*value, auth);
    if (auth) std::fill(auth->begin(), auth->end(), '\0');
    // An empty list is turned into an error, so a caller that gets a list can count on at least
    // one item.
    if (found.empty()) {
        return std::unexpected(Error::own(
            ErrorKind::NotFound,
            std::string(i18n::tr(
                "opencode's settings set up no model at a provider with an address of its own (“baseURL”): "
                "there is none to take over."))));
    }
    return found;
}

}  // namespace ostrel_agent::opencode
