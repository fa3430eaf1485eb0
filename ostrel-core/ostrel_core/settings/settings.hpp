// All user settings in one record, which is also the content of settings.json, the file shared with the
// window edition. The record keeps that edition's keys and every unknown key so that a write gives them back
// unchanged. `from_json` never fails: what cannot be read keeps its default and is named in `problems`.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/bookmarks/bookmark.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_core/settings/boxed.hpp"
#include "ostrel_core/settings/color.hpp"
#include "ostrel_core/settings/vault_prefs.hpp"

namespace ostrel_core::settings {

struct Read;

struct Settings {
    std::vector<paths::Path> vaults;                     // known vault folders, in the core's order
    std::optional<paths::Path> vault;                    // the vault open last
    std::map<paths::Path, std::string> sessions;         // per vault folder, the session text of its tabs
    std::vector<paths::Path> recent;                     // recently opened files, newest first
    bookmarks::Bookmarks bookmarks;                      // (vault folder, vault-relative file)
    std::map<std::string, std::string> workspaces;       // saved layouts by name
    bool dark = true;                                    // window edition
    std::uint64_t theme = 0;                             // window edition
    std::optional<Color> accent;                         // window edition
    float font_size = 16.0f;                             // window edition
    bool readable = true;                                // readable line length on reading pages
    bool diff_split = false;                             // git changes side by side
    bool git_suggest = false;                            // commit messages are suggested
    bool source_mode = false;                            // default editing mode is source mode
    bool reading = false;                                // new tabs open in the reading view
    bool ribbon = true;                                  // window edition
    std::string template_folder = "Templates";           // for vaults without a folder of their own
    std::string attachment_folder;                       // likewise; empty: the vault's root
    std::string unique_folder;                           // likewise; empty: the vault's root
    std::uint32_t snapshot_minutes = 5;                  // snapshot interval
    std::uint32_t snapshot_days = 7;                     // days snapshots are kept
    bool smart_quotes = false;                           // typing helpers
    bool smart_dashes = false;                           //
    bool text_replace = false;                           //
    bool web_links = false;                              // window edition
    bool doc_backlinks = false;                          // window edition
    std::uint64_t language = 0;                          // 0 English, anything else German
    std::string hotkeys;                                 // window edition
    Boxed<nlohmann::json> agent;                         // the agent's endpoint, null or an object
    secrets::Secret agent_key;                           // the agent's key where the settings keep it
    bool agent_key_replaced = false;                     // a key the store still holds was replaced
    std::vector<std::string> agent_plain_http;           // base URLs a key may go to unencrypted, trimmed
    std::map<std::string, bool> git_signins;             // per host: the kept sign-in was refused
    std::map<std::string, secrets::Secret> git_secrets;  // sign-ins kept here, by account name
    std::map<paths::Path, VaultPrefs> vault_prefs;       // per vault folder, its own preferences
    content::Limits limits;                              // the reading limits
    Boxed<JsonObject> rest;                              // unknown top-level keys, written back unchanged

    // The text of settings.json: every object's keys sorted by their UTF-8 bytes, two-space indentation,
    // integers without a point, `font_size` with one, and a final line feed. Cannot fail.
    std::string to_json() const;

    // The settings of the parsed top-level object, with the keys that could not be read in ascending
    // order. A value that is no object reads as {}.
    static Read from_json(const nlohmann::json& object);

    // The settings of the older settings file's map (`read_legacy`): the keys it knows, each text read as
    // its setting's form; what is missing or does not fit keeps its default.
    static Settings from_legacy(const std::map<std::string, std::string>& legacy);

    // Sets the vault's own folder of that kind to `text`, unless `text` is the value already in force (the
    // vault's own, else the global one). An own value is never removed here.
    void set_vault_folder(const paths::Path& vault, VaultFolder kind, std::string_view text);

    // The folder of that kind in force for the vault.
    const std::string& folder_for(const paths::Path& vault, VaultFolder kind) const;

    friend bool operator==(const Settings&, const Settings&);
};

struct Read {
    Settings settings;
    std::vector<std::string> problems;
};

// Whether a top-level member as `Settings::to_json` wrote it (its key decoded, its value's text) reads back
// without a problem. Every one does but a font size JSON cannot hold, written as null, and an agent that is
// no object.
bool reads_back(std::string_view key, std::string_view value);

// Parses the text of settings.json: its top-level object, or the parser's message for a text that is no
// UTF-8 JSON object (or nests deeper than 512 levels).
[[nodiscard]] errors::Result<nlohmann::json> parse_object(std::string_view text);

// Parses the text of settings.json and reads it; a text that is no JSON, or no object, gives the parser's
// message.
[[nodiscard]] errors::Result<Read> read_text(std::string_view text);

}  // namespace ostrel_core::settings
