// The agent host kept in the core's agent slot: it is both the core's `agent::Host` and the views' `Panel`.
// So far it holds the endpoint, its API key and where reading or saving that key stands; the chat session,
// its turns and requests join it as they are built. Everything here runs on the main thread; the key's
// thread only sends its one result over a channel and wakes the core.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_agent/allow/allowed.hpp"
#include "ostrel_agent/ask/requests.hpp"
#include "ostrel_agent/config/endpoint.hpp"
#include "ostrel_agent/http/channel.hpp"
#include "ostrel_agent/opencode/offer.hpp"
#include "ostrel_agent/pending.hpp"
#include "ostrel_agent/provider/provider.hpp"
#include "ostrel_agent/session.hpp"
#include "ostrel_agent/store/store.hpp"
#include "ostrel_agent/tools/answer.hpp"
#include "ostrel_agent/turn/turn.hpp"
#include "ostrel_core/agent/host.hpp"
#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/secrets/secret.hpp"

namespace ostrel_agent {

using ostrel_core::secrets::Secret;
struct KeyPlace;  // setup.hpp

// Where the API key stands. Absent (in `Agent::key_state`): the agent was installed but not set up.
struct KeyReading {  // the key thread reads it from the password store
    friend bool operator==(const KeyReading&, const KeyReading&) = default;
};
struct KeyKnown {
    bool has_key = false;      // a key that is not empty is known
    bool in_settings = false;  // it lives in settings.json: this system has no password store
    // The password store runs but cannot keep or give the key (locked, or without a keyring): the key is the
    // one in settings.json (`in_settings`), or else held in memory, used until the app ends.
    bool store_refused = false;
    friend bool operator==(const KeyKnown&, const KeyKnown&) = default;
};
struct KeyFailed {  // the password store could not be asked
    std::string text;
    friend bool operator==(const KeyFailed&, const KeyFailed&) = default;
};
using KeyState = std::variant<KeyReading, KeyKnown, KeyFailed>;

// What the agent knows of its endpoint's reachability.
struct Unknown {};
struct Answers {};
struct Silent {
    std::string text;  // the failure that showed the endpoint does not answer
};
using Reach = std::variant<Unknown, Answers, Silent>;

// The key thread's one result at start: what the store gave, or why it could not be asked.
struct KeyLoaded {
    ostrel_core::errors::Result<ostrel_core::secrets::Loaded> got;
    // The store runs but could not give a key: the one in settings.json is used.
    bool store_refused = false;
    // The key the user replaced while the store was locked is gone from it now.
    bool replaced_gone = false;
    // The endpoint's address the key was read for.
    std::string base_url = {};
};
// The key thread's one result after a new key was saved: the key itself (wiped with the result), and
// false when the store keeps it, true when it must be kept in the settings, or why the store refused it.
struct KeySaved {
    Secret key;
    ostrel_core::errors::Result<bool> kept;
    std::string base_url;  // the endpoint's address the key was typed for
};

// The context summary in flight, and the message that waits for it (none: nothing waits).
struct Compacting {
    std::optional<std::string> message;
    ask::Asked<std::string> request;
    std::size_t upto = 0;  // the summarised items end before it, and its note goes there
    // The user's message whose turn waits for the summary is already in the history, last, with its mark:
    // it stays there whatever ends the summary, and goes on after the summary when that is made.
    bool recorded = false;
};

// A one-off question in flight: its ticket and its request.
struct Once {
    ostrel_core::agent::OnceTicket ticket = 0;
    ask::Asked<std::string> request;
};

// A session left while its file could not be written: its saved form, the stamp its file had when this
// application last read or wrote it, and its vault. Held in memory until a keep writes it.
struct Parked {
    store::Saved saved;
    std::optional<Stamp> stamp;
    ostrel_core::paths::Path vault;
};

// Whether a message of `message` tokens makes a summary due first: the conversation with it would fill 80 %
// of the context `limit` or more.
bool summary_due(std::uint64_t context, std::uint64_t message, std::uint64_t limit);

class Agent final : public ostrel_core::agent::Host, public ostrel_core::agent::Panel {
  public:
    Agent();

