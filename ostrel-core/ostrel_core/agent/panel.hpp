// What the terminal shows of the language-model agent, and what its panel asks of it: the state its pickers,
// settings rows and chat page read, as plain records, and the agent's own operations the panel's actions
// call (commands, the endpoint's fields, models, the connection test, what is always allowed). The agent in
// the core's agent slot offers it by also being a `Panel`; a host that is not one (or no host) means the
// views show no agent at all. Everything here runs on the main thread between the agent's pumps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/secret.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_core::agent {

// A kind of change the agent may be allowed to make without asking, in their fixed order.
enum class Change : std::uint8_t {
    Edit,
    EditScript,
    PythonNotes,
    PythonFiles,
    PythonScripts,
    PythonMove,
    PythonDelete,
    Git,
    GitRemote,
};
inline constexpr std::size_t kChanges = 9;

// The translated label of a kind of change ("edit notes and files", …).
std::string_view label(Change change);

// Where the agent's requests go.
struct Endpoint {
    enum class Kind : std::uint8_t { OpenAi, Anthropic };
    enum class Effort : std::uint8_t { Default, Low, Medium, High, ExtraHigh };

    Kind kind = Kind::OpenAi;
    std::string base_url;
    std::string model;
    std::optional<std::uint32_t> context_size;  // absent (or 0): not known
    Effort effort = Effort::Default;

    // The context in tokens: `context_size` when present and not 0, else 32000.
    std::uint32_t context() const { return context_size && *context_size != 0 ? *context_size : 32000; }

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// Where the API key stands.
enum class KeyState : std::uint8_t {
    NotRead,
    Reading,     // being read from the password store
    Failed,      // the password store could not be asked (`State::key_error` says why)
    None,        // read: there is no key
    InSettings,  // read: kept in the settings file, the system having no password store
    InStore,     // read: kept in the system's password store
    // The password store runs but cannot keep or give the key (locked, or without a keyring): the key typed
    // is held in memory, used until the app ends; or the one written into settings.json is used.
    InMemory,
    FromSettings,
};

// One item of the conversation. A tool use's text is its one-line summary; its state is how it ended, as the
// model was told: done, not done (failed, or the turn ended first), still running, refused by the user, or
// not known (it was being carried out when the turn or the app ended: its changes may have been made).
struct Item {
    enum class Kind : std::uint8_t { User, Thinking, Text, Tool, Note };
    enum class Tool : std::uint8_t { Done, Failed, Running, Refused, NotKnown };

    Kind kind = Kind::User;
    std::string text;
    Tool tool = Tool::Done;
};

// The pending question about a change the agent wants to make.
struct Asking {
    std::string title;
    std::string text;           // the detail
    std::vector<Change> kinds;  // what an answer for the session or for always allows
    std::uint8_t top = 1;       // the highest answer offered: 1 yes or no, 2 for the session, 3 always

    // Whether the answer level (0 no, 1 once, 2 for the session, 3 always) is offered.
    bool offers(std::uint8_t level) const { return level <= top; }
};

// The pending question of the agent's own Python run: a prompt, and for a pick() its options.
struct ScriptQuestion {
    std::string prompt;
    std::vector<std::string> options;
    bool from_code = false;
    std::string default_text;
};

// The endpoint's model listing.
struct Listing {
    enum class Is : std::uint8_t { Asking, Back, Failed };
    struct Model {
        std::string id;
        std::string name;  // the display name, empty when the listing gives none
        std::optional<std::uint64_t> context;
    };

    Is is = Is::Asking;
    std::vector<Model> models;
    std::string error;
};

// The connection test.
struct Test {
    enum class Is : std::uint8_t { NotRun, Running, Done };
    Is is = Is::NotRun;
    std::string result;
};

// How the last turn ended.
struct End {
    enum class Is : std::uint8_t { Other, Stopped, Error };
    Is is = Is::Other;
    std::string error;
};

// A kept session of the open vault.
struct Session {
    std::string id;
    std::string title;  // empty when it has none
};

// An endpoint found in opencode's settings that can be taken over.
struct Imported {
    std::string provider;  // with `model`, what finds the endpoint again
    std::string model;
    std::string label;     // the picker's text
    std::string base_url;  // shown beside it
};

struct State {
    std::vector<Item> items;
    std::string session;                      // the current session's id
    std::uint64_t changes = 0;                // grows with every change of the conversation
    bool busy = false;                        // a turn runs or a request is out
    std::optional<std::string> chosen_model;  // the model chosen for this session
    Endpoint endpoint;
    KeyState key = KeyState::NotRead;
    std::string key_error;
    Test test;
    std::vector<Change> always;  // the kinds always allowed for the vault, in their order
    Listing listing;
    std::optional<Asking> asking;
    std::optional<ScriptQuestion> question;
    std::string status;                // the passing status text; empty for none
    std::vector<std::string> waiting;  // messages written while busy, to be sent
    End end;
    std::uint64_t used = 0;             // context tokens of the last request
    std::optional<std::string> notice;  // not set up, endpoint not answering, key being read

