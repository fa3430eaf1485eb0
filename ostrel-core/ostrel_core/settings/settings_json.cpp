// The JSON form of the settings: the writer and the tolerant reader.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/settings/json_out.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::settings {

namespace {

using nlohmann::json;

// The upper bound in `u32_of`: a larger number is refused there, not cut down to 32 bits.
constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;
// Deeper nesting is refused before parsing: writing such a value back would recurse that deep.
constexpr int kJsonMaxDepth = 512;

// Ties a JSON key to its field by a member pointer, so that `read_known` and `flag_of` work from
// one table and cannot disagree about a name.
struct FlagKey {
    std::string_view name;
    bool Settings::*field;
};
// A flag added here also needs its name in `kTopKeys` and `Top`. Without that, `read_known` would
// accept the key, so it would not land in `rest`, and the writer would never reach it: the value
// would be lost on the next save.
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

// The same pairing for settings that are plain strings, shared by `read_known` and `text_of`; a
// new entry needs its place in `kTopKeys` and `Top` as well.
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

// Takes whole numbers from zero up. The parser stores 5 as unsigned, while a value built in code
// may hold it as signed, hence two checks. 5.0 is a floating-point number to the library and gives
// none, as does -1.
std::optional<std::uint64_t> unsigned_of(const json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

// Refuses what does not fit instead of wrapping: 4294967295 is accepted, while 4294967296, which a
// plain cast would turn into 0, gives none.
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
    // One bad element does not spoil the list: it is left out and remembered in `clean`, while the
    // readable ones before and after it are kept in their order.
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
    // `take` stands left of `&&` on purpose: it has to run for each entry. With `clean` first, the
    // first refused entry would short-circuit the rest and drop good values after it.
    for (const auto& [key, item] : v.items()) clean = take(key, item) && clean;
    return clean;
}

float float_of(const json& v) {
    // The number's text read as a single-precision value, as the file's other writers do.
    std::string text = v.dump();
    // `from_chars` leaves its target untouched when the number is out of range, so that case is
    // settled separately below.
    float out = 16.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the range of a float: infinity or zero, with the number's sign.
        double d = v.get<double>();
        // The size of the double tells overflow from underflow: 1e40 is above 1 and becomes
        // infinity, -1e-60 is not and becomes negative zero. An infinite font size cannot be
        // written as a JSON number; see `reads_back`.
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
        // A limit missing from the object keeps its present value and is no problem. One that does
        // not fit keeps it too, but makes the result false, and the remaining limits are still
        // read.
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
    // The tables are tried first, then the keys with a form of their own. A value of the wrong
    // type returns false before its field is touched, so the default stays.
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
    // The number is checked but not stored: `to_json` writes version 1 whatever was read here.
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
        // Null is how `to_json` writes a missing vault, so it reads back as clean and leaves the
        // field empty. The same goes for `accent` below.
        if (v.is_null()) return true;
        s.vault = path_of(v);
        return s.vault.has_value();
    }
    if (key == "accent") {
        if (v.is_null()) return true;
        // Text that is no colour leaves `accent` empty, just as a value of another type does, and
        // the check on the next line reports both as a problem.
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
    if (key == "agent_key_replaced") {
        if (!v.is_boolean()) return false;
        s.agent_key_replaced = v.get<bool>();
        return true;
    }
    if (key == "agent_plain_http") {
        if (!v.is_array()) return false;
        bool clean = true;
        for (const auto& item : v) {
            if (item.is_string()) {
                s.agent_plain_http.emplace_back(text::trim(item.get_ref<const std::string&>()));
            } else {
                clean = false;
            }
        }
        return clean;
    }
    if (key == "bookmarks") {
        if (!v.is_array()) return false;
        bool clean = true;
        for (const auto& item : v) {
            // Both halves must be readable for a bookmark to count. An item with one element, or
            // with a number as its second, leaves at least one of these empty; it is skipped and
            // the key is reported, while the other bookmarks stay.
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
            // Different key texts can give the same path, so a later entry has to replace an
            // earlier one; `emplace` would keep the first.
            s.sessions.insert_or_assign(std::move(*p), item.get<std::string>());
            return true;
        });
    }
    if (key == "workspaces") {
        return read_entries(v, [&](const std::string& k, const json& item) {
            if (!item.is_string()) return false;
            // `emplace` is enough here: a parsed object holds each key once, and the key is used
            // as it stands, so no two entries can meet. The maps keyed by paths differ in this.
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
    // None tells `from_json` to keep the member in `rest`, from where it is written back.
    return std::nullopt;
}

// The shortest text of the single-precision value, taken as a double: 13.1f is written 13.1.
double float_value(float f) {
    // Going through text avoids the digits a direct widening would show: 13.1f as a double is
    // about 13.1000004, but its shortest text "13.1" reads as the double 13.1. The buffer has room
    // for the shortest form of any float.
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

// The list is written in its own order, unlike objects, whose keys are sorted: for `recent` the
// order carries meaning, newest first.
void write_paths(JsonOut& out, const std::vector<paths::Path>& list) {
    out.open_array();
    for (const auto& p : list) {
        out.item();
        out.string(paths::path_text(p));
    }
    out.close();
}

// The entries of a map keyed by paths, under their stored texts in byte order; where two paths share a text,
// the later in the map's order stands (as assigning them one after the other would leave it).
template <class Value, class Keep>
std::vector<std::pair<std::string, const Value*>> by_text(const std::map<paths::Path, Value>& map,
                                                          Keep keep) {
    std::vector<std::pair<std::string, const Value*>> out;
    out.reserve(map.size());
    for (const auto& [p, value] : map) {
        // Entries are filtered before equal texts are merged, so a value `keep` refuses cannot
        // displace one it accepts. The result points into `map`, which must outlive it unchanged.
        if (keep(value)) out.emplace_back(paths::path_text(p), &value);
    }
    // The sort must be stable. If three paths in map order have the texts "a", "b", "a", it gives
    // first "a", third "a", "b"; the loop below then lets the third value replace the first. An
    // unstable sort could swap the two and keep the wrong one.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, const Value*>> unique;
    unique.reserve(out.size());
    for (auto& entry : out) {
        if (!unique.empty() && unique.back().first == entry.first) {
            unique.back().second = entry.second;
        } else {
            unique.push_back(std::move(entry));
        }
    }
    return unique;
}

// Writes an object made of `rest` and the members `known` names (in ascending order), the known members
// taking the place of equal keys of `rest`. `write(i)` writes the value of the i-th known member.
template <std::size_t N, class Write>
void write_merged(JsonOut& out, const json::object_t& rest, const std::array<std::string_view, N>& known,
                  const std::array<bool, N>& present, Write write) {
    out.open_object();
    // Two ascending lists are merged in one pass. With `accent` and `theme` known and `alpha`,
    // `theme` and `zoom` in `rest`, the output is accent, alpha, the known theme, zoom. If `known`
    // were not ascending, keys would come out unsorted and an equal key of `rest` could be written
    // twice.
    auto it = rest.begin();
    for (std::size_t i = 0; i < N; ++i) {
        // An absent member does not move `it`, so an equal key in `rest` is not hidden: it is
        // written from there when its turn comes.
        if (!present[i]) continue;
        for (; it != rest.end() && std::string_view(it->first) < known[i]; ++it) {
            out.key(it->first);
            out.value(it->second);
        }
        // Steps over the equal key of `rest`; otherwise the loop would write it a second time
        // after the known one.
        if (it != rest.end() && std::string_view(it->first) == known[i]) ++it;
        out.key(known[i]);
        write(i);
    }
    // What is left sorts after the last known member that was present; with none present, this
    // loop writes the whole of `rest`.
    for (; it != rest.end(); ++it) {
        out.key(it->first);
        out.value(it->second);
    }
    out.close();
}

void write_prefs(JsonOut& out, const VaultPrefs& prefs) {
    // The position of a key here is also its index in `present` and its case number in the switch,
    // so all three change together, and the keys must stay ascending for `write_merged`.
    static constexpr std::array<std::string_view, 5> kKeys{"attachment_folder", "signin", "signin_refused",
                                                           "template_folder", "unique_folder"};
    // One `signin` value fills two members, its host and its refused flag, so the two appear or
    // are missing together.
    std::array<bool, 5> present{prefs.attachment_folder.has_value(), prefs.signin.has_value(),
                                prefs.signin.has_value(), prefs.template_folder.has_value(),
                                prefs.unique_folder.has_value()};
    write_merged(out, *prefs.rest, kKeys, present, [&](std::size_t i) {
        // The optionals can be dereferenced without a check because `write_merged` calls this only
        // for members marked present.
        switch (i) {
            case 0:
                return out.string(*prefs.attachment_folder);
            case 1:
                return out.string(prefs.signin->host);
            case 2:
                return out.boolean(prefs.signin->refused);
            case 3:
                return out.string(*prefs.template_folder);
            default:
                return out.string(*prefs.unique_folder);
        }
    });
}

// The top-level keys in ascending byte order.
enum class Top : std::uint8_t {
    // The enumerators serve as indices into `kTopKeys`, so a new key goes to the same position in
    // both lists.
    accent,
    agent,
    agent_key,
    agent_key_replaced,
    agent_plain_http,
    attachment_folder,
    bookmarks,
    dark,
    diff_split,
    doc_backlinks,
    font_size,
    git_secrets,
    git_signins,
    git_suggest,
    hotkeys,
    language,
    limits,
    readable,
    reading,
    recent,
    ribbon,
    sessions,
    smart_dashes,
    smart_quotes,
    snapshot_days,
    snapshot_minutes,
    source_mode,
    template_folder,
    text_replace,
    theme,
    unique_folder,
    vault,
    vault_prefs,
    vaults,
    version,
    web_links,
    workspaces,
};
// The length is spelled out. With too few names the array would end in empty ones, which sort
// before the others, and the check below would fail to compile.
constexpr std::array<std::string_view, 37> kTopKeys{
    "accent",           "agent",
    "agent_key",        "agent_key_replaced",
    "agent_plain_http", "attachment_folder",
    "bookmarks",        "dark",
    "diff_split",       "doc_backlinks",
    "font_size",        "git_secrets",
    "git_signins",      "git_suggest",
    "hotkeys",          "language",
    "limits",           "readable",
    "reading",          "recent",
    "ribbon",           "sessions",
    "smart_dashes",     "smart_quotes",
    "snapshot_days",    "snapshot_minutes",
    "source_mode",      "template_folder",
    "text_replace",     "theme",
    "unique_folder",    "vault",
    "vault_prefs",      "vaults",
    "version",          "web_links",
    "workspaces",
};
// `write_merged` depends on this order to place the unknown keys between the known ones.
static_assert(std::is_sorted(kTopKeys.begin(), kTopKeys.end()));
// Stops the build when a key is added to only one of the two lists, which would shift the cases in
// `to_json` against the names.
static_assert(kTopKeys.size() == static_cast<std::size_t>(Top::workspaces) + 1);

// Gives a pointer into `s`, or null when the name is no flag, so the caller can test and use it in
// one step.
const bool* flag_of(const Settings& s, std::string_view name) {
    for (const auto& flag : kFlags) {
        if (flag.name == name) return &(s.*flag.field);
    }
    return nullptr;
}

const std::string* text_of(const Settings& s, std::string_view name) {
    for (const auto& text : kTexts) {
        if (text.name == name) return &(s.*text.field);
    }
    return nullptr;
}

// A first guess of the text's size, so that the text grows few times (each growth leaves a copy of any
// secret in freed memory, and costs time).
std::size_t size_guess(const Settings& s) {
    // The sums leave about a tenth for escapes in long texts and double the secrets. A session of
    // 1000 bytes under a path of 20 bytes counts 20 + 1100 + 16 = 1136; a secret of 40 bytes
    // counts 80 besides its name.
    std::size_t n =
        8192 + 96 * (s.vaults.size() + s.recent.size() + 2 * s.bookmarks.size()) + 160 * s.vault_prefs.size();
    for (const auto& [p, text] : s.sessions) n += p.bytes().size() + text.size() * 11 / 10 + 16;
    for (const auto& [name, text] : s.workspaces) n += name.size() + text.size() * 11 / 10 + 16;
    for (const auto& [name, secret] : s.git_secrets) n += name.size() + secret.view().size() * 2 + 16;
    return n + s.agent_key.view().size() * 2 + s.hotkeys.size() * 2;
}

}  // namespace

// Marks which known keys are to be written, then lets `write_merged` weave them into `rest`,
// calling back for each value. Since the known keys win, a key of the same name in `rest` cannot
// override a setting.
std::string Settings::to_json() const {
    JsonOut out(size_guess(*this));
    std::array<bool, kTopKeys.size()> present;
    present.fill(true);
    // Written only when it allows something, so that files of programs that never allow any stay as they
    // were.
    present[static_cast<std::size_t>(Top::agent_plain_http)] = !agent_plain_http.empty();
    // Likewise written only while a replaced key waits in the password store.
    present[static_cast<std::size_t>(Top::agent_key_replaced)] = agent_key_replaced;
    write_merged(out, *rest, kTopKeys, present, [&](std::size_t i) {
        const std::string_view name = kTopKeys[i];
        // Flags and texts are answered from the tables, so the switch needs cases only for the
        // other keys. `agent_key_replaced` is a boolean outside `kFlags` and therefore has its own
        // case.
        if (const bool* flag = flag_of(*this, name)) return out.boolean(*flag);
        if (const std::string* text = text_of(*this, name)) return out.string(*text);
        switch (static_cast<Top>(i)) {
            case Top::accent:
                return accent ? out.string(color_text(*accent)) : out.null();
            case Top::agent:
                return out.value(*agent);
            case Top::agent_key:
                return out.string(agent_key.view());
            case Top::agent_key_replaced:
                return out.boolean(agent_key_replaced);
            case Top::agent_plain_http:
                out.open_array();
                for (const std::string& base : agent_plain_http) {
                    out.item();
                    out.string(base);
                }
                return out.close();
            case Top::bookmarks:
                out.open_array();
                for (const auto& b : bookmarks) {
                    out.item();
                    out.open_array();
                    out.item();
                    out.string(paths::path_text(b.vault));
                    out.item();
                    out.string(paths::coded(b.file, paths::rel_str(b.file)));
                    out.close();
                }
                return out.close();
            case Top::font_size:
                return out.number(float_value(font_size));
            case Top::git_secrets:
                out.open_object();
                // The map is keyed by strings and already iterates in byte order, so it needs no
                // sorting. Maps keyed by paths go through `by_text`, as paths may order
                // differently from their texts.
                for (const auto& [account, secret] : git_secrets) {
                    out.key(account);
                    out.string(secret.view());
                }
                return out.close();
            case Top::git_signins:
                out.open_object();
                for (const auto& [host, refused] : git_signins) {
                    out.key(host);
                    out.boolean(refused);
                }
                return out.close();
            case Top::language:
                return out.number(language);
            case Top::limits: {
                std::array<std::pair<std::string_view, std::uint32_t>, content::kAllLimits.size()> caps;
                for (std::size_t k = 0; k < caps.size(); ++k) {
                    caps[k] = {content::key(content::kAllLimits[k]),
                               content::field(limits, content::kAllLimits[k])};
                }
                // `kAllLimits` need not list the limits by name, so they are sorted here; pairs
                // compare by key first.
                std::sort(caps.begin(), caps.end());
                out.open_object();
                for (const auto& [key, value] : caps) {
                    out.key(key);
                    out.number(std::uint64_t{value});
                }
                return out.close();
            }
            case Top::recent:
                return write_paths(out, recent);
            case Top::sessions:
                out.open_object();
                for (const auto& [key, text] : by_text(sessions, [](const std::string&) { return true; })) {
                    out.key(key);
                    out.string(*text);
                }
                return out.close();
            case Top::snapshot_days:
                return out.number(std::uint64_t{snapshot_days});
            case Top::snapshot_minutes:
                return out.number(std::uint64_t{snapshot_minutes});
            case Top::theme:
                return out.number(theme);
            case Top::vault:
                return vault ? out.string(paths::path_text(*vault)) : out.null();
            case Top::vault_prefs:
                out.open_object();
                // Preferences that hold nothing get no entry, so a vault known only by an empty
                // record leaves no trace in the file.
                for (const auto& [key, prefs] :
                     by_text(vault_prefs, [](const VaultPrefs& p) { return !p.empty(); })) {
                    out.key(key);
                    write_prefs(out, *prefs);
                }
                return out.close();
            case Top::vaults:
                return write_paths(out, vaults);
            case Top::version:
                return out.number(std::uint64_t{1});
            case Top::workspaces:
                out.open_object();
                for (const auto& [name, text] : workspaces) {
                    out.key(name);
                    out.string(text);
                }
                return out.close();
            default:
                return out.null();  // the flags and texts, written above
        }
    });
    std::string text = out.take();
    text += '\n';
    return text;
}

Read Settings::from_json(const json& object) {
    Read read;
    if (!object.is_object()) return read;
    // The library's objects iterate in ascending key order, which is what puts `problems` in that
    // order without a sort.
    for (const auto& [key, value] : object.items()) {
        std::optional<bool> clean = read_known(read.settings, key, value);
        if (!clean) {
            // Only unknown keys go to `rest`. A known key with a bad value is named in `problems`
            // instead, and a later write gives it the value its setting then has.
            read.settings.rest->emplace(key, value);
        } else if (!*clean) {
            read.problems.push_back(key);
        }
    }
    return read;
}

bool reads_back(std::string_view key, std::string_view value) {
    // Null is no number to `read_known`, so a font size written that way would come back as a
    // problem.
    if (key == "font_size") return value != "null";
    // The first character is enough to recognise an object, since the value's text starts without
    // white space. An agent written as `[]` or `3` gives false.
    if (key == "agent") return value == "null" || value.starts_with('{');
    return true;
}

errors::Result<json> parse_object(std::string_view text) {
    using errors::Error;
    using errors::ErrorKind;
    // The depth is checked on the raw text, before a parsed value exists that would have to be
    // walked.
    if (nests_deeper_than(text, kJsonMaxDepth))
        return std::unexpected(
            Error::own(ErrorKind::InvalidData, "The settings nest deeper than 512 levels."));
    try {
        json parsed = json::parse(text);
        // Valid JSON such as `[]` or `3` parses without an exception, so it has to be refused
        // here.
        if (!parsed.is_object())
            return std::unexpected(Error::own(ErrorKind::InvalidData, "The settings are no JSON object."));
        return parsed;
    } catch (const std::exception& e) {
        // `json::parse` throws on broken text; the exception ends here and its message becomes the
        // error, so callers handle a result and no exception.
        return std::unexpected(Error::own(ErrorKind::InvalidData, e.what()));
    }
}

errors::Result<Read> read_text(std::string_view text) {
    auto parsed = parse_object(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    // From here on nothing fails: a value that does not fit shows up in `problems` of an otherwise
    // successful result.
    return Settings::from_json(*parsed);
}

}  // namespace ostrel_core::settings