    // --- the host ---
    void pump(ostrel_core::app::Core& core, Instant now, ostrel_core::vault::write::Docs& docs,
              ostrel_core::effects::Effects& out) override;
    void clear() override;
    bool send(ostrel_core::app::Core& core, std::string text, std::optional<ostrel_core::paths::Path> note,
              std::optional<std::uint64_t> line, std::string selection) override;
    bool ready() const override;
    bool set_up() const override;
    void stop() override;
    ostrel_core::errors::Status keep() override;
    std::vector<std::string> settle_secrets(ostrel_core::app::Core& core, Instant deadline,
                                            ostrel_core::effects::Effects& out) override;
    bool unkept() const override;
    bool new_session(ostrel_core::effects::Effects& out) override;
    void decide(ostrel_core::app::Core& core, std::uint8_t level, ostrel_core::vault::write::Docs& docs,
                ostrel_core::effects::Effects& out) override;
    void answer(ostrel_core::app::Core& core, std::string reply, ostrel_core::vault::write::Docs& docs,
                ostrel_core::effects::Effects& out) override;
    void resume(ostrel_core::app::Core& core, std::string id, ostrel_core::effects::Effects& out) override;
    void rename(ostrel_core::app::Core& core, std::string id, std::string title,
                ostrel_core::effects::Effects& out) override;
    void delete_session(ostrel_core::app::Core& core, std::string id,
                        ostrel_core::effects::Effects& out) override;
    bool retry(ostrel_core::app::Core& core) override;
    void resend(ostrel_core::app::Core& core, std::size_t index, std::string text) override;
    void compact(ostrel_core::app::Core& core) override;
    void set_model(std::string name) override;
    std::optional<ostrel_core::agent::Transcript> transcript() const override;
    std::optional<std::string> last_answer() const override;
    std::expected<ostrel_core::agent::OnceTicket, ostrel_core::agent::Refusal> ask_once(
        ostrel_core::app::Core& core, std::string preamble, std::string question) override;
    std::optional<ostrel_core::agent::OnceResult> take_once(ostrel_core::agent::OnceTicket ticket) override;
    void drop_once(ostrel_core::agent::OnceTicket ticket) override;

    // --- the panel ---
    const ostrel_core::agent::State& state() const override { return view_; }
    std::vector<ostrel_core::agent::Session> sessions() const override;
    ostrel_core::errors::Result<std::vector<ostrel_core::agent::Imported>> imports() const override;
    void settings_shown() const override { allowed.refresh = true; }
    std::vector<std::string> take_unsent() override;
    ostrel_core::errors::Status keep_unsent(const ostrel_core::paths::Path* vault,
                                            std::string typed) override;
    std::vector<std::string> take_kept() override;

    // --- the panel's actions (panel_ops.cpp; `say`, `list_models`, `close_models` and `test` are above
    // and below) ---
    ostrel_core::agent::Slash slash(const ostrel_core::app::Core& core, std::string_view text) const override;
    ostrel_core::errors::Status set_always(ostrel_core::app::Core& core, ostrel_core::agent::Change change,
                                           bool on) override;
    ostrel_core::agent::Saved save_settings(ostrel_core::app::Core& core, config::Endpoint endpoint,
                                            std::optional<Secret> key) override;
    ostrel_core::errors::Result<ostrel_core::agent::Taken> take_import(ostrel_core::app::Core& core,
                                                                       std::string_view provider,
                                                                       std::string_view model) override;
    void allow_plain_http(ostrel_core::app::Core& core, std::string_view base_url) override;
    // Where the key a panel's save gives goes; none: the system's password store (tests give their own).
    std::shared_ptr<const KeyPlace> key_place;

