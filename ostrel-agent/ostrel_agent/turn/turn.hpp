// A turn: everything the model does for one message of the user, run on a worker thread of its own so that
// the main thread never waits for the network. The worker streams each round's reply up fragment by
// fragment, hands the tool calls up one at a time and waits for their answers, and goes on round after round
// until the model answers without a tool, the context is nearly full, or the turn fails. The main thread
// reads the `Up` messages without waiting, answers every `Up::Call` once, and stops the turn by dropping it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ostrel_agent/http/adapter.hpp"
#include "ostrel_agent/http/channel.hpp"
#include "ostrel_agent/llm/message.hpp"
#include "ostrel_agent/llm/ticker.hpp"
#include "ostrel_agent/provider/provider.hpp"
#include "ostrel_agent/turn/usage.hpp"
#include "ostrel_core/secrets/store.hpp"
#include "ostrel_core/settings/merge.hpp"

namespace ostrel_agent::turn {

using provider::Endpoint;
using provider::Failure;

// One message of the worker to the main thread. `Done`, `Full` and `Failed` come once, last; a turn whose
// main-thread side is gone ends without any of them.
struct Up {
    struct Text {
        std::string text;  // a fragment of the answer
    };
    struct Thinking {
        std::string text;  // a fragment of the model's reasoning
    };
    // A tool the finished reply asks for; the next comes only after this one was answered. The round's first
    // call brings the reply and all its calls along, so that a round broken off before its end can still be
    // kept whole: the reply, and an answer for every call.
    struct Call {
        std::string name;
        llm::Json args = llm::Json::object();
        std::optional<llm::Message> reply = std::nullopt;
        std::vector<llm::ToolCall> calls = {};
    };
    // A round complete: the model's message, then (when it called tools) one message with all the results.
    struct Round {
        Usage usage;
        std::vector<llm::Message> messages;
    };
    // The endpoint refused the request as busy; it is sent again after this wait.
    struct Busy {
        std::chrono::milliseconds wait{0};
    };
    // The model answered without calling a tool.
    struct Done {};
    // The rounds stopped because the conversation reached 90 % of the context.
    struct Full {};
    struct Failed {
        Failure failure;
    };
    using What = std::variant<Text, Thinking, Call, Round, Busy, Done, Full, Failed>;
    What what;
};

// The main thread's answer to a tool call: the tool's result or an error text.
struct Answer {
    std::string text;
    bool error = false;
};

// The rounds ended normally; `full` when they stopped because the context is nearly full.
struct End {
    bool full = false;
};
// The main thread's side of the turn is gone.
struct Dropped {};
using Outcome = std::variant<End, Failure, Dropped>;

// Where a request goes, as far as its key is concerned: the endpoint's kind and its base URL (trimmed).
struct Address {
    ostrel_core::agent::Endpoint::Kind kind = ostrel_core::agent::Endpoint::Kind::OpenAi;
    std::string base_url;
    friend bool operator==(const Address&, const Address&) = default;
};
Address address_of(const Endpoint& endpoint);

// Why a request is not sent: it went away while it waited for the store (`Dropped`); the agent's endpoint
// is no longer the one the request was made for (`Moved`): the key of now belongs to another address, and
// the key of then may have been replaced, so it is sent with neither; the key the store holds was replaced
// by another app, as settings.json says (`Replaced`).
enum class Unsent : std::uint8_t { Dropped, Moved, Replaced };

// The key in force, which every request of the agent asks for as it is sent (a turn's rounds, the model
// listing, the connection test, the reachability check, a summary, the classifier, a one-off question),
// together with the address it was given for: the agent gives both anew whenever either changes (the user
// typed a new key or another base URL), and a request made for another address gets no key at all. Where
// the password store holds the key, every request reads the store again first, so that a key another
// running app put there is the one sent; where settings.json says another app replaced the key the store
// holds, that key is not sent. A store that cannot be read now gives no key at all: the request waits for
// it (an older key is never sent instead), and `waiting` says so, for the chat to show. Where the store
// could not be asked when the key was first read, every request asks it again, and goes without a key only
// while it still cannot be asked. A store whose answer is a failure is opened anew before it is asked
// again. Where this app set the address/key pair and settings.json now holds another, another app set its
// own pair since, the newer, which won the file whole: no request goes with this app's pair any more (as
// after an endpoint changed in this app), and the agent takes the file's pair.
class LiveKey {
  public:
    using Open = std::function<std::unique_ptr<ostrel_core::secrets::Store>()>;
    // The agent's key for `address`; `stored`: it is the one the password store holds; `ask`: the store
    // could not be asked for it, and is asked again at each request.
    void give(const Address& address, std::string_view key, bool stored, bool ask = false);
    // How the store is reached (none: the key given is used as it stands), and whether settings.json says
    // now that the key the store holds was replaced by another app (none: never).
    void reach(Open open, std::function<bool()> replaced = {});
    // How settings.json's address/key pair is read now (none: the file cannot be read), for `claim`.
    using PairNow = std::function<std::optional<ostrel_core::settings::AgentPair>()>;
    void follow_pair(PairNow pair_now);
    // The pair this app set and wrote into settings.json, which the file holds until another app sets its
    // own (none: this app set none, or its write is still on its way).
    void claim(std::optional<ostrel_core::settings::AgentPair> pair);
    // Whether a request found, since the last call, that another app set its pair over the one claimed.
    bool left() { return left_.exchange(false); }
    // The key in force now for a request made for `to`. `dropped` is asked while the request waits for the
    // store. `wake` is called whenever a request begins or ends waiting, and when a store asked again gave a
    // key (`learned`). Called on request threads; never holds up `give`.
    std::expected<std::string, Unsent> now(const Address& to, const std::function<bool()>& dropped,
                                           const std::function<void()>& wake);
    // Whether a request waits for a store that cannot be read.
    bool waiting() const { return waiting_.load() > 0; }
    // Whether settings.json said at the last request that the key the store holds was replaced elsewhere.
    bool replaced() const { return replaced_.load(); }
    // The key a store asked again gave since the last call (once), for the agent to take as its own.
    std::optional<ostrel_core::secrets::Secret> learned();
    // How long a request waits before it asks a store that could not be read again.
    std::chrono::milliseconds again{1000};

