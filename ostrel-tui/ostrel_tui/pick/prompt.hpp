// A prompt: the overlay that asks for one line of text (a name, a folder, a number, a commit message, a
// git identity or sign-in, an answer). It holds the field, the notice of the last refused or failed Done,
// and what it asks. Also the number settings typed into a prompt (`PrefText`).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_tui/pick/field.hpp"
#include "ostrel_tui/pick/kind.hpp"

namespace ostrel_core::app {
class Core;
}
namespace ostrel_core::settings {
struct Pref;
}

namespace ostrel_tui::pick {

// A number setting: 0 to 6 the reading limits in their order, then the snapshot interval and retention.
struct PrefText {
    std::uint8_t index = 0;

    static constexpr std::uint8_t SnapMinutes = 7;
    static constexpr std::uint8_t SnapDays = 8;
    static constexpr std::uint8_t Count = 9;
    static PrefText limit(ostrel_core::content::Limit l) { return {static_cast<std::uint8_t>(l)}; }

    // The English label: the prompt's title and the settings row's label.
    std::string_view label() const;
    // The English hint under the field.
    std::string_view hint() const;
    std::uint32_t lowest() const;
    std::uint32_t highest() const;
    // The preference a typed text sets: a decimal number with at most one leading "+", blanks around it
    // allowed, within the bounds; else the translated message to show.
    std::expected<ostrel_core::settings::Pref, std::string> pref(std::string_view typed) const;
    // The current value in decimal.
    std::string value(const ostrel_core::app::Core& core) const;

    friend bool operator==(PrefText, PrefText) = default;
};

enum class AskKind : std::uint8_t {
    Rename,             // path: the file or folder
    OpenVault,          //
    EditProp,           // path: the note, key
    AddProp,            // path: the note
    NewVaultName,       //
    NewVaultPlace,      // name: the vault's name
    Number,             // pref
    ScriptAnswer,       // path: the script
    AgentMessage,       //
    AgentReply,         //
    AgentField,         // which: 0 base URL, 1 API key, 2 model, 3 context size
    CommitMessage,      //
    GitName,            //
    GitEmail,           // name: the name typed before
    Remote,             //
    SignInUser,         // host
    SignInSecret,       // host, name: the user name
    VaultDir,           // path: the vault folder, which: 0 templates, 1 attachments, 2 unique notes
    VaultSignInUser,    // path: the vault folder, host
    VaultSignInSecret,  // path: the vault folder, host, name: the user name
};

struct Ask {
    AskKind kind = AskKind::Rename;
    Path path;
    std::string key;
    std::string name;
    std::string host;
    PrefText pref;
    std::uint8_t which = 0;

    friend bool operator==(const Ask& a, const Ask& b) {
        return a.kind == b.kind && a.path.bytes() == b.path.bytes() && a.key == b.key && a.name == b.name &&
               a.host == b.host && a.pref == b.pref && a.which == b.which;
    }
};

struct Prompt {
    Field field;
    // The refusal or failure of the last Done; cleared whenever the text changes.
    std::optional<std::string> notice;
    Ask ask;

    // The English title (the drawing translates it).
    std::string_view title(const ostrel_core::app::Core& core) const;
    // The hint line, translated.
    std::string hint(const ostrel_core::app::Core& core) const;
    // Whether the text is a secret: drawn masked, and never kept once the prompt is gone.
    bool secret() const;
    // The typed text as a secret (a copy wiped when dropped): a secret prompt's Done hands its text on
    // only this way, so no plain copy of it is left behind. The field keeps its own until the prompt goes
    // (a refused Done puts the prompt back with its text).
    ostrel_core::secrets::Secret secret_text() const;
    // The field as it is drawn: a secret's characters each as "•" (the typed text itself never leaves the
    // field), else the field as it is.
    Field shown() const;
};

// A prompt asking `ask` with the text in its field, the cursor at its end, fresh when `fresh` is asked and
// the text is not empty.
Prompt prompt(Ask ask, std::string_view text = {}, bool fresh = false);

}  // namespace ostrel_tui::pick