    // --- the background requests ---
    // Asks the endpoint for its models (the models picker opened); a listing under way is replaced.
    void list_models(ostrel_core::app::Core& core);
    // Drops the listing (the models picker closed): its late result goes nowhere.
    void close_models();
    // Tests the connection: one request that must answer with a call of the `ping` tool.
    void test(ostrel_core::app::Core& core);
    // Lists the models to learn whether the silent endpoint answers again; not with a blank base URL, nor
    // while a check is under way.
    void check(ostrel_core::app::Core& core);
    // The endpoint the session's requests go to: the agent's, with the model chosen for the session.
    provider::Endpoint asked_endpoint() const;
    // What a request on its own thread asks for the key in force as it is sent (`turn::LiveKey`), for the
    // endpoint of the moment it is made; why it gives none: the request went away (its adapter shut) while
    // it waited for the password store, or the endpoint changed since, or the store's key was replaced.
    using KeyAsked = std::function<std::expected<std::string, turn::Unsent>(const http::HttpAdapter&)>;
    KeyAsked key_asked(std::function<void()> wake) const;
    ask::Models models;
    std::optional<ask::Asked<ask::Listed>> listing;
    ask::Tested tested;
    std::optional<ask::Asked<std::string>> testing;
    // The pump's look at the listing, the test and the check; the summary's result; and, last, the next
    // check while the endpoint is silent with the wake-up it needs.
    void take_in_asked(Instant now);
    void take_in_summary(ostrel_core::app::Core& core);
    void check_again(ostrel_core::app::Core& core, Instant now, ostrel_core::effects::Effects& out);
    // The listing and the test into the views' record; whether that changed it.
    bool show_asked();

    // Makes them the agent's endpoint and key. The reachability is forgotten (and a check under way
    // dropped) only when something that reaches the endpoint changed: kind, base URL, model, context size,
    // effort or the key's text.
    void configure(config::Endpoint endpoint, Secret key);

    // Takes in the key thread's results, waiting up to `wait` for a key being saved; notices for the user
    // go to `out`.
    void take_in_key(ostrel_core::app::Core& core, ostrel_core::effects::Effects& out,
                     std::chrono::nanoseconds wait = std::chrono::nanoseconds(0));

    // The notice that keeps the chat from being used, in its order of precedence; none when it can be.
    std::optional<std::string> notice() const;

    const config::Endpoint& endpoint() const { return endpoint_; }
    const Secret& key() const { return key_; }

    // --- the fields set-up and saving change (the key's thread hands its result over `key_reader` or
    // `key_saver`; dropping one makes that thread's late result go nowhere) ---
    std::optional<KeyState> key_state;
    std::optional<http::Receiver<KeyLoaded>> key_reader;
    std::optional<http::Receiver<KeySaved>> key_saver;
    // While a key is being saved: the key's state before the save, which comes back when the store refuses
    // the key (the state says the new key is known from the moment it is saved).
    std::optional<std::optional<KeyState>> key_state_before;
    // The endpoint moved to another address, whose key is read from the password store: until a key is
    // known for it, its requests wait for the store, as those of the address before did.
    bool moved_to_store = false;
    // The user of this app set the endpoint's address or typed its key; `claimed`: that pair, as the
    // request threads know it, once settings.json holds it (`turn::LiveKey::claim`).
    bool own_pair = false;
    std::optional<ostrel_core::settings::AgentPair> claimed;
    // Claims the pair this app set once it is on disk; takes the file's pair once a request found that
    // another app set its own over it (setup.cpp).
    void take_in_pair(ostrel_core::app::Core& core);
    // Look for the open vault's latest session at the next pump.
    bool reopen = false;
    Reach reach;
    // The reachability check under way.
    std::optional<ask::Asked<ask::Listed>> checking;
    std::optional<Instant> next_check;
    // The kinds of change allowed without asking, and the time before which a view's refresh does not read
    // their file again. Every pump follows the open vault (reading the file only for another vault).
    allow::Allowed allowed;
    std::optional<Instant> allowed_quiet;

    // Redraws the views' record from the fields above; called after every change of them.
    void refresh();

    // opencode's endpoints as the import picker last read them.
    opencode::Offer imported;