  private:
    std::mutex mutex_;
    ostrel_core::secrets::Secret key_;
    std::optional<Address> address_;
    bool stored_ = false;
    bool ask_ = false;
    Open open_;
    std::function<bool()> replaced_by_;
    std::optional<ostrel_core::secrets::Secret> learned_;
    std::uint64_t given_ = 0;  // raised by every `give`: a store read older than it is not used
    std::mutex store_mutex_;   // the store's handle, opened on first use and after a failure
    std::unique_ptr<ostrel_core::secrets::Store> store_;
    std::atomic<int> waiting_{0};
    std::atomic<bool> replaced_{false};
    PairNow pair_now_;
    std::optional<ostrel_core::settings::AgentPair> claim_;
    std::atomic<bool> left_{false};
    // Whether settings.json holds another pair than the one claimed.
    bool pair_left();
};

// The key a request made for `to` sends, asked of `live` as it is sent (none: `fallback`, the key it began
// with).
std::expected<std::string, Unsent> key_now(const std::shared_ptr<LiveKey>& live, const Address& to,
                                           std::string_view fallback, const std::function<bool()>& dropped,
                                           const std::function<void()>& wake);
// The failure of a request that was not sent for want of a key of its moment.
Failure unsent_failure(Unsent why);

// How a turn is run; the defaults are the agent's, tests change them.
struct Options {
    // The clock the retry waits and a stream's silence are measured on (none: the system's steady clock).
    std::shared_ptr<const llm::Ticker> ticker;
    // How the turn's adapter makes its requests.
    http::Options http;
    // Base URLs a key may be sent to over plain http (the `agent_plain_http` setting).
    provider::PlainHttp plain_http;
    // Starts the worker's thread with its body; throws std::system_error when none can be started. None: a
    // std::thread.
    std::function<std::thread(std::function<void()>)> spawn;
    // The key in force at each request (none: the key the turn began with, for all its requests).
    std::shared_ptr<LiveKey> key;
};

// The worker's side, owned by its thread.
struct Worker {
    http::Sender<Up> up;
    http::Receiver<Answer> answers;
    Endpoint endpoint;
    std::vector<llm::Message> history;  // the conversation so far, oldest first; grows by each round
    std::string preamble;               // the system prompt
    std::shared_ptr<provider::CompletionModel> model;
    std::function<void()> wake;  // makes the main loop tick; callable from any thread
    std::uint64_t context = 32000;
    bool git = false;  // whether the git tools are offered
    std::shared_ptr<const llm::Ticker> ticker;
    std::shared_ptr<const std::atomic<bool>> stopped;  // set when the turn is dropped
    // What the model is made again with when the key in force changes.
    std::shared_ptr<LiveKey> live = nullptr;
    std::string key = {};  // the key `model` sends
    std::optional<http::HttpAdapter> adapter = std::nullopt;
    provider::PlainHttp plain_http = {};

    // The thread's body: the rounds, then `Up::Done`, `Up::Full` or `Up::Failed` and a wake (also when that
    // message could not be delivered); after `Dropped` nothing is sent and nobody woken.
    static void run(Worker worker);
    Outcome rounds();

  private:
    struct Attempted;
    Attempted attempts(const llm::CompletionRequest& request);
    // The model sends the key in force now for the turn's endpoint; why not, when the turn was dropped
    // while it waited for the key or the agent's endpoint is another now.
    std::optional<Unsent> follow_key();
    // Sends `message` and wakes the main loop; false (nobody woken) when the main thread's side is gone.
    bool tell(Up message);
};

// The main thread's handle on a running turn. Dropping it stops the turn: the adapter's kept connections are
// closed first, then both channels; the worker notices at its next message or wait, and the thread is not
// joined.
class Turn {
  public:
    // Starts the worker on a thread "ostrel-ag-turn". When no thread can be started, one `Up::Failed` with
    // the system's text is waiting on `up` and `thread` is none. `wake` is called from the worker's thread.
    static Turn start(const Endpoint& endpoint, const std::string& key, std::vector<llm::Message> history,
                      std::string preamble, bool git, std::function<void()> wake, Options options = {});

    Turn(Turn&& other) noexcept = default;
    Turn& operator=(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

    http::Receiver<Up> up;         // read without waiting (`receive_for(0)`)
    http::Sender<Answer> answers;  // one answer per `Up::Call`
    http::HttpAdapter http;        // shared with the worker's model: one pool of connections
    std::optional<std::thread::id> thread;

  private:
    Turn(http::Receiver<Up> up, http::Sender<Answer> answers, http::HttpAdapter http,
         std::shared_ptr<std::atomic<bool>> stopped);
    void stop();
    std::shared_ptr<std::atomic<bool>> stopped_;
};

}  // namespace ostrel_agent::turn
