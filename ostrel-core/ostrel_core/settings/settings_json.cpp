// The JSON form of the settings: the writer and the tolerant reader.
#include <string.h>

#include <charconv>
#include <cmath>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/settings/settings.hpp"

namespace ostrel_core::settings {

namespace {

using nlohmann::json;

constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;
// Deeper nesting is refused before parsing: writing such a value back would recurse that deep.
constexpr int kMaxDepth = 512;

struct FlagKey {
    std::string_view name;
    bool Settings::*field;
};
constexpr FlagKey kFlags[] = {
    {"dark", &Settings::dark},
    {"readable", &Settings::readable},
    {"diff_split", &Settings::diff_split},
    {"git_suggest", &Settings::git_suggest},
    {"source_mode", &Settings::source_mode},
    {"reading", &Settings::reading},
    {"ribbon", &Settings::ribbon},
    {"smart_quotes", &Settings::smart_quotes},
    {"smart_dashes", &Settings::smart_dashes},
    {"text_replace", &Settings::text_replace},
    {"web_links", &Settings::web_links},
    {"doc_backlinks", &Settings::doc_backlinks},
};

struct TextKey {
    std::string_view name;
    std::string Settings::*field;
};
constexpr TextKey kTexts[] = {
    {"template_folder", &Settings::template_folder},
    {"attachment_folder", &Settings::attachment_folder},
    {"unique_folder", &Settings::unique_folder},
    {"hotkeys", &Settings::hotkeys},
};

std::optional<std::uint64_t> unsigned_of(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::uint32_t> u32_of(const json& v) {
    auto n = unsigned_of(v);
    if (!n || *n > kU32Max) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::optional<paths::Path> path_of(const json& v) {
    if (!v.is_string()) return std::nullopt;
    return paths::text_path(v.get_ref<const std::string&>());
}

// Every element that is a readable path; false when any was left out or the value is no array.
bool read_paths(const json& v, std::vector<paths::Path>& out) {
    if (!v.is_array()) return false;
    bool clean = true;
    for (const auto& item : v) {
        if (auto p = path_of(item)) {
            out.push_back(std::move(*p));
        } else {
            clean = false;
        }
    }
    return clean;
}

// The entries of an object whose values `take` accepts; false when any was left out or it is no object.
template <class Take>
bool read_entries(const json& v, Take take) {
    if (!v.is_object()) return false;
    bool clean = true;
    for (const auto& [key, item] : v.items()) clean = take(key, item) && clean;
    return clean;
}

float float_of(const json& v) {
    // The number's text read as a single-precision value, as the file's other writers do.
    std::string text = v.dump();
    float out = 16.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a float: infinity or zero, with the number's sign.
        double d = v.get<double>();
        out = std::fabs(d) > 1.0 ? std::copysign(HUGE_VALF, static_cast<float>(d))
                                 : std::copysign(0.0f, static_cast<float>(d));
    }
    return out;
}

bool read_limits(const json& v, content::Limits& limits) {
    if (!v.is_object()) return false;
    bool clean = true;
    for (content::Limit limit : content::kAllLimits) {
        auto it = v.find(std::string(content::key(limit)));
        if (it == v.end()) continue;
        if (auto n = u32_of(*it)) {
            content::field(limits, limit) = *n;
        } else {
            clean = false;
        }
    }
    return clean;
}

// Reads one known key into the settings: true when it was read cleanly, false when it is a problem, none
// for a key this program does not know.
std::optional<bool> read_known(Settings& s, const std::string& key, const json& v) {
    for (const auto& flag : kFlags) {
        if (key != flag.name) continue;
        if (!v.is_boolean()) return false;
        s.*flag.field = v.get<bool>();
        return true;
    }
    for (const auto& text : kTexts) {
        if (key != text.name) continue;
        if (!v.is_string()) return false;
        s.*text.field = v.get<std::string>();
        return true;
    }
    if (key == "version") return unsigned_of(v).has_value();
    if (key == "theme" || key == "language") {
        auto n = unsigned_of(v);
        if (!n) return false;
        (key == "theme" ? s.theme : s.language) = *n;
        return true;
    }
    if (key == "snapshot_minutes" || key == "snapshot_days") {
        auto n = u32_of(v);
        if (!n) return false;
        (key == "snapshot_minutes" ? s.snapshot_minutes : s.snapshot_days) = *n;
        return true;
    }
    if (key == "vaults") return read_paths(v, s.vaults);
    if (key == "recent") return read_paths(v, s.recent);
    if (key == "vault") {
        if (v.is_null()) return true;
        s.vault = path_of(v);
        return s.vault.has_value();
    }
    if (key == "accent") {
        if (v.is_null()) return true;
        if (v.is_string()) s.accent = hex_color(v.get_ref<const std::string&>());
        return s.accent.has_value();
    }
    if (key == "font_size") {
        if (!v.is_number()) return false;
        s.font_size = float_of(v);
        return true;
    }
    if (key == "agent") {
        if (!v.is_null() && !v.is_object()) return false;
        s.agent = v;
        return true;
    }
    if (key == "agent_key") {
        if (!v.is_string()) return false;
        s.agent_key = secrets::Secret(v.get_ref<const std::string&>());
        return true;
    }
    if (key == "bookmarks") {
        if (!v.is_array()) return false;
        bool clean = true;
        for (const auto& item : v) {
            std::optional<paths::Path> vault, file;
            if (item.is_array() && item.size() == 2) {
                vault = path_of(item[0]);
                file = path_of(item[1]);
            }
            if (vault && file) {
                s.bookmarks.push_back(bookmarks::Bookmark{std::move(*vault), std::move(*file)});
            } else {
                clean = false;
            }
        }
        return clean;
    }
    if (key == "sessions") {
        return read_entries(v, [&](const std::string& k, const json& item) {
            auto p = paths::text_path(k);
            if (!p || !item.is_string()) return false;
            s.sessions.insert_or_assign(std::move(*p), item.get<std::string>());
            return true;
        });
    }
    if (key == "workspaces") {
        return read_entries(v, [&](const std::string& k, const json& item) {
            if (!item.is_string()) return false;
            s.workspaces.emplace(k, item.get<std::string>());
            return true;
        });
    }
    if (key == "git_secrets") {
        return read_entries(v, [&](const std::string& k, const json& item) {
            if (!item.is_string()) return false;
            s.git_secrets.emplace(k, secrets::Secret(item.get_ref<const std::string&>()));
            return true;
        });
    }
    if (key == "git_signins") {
        return read_entries(v, [&](const std::string& k, const json& item) {
            if (!item.is_boolean()) return false;
            s.git_signins.emplace(k, item.get<bool>());
            return true;
        });
    }
    if (key == "vault_prefs") {
        return read_entries(v, [&](const std::string& k, const json& item) {
            auto p = paths::text_path(k);
            auto prefs = VaultPrefs::from_value(item);
            if (!p || !prefs) return false;
            // Two spellings of one folder: the later in key order stands.
            s.vault_prefs.insert_or_assign(std::move(*p), std::move(*prefs));
            return true;
        });
    }
    if (key == "limits") return read_limits(v, s.limits);
    return std::nullopt;
}

json float_value(float f) {
    if (!std::isfinite(f)) return nullptr;
    // The shortest text of the single-precision value, taken as a double: 13.1f is written 13.1.
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

json paths_value(const std::vector<paths::Path>& list) {
    json out = json::array();
    for (const auto& p : list) out.push_back(paths::path_text(p));
    return out;
}

// Zeroes the string of a JSON value that held a secret, before the value is released.
void wipe_string(json& v) {
    if (!v.is_string()) return;
    auto& text = v.get_ref<std::string&>();
    ::explicit_bzero(text.data(), text.size());
}

// Whether brackets nest deeper than `limit` outside strings.
bool too_deep(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::string Settings::to_json() const {
    json out(rest);
    out["version"] = 1u;
    out["vaults"] = paths_value(vaults);
    out["vault"] = vault ? json(paths::path_text(*vault)) : json(nullptr);
    json sess = json::object();
    for (const auto& [p, text] : sessions) sess[paths::path_text(p)] = text;
    out["sessions"] = std::move(sess);
    out["recent"] = paths_value(recent);
    json marks = json::array();
    for (const auto& b : bookmarks) {
        marks.push_back(
            json::array({paths::path_text(b.vault), paths::coded(b.file, paths::rel_str(b.file))}));
    }
    out["bookmarks"] = std::move(marks);
    out["workspaces"] = json(workspaces);
    for (const auto& flag : kFlags) out[std::string(flag.name)] = this->*flag.field;
    for (const auto& text : kTexts) out[std::string(text.name)] = this->*text.field;
    out["theme"] = theme;
    out["language"] = language;
    out["snapshot_minutes"] = snapshot_minutes;
    out["snapshot_days"] = snapshot_days;
    out["accent"] = accent ? json(color_text(*accent)) : json(nullptr);
    out["font_size"] = float_value(font_size);
    out["agent"] = agent;
    out["agent_key"] = std::string(agent_key.view());
    json signins = json::object();
    for (const auto& [host, refused] : git_signins) signins[host] = refused;
    out["git_signins"] = std::move(signins);
    json kept = json::object();
    for (const auto& [account, secret] : git_secrets) kept[account] = std::string(secret.view());
    out["git_secrets"] = std::move(kept);
    json prefs = json::object();
    for (const auto& [p, entry] : vault_prefs) {
        if (!entry.empty()) prefs[paths::path_text(p)] = entry.to_value();
    }
    out["vault_prefs"] = std::move(prefs);
    json caps = json::object();
    for (content::Limit limit : content::kAllLimits)
        caps[std::string(content::key(limit))] = content::field(limits, limit);
    out["limits"] = std::move(caps);

    // Invalid UTF-8 can only come from a caller's text; it is replaced rather than thrown on.
    std::string text = out.dump(2, ' ', false, json::error_handler_t::replace);
    text += '\n';
    wipe_string(out["agent_key"]);
    for (auto& [account, secret] : out["git_secrets"].items()) wipe_string(secret);
    return text;
}

Read Settings::from_json(const json& object) {
    Read read;
    if (!object.is_object()) return read;
    for (const auto& [key, value] : object.items()) {
        std::optional<bool> clean = read_known(read.settings, key, value);
        if (!clean) {
            read.settings.rest.emplace(key, value);
        } else if (!*clean) {
            read.problems.push_back(key);
        }
    }
    return read;
}

std::expected<Read, std::string> read_text(std::string_view text) {
    if (too_deep(text, kMaxDepth)) return std::unexpected("The settings nest deeper than 512 levels.");
    try {
        json parsed = json::parse(text);
        if (!parsed.is_object()) return std::unexpected("The settings are no JSON object.");
        return Settings::from_json(parsed);
    } catch (const json::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace ostrel_core::settings