    // --- the chat ---
    Session session;
    std::optional<turn::Turn> turn;
    std::string sent;                // the message that began the current turn
    std::vector<std::string> queue;  // composed messages waiting, pairing with `session.queued`
    // Texts the user typed that were taken off the queue unsent (a stop, a failed turn, a session left),
    // oldest first, until the shell takes them back into its message prompt.
    std::vector<std::string> unsent;
    // The texts an earlier run kept unsent for `kept_vault` (read by the pump once per vault opened), until
    // the shell takes them into its message prompt.
    std::vector<std::string> kept;
    std::optional<ostrel_core::paths::Path> kept_vault;
    // The pump's look for the texts an earlier run kept for the open vault, once per vault.
    void read_kept(const ostrel_core::paths::Path* vault);
    std::optional<Compacting> compacting;
    std::optional<Pending> pending;
    std::optional<Instant> deadline;  // when the running turn or summary is stopped for taking too long
    bool retried = false;             // a retry after an overflow was made and no round ended since
    bool dirty = false;               // the session has changes not yet on disk
    std::optional<Instant> keep_again;
    std::vector<std::string> notices;  // failure notices the next pump hands out
    std::optional<std::string> model;  // the model chosen for this session
    std::vector<ostrel_core::paths::Path> drop_runs;
    std::vector<std::uint64_t> drop_reads;
    // How turns run (tests give a fake clock and their own thread start).
    turn::Options turn_options;
    // One-off questions, in the order asked, and the last ticket given.
    std::vector<Once> once;
    ostrel_core::agent::OnceTicket once_ticket = 0;

    // Takes the user's message (trimmed): composed and started, or queued behind the running turn; false
    // when it is empty or the agent is not ready.
    bool send_with(std::string_view text, const std::optional<ostrel_core::paths::Path>& open,
                   std::optional<std::uint64_t> line, std::string_view selection,
                   ostrel_core::app::Core& core);
    // Starts a message no turn waits for: `text` as typed (trimmed), `message` as composed.
    void next_message(std::string text, std::string message, ostrel_core::app::Core& core);
    // Starts a turn with the composed message.
    void begin(std::string message, ostrel_core::app::Core& core);
    // Puts the composed message into the history with its mark (at the newest user item).
    void record(std::string message);
    // Starts the turn of the conversation as it stands.
    void start_turn(ostrel_core::app::Core& core);
    // Starts the oldest waiting message; false when none waits.
    bool next_queued(ostrel_core::app::Core& core);
    // Takes every waiting message off the queue unsent, into `unsent`, oldest first.
    void give_back();
    // The pump, in its twelve steps.
    void take_in(ostrel_core::app::Core& core, Instant now, ostrel_core::vault::write::Docs& docs,
                 ostrel_core::effects::Effects& out);
    // Ends the running turn (and a summary in flight) in `phase`.
    void end_turn(Phase phase);
    // One message of the turn's worker, as the pump takes it.
    void take_up(turn::Up up, ostrel_core::app::Core& core, Instant now,
                 ostrel_core::vault::write::Docs& docs);
    // The end of one round of the worker.
    void take(const turn::Usage& usage, std::vector<llm::Message> messages);
    // Streamed text into the transcript (and the views' record).
    void grow(std::string_view text, bool thinking);
    // The answer to the newest tool call (cut to the tools' limit): to the worker, into its tool use; the
    // pending call, the question and the script question are cleared.
    void answer_tool(tools::Answer answer);
    // The newest tool call is about to change the vault: it is marked as being carried out and the session
    // kept at once, so that whenever the app ends from now on, the kept session says the change may have
    // been made. A save that fails here is left to the pump, which tries again and tells the user.
    void carry_out();