    // The model in use: the one chosen for the session, else the endpoint's.
    const std::string& model() const { return chosen_model ? *chosen_model : endpoint.model; }
};

// A chat input read as a command.
struct Slash {
    enum class Is : std::uint8_t { Plain, New, Save, Compact, Retry, Model, Reply, Send };
    Is is = Is::Plain;
    // Model: the name (empty asks which model is in use); Reply: the text to show; Send: a skill's text.
    std::string text;
    friend bool operator==(const Slash&, const Slash&) = default;
};

// What a save of the endpoint leaves to do.
enum class Saved : std::uint8_t {
    Missing,  // the endpoint to take was not found: nothing was saved
    Done,
    // Saved, and the API key would now go unencrypted (plain http) to a machine other than this one, at a
    // base URL not allowed for that: the user is asked whether to allow it (`Panel::allow_plain_http`).
    AskPlainHttp,
};

// What taking over an endpoint from opencode did: how it was saved and, when no usable key came with it, what
// the user is told (the endpoint is then kept without a key: the one held before was given for another).
struct Taken {
    Saved saved = Saved::Missing;
    std::string no_key;  // empty when a key came with the endpoint
    friend bool operator==(const Taken&, const Taken&) = default;
};

class Panel {
  public:
    virtual ~Panel() = default;
    virtual const State& state() const = 0;
    // The kept sessions of the open vault, newest first; empty without a vault.
    virtual std::vector<Session> sessions() const = 0;
    // The endpoints opencode's settings on this machine set up, or the error (its text translated).
    virtual errors::Result<std::vector<Imported>> imports() const = 0;
    // The settings rows were shown: the agent's next pump reads the always-allowed kinds again from their
    // file (at most once a second), so the rows follow another running application's changes. Only raises
    // a flag, which is why a view holding the agent read-only may call it.
    virtual void settings_shown() const = 0;
    // The messages the user typed that waited and were dropped unsent (the turn stopped or failed, the
    // session left), oldest first; each is handed out once, for the shell to put back where it was typed.
    virtual std::vector<std::string> take_unsent() { return {}; }
    // An ending nobody can be asked about (a hang-up, a terminating signal) is near: the messages typed that
    // would go unsent (dropped and not taken back yet, then those waiting behind a turn, then `typed`, the
    // message prompt's text) are kept for the next start on `vault`. An error when they could not be.
    virtual errors::Status keep_unsent(const paths::Path* vault, std::string typed) {
        (void)vault;
        (void)typed;
        return {};
    }
    // The messages an earlier run kept so for the open vault, oldest first; each is handed out once, and
    // their file goes once they are handed out.
    virtual std::vector<std::string> take_kept() { return {}; }

    // --- what the panel's actions ask of the agent; the ones given the core run while it lends the agent
    // out of its slot ---
    // The input read as a chat command (the open vault's skills among them).
    virtual Slash slash(const app::Core& core, std::string_view text) const = 0;
    // Adds a note of the application to the chat, shown but never sent to the model.
    virtual void say(std::string text) = 0;
    // Starts the connection test with the current endpoint; its result comes into `State::test`.
    virtual void test(app::Core& core) = 0;
    // Starts asking the endpoint for its models (`State::listing`), replacing a listing under way.
    virtual void list_models(app::Core& core) = 0;
    // Drops the model listing: the models picker closed.
    virtual void close_models() = 0;
    // Allows a kind of change always in the open vault, or takes that back; an error when the file of what
    // is allowed could not be written (the change then holds for this run only).
    virtual errors::Status set_always(app::Core& core, Change change, bool on) = 0;
    // Keeps the endpoint in the settings and gives it to the agent at once. A key, when given, goes to the
    // password store (an empty one: none is kept); the store's refusal comes later, as a notice of the
    // agent's pump.
    virtual Saved save_settings(app::Core& core, Endpoint endpoint, std::optional<secrets::Secret> key) = 0;
    // Saves the endpoint that opencode's settings, read again now, set up for the provider and model (both
    // compared byte for byte), with its key when it brings one (the key never leaves the agent), else with
    // no key at all. `Missing` when there is no such endpoint (any more); the error (its text translated)
    // when the settings cannot be read.
    virtual errors::Result<Taken> take_import(app::Core& core, std::string_view provider,
                                              std::string_view model) = 0;
    // Lets the API key go unencrypted to the base URL: the URL joins the settings' `agent_plain_http`.
    virtual void allow_plain_http(app::Core& core, std::string_view base_url) = 0;
};

}  // namespace ostrel_core::agent