    // --- questions, decisions and carrying out approved changes (consent/) ---
    // The question about an edit that is not allowed without asking; pending `EditAsked` (the edit, whose
    // texts may be long, moved in).
    void ask(tools::Edit edit);
    // The yes-or-no question about an edit whose merge-conflict state git could not tell; `EditUnsure`.
    void unsure(tools::Edit edit, std::string_view reason);
    // Starts an edit: git is asked first whether its file is in a merge conflict; `allowed`: no question.
    void apply(ostrel_core::app::Core& core, tools::Edit edit, bool allowed,
               ostrel_core::vault::write::Docs& docs, ostrel_core::effects::Effects& out);
    // Git's answer to an `EditChecking` call (taken out of `pending` by the caller).
    void checked(ostrel_core::app::Core& core, pending::EditChecking call,
                 const ostrel_core::git::ReadAnswer& answer, ostrel_core::vault::write::Docs& docs,
                 ostrel_core::effects::Effects& out);
    // Writes an edit through the script host's writer, a snapshot of a conflicted file's text kept first.
    void write(ostrel_core::app::Core& core, tools::Edit edit, bool in_conflict,
               ostrel_core::vault::write::Docs& docs, ostrel_core::effects::Effects& out);
    // A run_python call that needs kinds not allowed yet: the classifier is asked; pending `Classifying`.
    void run_python(ostrel_core::app::Core& core, std::string code);
    // Starts the agent's run of the code with what is allowed and what the user allowed for it (`asked`).
    void start(std::string code, std::vector<ostrel_core::script::Ask> asked, ostrel_core::app::Core& core);
    // Looks at the pending call once and acts when what it waits for has ended or asks something.
    void watch(ostrel_core::app::Core& core);
    // Carries out a git change the user or the allowed kinds approved.
    void run_git(tools::GitChange change, std::optional<ostrel_core::git::Ticket> plan,
                 std::optional<ostrel_core::git::Standing> standing, ostrel_core::app::Core& core,
                 ostrel_core::vault::write::Docs& docs, ostrel_core::effects::Effects& out);
    // The standing in the first three lines of a git answer (branch, HEAD, merge head); none with fewer
    // than two line breaks.
    static std::optional<ostrel_core::git::Standing> standing_of(std::string_view text);
    // Whether the path is among the conflicted files of the merge that only the user can settle.
    static bool users_conflict(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path);
    // Whether the kind is allowed now, for the session or always (the list following the open vault).
    bool allowed_now(const ostrel_core::app::Core& core, allow::Change change);
    // The texts of the failure notices among the effects, in order.
    static std::vector<std::string> notice_texts(const ostrel_core::effects::Effects& effects);
    // Drops the waiting call; the Python run or the git ticket it holds is let go at the next pump.
    void drop_pending();
    // The agent's Python runs started so far; the n-th runs under ".agent/python-n.py".
    std::uint64_t python_runs = 0;

    // --- the road of each tool call (consent/dispatch.cpp) ---
    // A call whose name begins with "git_": refused without a read repository, a git question, or a change
    // carried out at once or prepared for its question (pending `GitPreparing`).
    void git(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs, const std::string& name,
             const llm::Json& args, ostrel_core::effects::Effects& out);
    // Git's answer to a `GitPreparing` call, once it is there: an error, carried out, or the question.
    void planned(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs,
                 ostrel_core::effects::Effects& out);
    // A `GitAsked` question asked against a standing is withdrawn when the repository moved since it was put.
    void still_standing(ostrel_core::app::Core& core);
    // The pump's step for the pending call: a git change being prepared, an edit waiting for git, a git
    // question whose repository may have moved; then `watch`.
    void take_pending(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs,
                      ostrel_core::effects::Effects& out);
    // Whether there are kinds and every one is allowed now.
    bool all_allowed(const ostrel_core::app::Core& core, const std::vector<allow::Change>& kinds);
    // Effects of what a tool call carried out while the pump read the turn; the same pump hands them out.
    ostrel_core::effects::Effects carried;
    // Starts a context summary of the items before `up_to`, the message (if any) waiting for it; false when
    // none was started.
    // `recorded`: the user's message that waits is the history's last (`Compacting::recorded`).
    bool summarise(std::optional<std::string> message, std::size_t up_to, ostrel_core::app::Core& core,
                   bool recorded = false);

    // Stops the running turn or summary and drops the queued messages.
    void stop_turn();
    // Replaces the session by an empty one (whose `changes` moves on); the queue and the chosen model go.
    void fresh();
    // Keeps and closes the session, leaving an empty one; an error means nothing was left.
    ostrel_core::errors::Status leave();
    // The failure notice for a session that could not be left.
    static void not_left(const ostrel_core::errors::Error& error, ostrel_core::effects::Effects& out);
    // A note of the application in the chat, never sent to the model.
    void say(std::string text);
    // Sends the user's message at item `at` again as `text`, the conversation taken back to before it;
    // false when no turn on record began there or it could not be sent.
    bool resend_at(std::size_t at, std::string_view text, ostrel_core::app::Core& core);
    // Writes the current and the parked sessions that have unsaved changes.
    ostrel_core::errors::Status keep_all();
    // Writes the current session when it has unsaved changes (a session without a vault folder or an id
    // has nothing to write); kept as a copy when another running program changed its file.
    ostrel_core::errors::Status persist();
    // The record the current session is written as: unanswered tool uses ended, a partial answer in the
    // conversation, the time of the save; none without a vault folder or an id.
    std::optional<store::Saved> saved() const;
    // Where sessions are written (the application's data folder; tests give their own).
    store::Store sessions_store;

    // --- the vault's sessions (sessions.cpp) ---
    // Sessions left while their file could not be written, in the order they were left; of any vault.
    std::vector<Parked> parked;
    // Parks the current session's saved form (nothing when it has none).
    void park();
    // Makes the session `id` of `vault` the current one, leaving this one first: true when it is now, false
    // when nothing changed (no vault, no such session), an error when this session could not be left.
    ostrel_core::errors::Result<bool> resume_id(std::string_view id, const ostrel_core::paths::Path* vault);
    // Retitles a session: the current one is kept at once, another one's parked entries and file follow.
    ostrel_core::errors::Status rename_id(std::string_view id, std::string_view title,
                                          const ostrel_core::paths::Path* vault);
    // Removes a session's file and parked entries; the current one ends unsaved for an empty one.
    ostrel_core::errors::Status delete_id(std::string_view id, const ostrel_core::paths::Path* vault);
    // The pump's step while `reopen` is set: an empty session takes the vault's latest parked or saved one.
    void reopen_latest(const ostrel_core::paths::Path* vault);
    // The pump's part in the session list: the open vault, and the list forgotten once no frame asked for
    // it since the pump before (the picker closed).
    void listing_pumped(const ostrel_core::paths::Path* vault);
    // The list is made again at its next call: this agent wrote, renamed or deleted a session.
    void sessions_changed() const { listed.reset(); }
    // The session list as the picker last read it (for `listed_vault`), whether a frame asked for it since
    // the last pump, and the vault open at the last pump.
    mutable std::optional<std::vector<store::Listed>> listed;
    mutable std::optional<ostrel_core::paths::Path> listed_vault;
    mutable bool listing_asked = false;
    std::optional<ostrel_core::paths::Path> open_vault;

    // The transcript's items as Markdown: a speaker heading whenever the speaker changes, tool uses as
    // folded callouts of their summary and result; thinking and notes left out.
    static std::string markdown_of(const std::vector<Item>& items);

  private:
    // Reads the turn's messages until none waits, a call is pending or the turn is gone; at most a thousand
    // per pump, asking for another tick at once when more wait.
    void take_turn(ostrel_core::app::Core& core, Instant now, ostrel_core::vault::write::Docs& docs,
                   ostrel_core::effects::Effects& out);
    void failed(const provider::Failure& failure, Instant now, ostrel_core::app::Core& core);
    // The retry after a context overflow: a summary first; false when none was started.
    bool retry_overflow(ostrel_core::app::Core& core);
    void dispatch(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs,
                  const std::string& name, const llm::Json& args);
    void watch_deadline(Instant now);
    // Items from `from` on differ from the views' record.
    void touched(std::size_t from) { stale_ = std::min(stale_, from); }

    std::size_t stale_ = 0;
    std::uint64_t shown_changes_ = 0;
    config::Endpoint endpoint_;
    Secret key_;
    ostrel_core::agent::State view_;
};

}  // namespace ostrel_agent
