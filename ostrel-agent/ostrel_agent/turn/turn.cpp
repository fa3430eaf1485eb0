#include "ostrel_agent/turn/turn.hpp"

#include <pthread.h>

#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <utility>

#include "ostrel_agent/tools/tools.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::turn {

namespace {

// A model still calling tools after this many rounds in a row is stopped.
constexpr unsigned kRoundLimit = 50;
// Linux keeps 15 bytes of a thread's name.
constexpr const char* kTurnThreadName = "ostrel-ag-turn";

// One definition per row of the tool table, in its order; git's only when offered.
std::vector<llm::ToolSpec> offered_tools(bool git) {
    std::vector<llm::ToolSpec> specs;
    for (const tools::Tool& tool : tools::TOOLS) {
        if (!git && tools::is_git(tool)) continue;
        // The schema's members stay in the byte order it was built in.
        specs.push_back(
            {std::string(tool.name), std::string(tool.description), llm::Json::parse(tool.schema().dump())});
    }
    return specs;
}

Failure too_many_rounds() {
    const std::string limit = std::to_string(kRoundLimit);
    return Failure{
        ostrel_core::i18n::fill(
            ostrel_core::i18n::tr("Stopped: the model called tools {} times in a row without answering."),
            {limit}),
        false, false};
}

std::thread start_thread(std::function<void()> body) {
    return std::thread(std::move(body));
}

}  // namespace

Address address_of(const Endpoint& endpoint) {
    return Address{endpoint.kind, std::string(ostrel_core::text::trim(endpoint.base_url))};
}

Failure unsent_failure(Unsent why) {
    namespace i18n = ostrel_core::i18n;
    switch (why) {
        case Unsent::Dropped:
            break;
        case Unsent::Moved:
            return Failure{std::string(i18n::tr("The agent's endpoint was changed in the settings while this "
                                                "request waited: it was not sent, neither to the old address "
                                                "nor with the new key. Ask again to send it to the new "
                                                "endpoint.")),
                           false, false};
        case Unsent::Replaced:
            return Failure{
                std::string(i18n::tr("The agent's key in the password store was replaced in another "
                                     "window while the store was locked: it is not sent. Type the "
                                     "key in the agent's settings (API key).")),
                false, false};
    }
    return Failure{};
}

void LiveKey::give(const Address& address, std::string_view key, bool stored, bool ask) {
    std::lock_guard lock(mutex_);
    if (address_ && *address_ == address && key == key_.view() && stored == stored_ && ask == ask_) return;
    address_ = address;
    key_ = ostrel_core::secrets::Secret(key);
    stored_ = stored;
    ask_ = ask;
    ++given_;
    replaced_.store(false);  // said of the key held before
}

void LiveKey::reach(Open open, std::function<bool()> replaced) {
    std::lock_guard lock(mutex_);
    open_ = std::move(open);
    replaced_by_ = std::move(replaced);
}

void LiveKey::follow_pair(PairNow pair_now) {
    std::lock_guard lock(mutex_);
    pair_now_ = std::move(pair_now);
}

void LiveKey::claim(std::optional<ostrel_core::settings::AgentPair> pair) {
    std::lock_guard lock(mutex_);
    claim_ = std::move(pair);
}

bool LiveKey::pair_left() {
    std::optional<ostrel_core::settings::AgentPair> claimed;
    PairNow pair_now;
    {
        std::lock_guard lock(mutex_);
        if (!claim_ || !pair_now_) return false;
        claimed = claim_;
        pair_now = pair_now_;
    }
    const std::optional<ostrel_core::settings::AgentPair> held = pair_now();
    return held && !(*held == *claimed);
}

std::optional<ostrel_core::secrets::Secret> LiveKey::learned() {
    std::lock_guard lock(mutex_);
    return std::exchange(learned_, std::nullopt);
}

std::expected<std::string, Unsent> LiveKey::now(const Address& to, const std::function<bool()>& dropped,
                                                const std::function<void()>& wake) {
    bool waited = false;
    // Whether the request waits no longer: the key was read, or it went away.
    const auto leave = [&] {
        if (!waited) return;
        --waiting_;
        if (wake) wake();
    };
    for (;;) {
        // Another app set its address/key pair over this app's: this app's pair goes nowhere any more.
        if (pair_left()) {
            left_.store(true);
            leave();
            if (wake) wake();
            return std::unexpected(Unsent::Moved);
        }
        std::uint64_t asked = 0;
        Open open;
        std::function<bool()> replaced_by;
        bool ask = false;
        {
            std::lock_guard lock(mutex_);
            if (address_ && *address_ != to) {
                leave();
                return std::unexpected(Unsent::Moved);
            }
            if ((!stored_ && !ask_) || !open_) {
                leave();
                return std::string(key_.view());
            }
            asked = given_;
            open = open_;
            replaced_by = replaced_by_;
            ask = ask_;
        }
        // Another app replaced the key the store holds while the store could not take the new one: the
        // store's key is not sent, nor the copy read from it earlier.
        const bool replaced = replaced_by && replaced_by();
        std::optional<std::string> read;
        if (!replaced) {
            std::lock_guard lock(store_mutex_);
            if (!store_) store_ = open();
            if (store_) {
                auto got = ostrel_core::secrets::read_agent_key(*store_, to.base_url);
                if (got)
                    read = *got ? std::string((*got)->view()) : std::string();
                else
                    store_.reset();  // opened anew for the next try: its connection may have broken
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (address_ && *address_ != to) {
                leave();
                return std::unexpected(Unsent::Moved);
            }
            // A key given while the store was read is newer than what it gave: the loop takes it.
            if (asked != given_) continue;
            replaced_.store(replaced && !ask);
            // A key known from the store is told to be gone; where none was ever known, none is sent.
            if (replaced) {
                leave();
                if (ask) return std::string(key_.view());
                return std::unexpected(Unsent::Replaced);
            }
            if (read) {
                if (ask && !read->empty()) learned_ = ostrel_core::secrets::Secret(*read);
                leave();
                if (ask && !read->empty() && wake) wake();
                return std::move(*read);
            }
            // A store that could not be asked from the start gives no key while it still cannot be.
            if (ask && !stored_) {
                leave();
                return std::string(key_.view());
            }
        }
        // The store holds the key in force and cannot give it now: the key given earlier may be one another
        // app has replaced since, so the request waits, and is told about.
        if (!waited) {
            waited = true;
            ++waiting_;
            if (wake) wake();
        }
        const auto until = std::chrono::steady_clock::now() + again;
        while (std::chrono::steady_clock::now() < until) {
            if (dropped && dropped()) {
                leave();
                return std::unexpected(Unsent::Dropped);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

std::expected<std::string, Unsent> key_now(const std::shared_ptr<LiveKey>& live, const Address& to,
                                           std::string_view fallback, const std::function<bool()>& dropped,
                                           const std::function<void()>& wake) {
    if (!live) return std::string(fallback);
    return live->now(to, dropped, wake);
}

// How one request of a round ended, retries included.
struct Worker::Attempted {
    std::variant<llm::Finished, Failure, Dropped> outcome;
};

bool Worker::tell(Up message) {
    if (!up.send(std::move(message))) return false;
    wake();
    return true;
}

std::optional<Unsent> Worker::follow_key() {
    if (!live || !adapter) return std::nullopt;
    std::expected<std::string, Unsent> now = live->now(
        address_of(endpoint), [this] { return (stopped && stopped->load()) || up.receiver_gone(); }, wake);
    if (!now) return now.error();
    if (*now == key) return std::nullopt;
    model = provider::model(endpoint, *now, *adapter, plain_http, *ticker);
    key = std::move(*now);
    return std::nullopt;
}

Worker::Attempted Worker::attempts(const llm::CompletionRequest& request) {
    for (unsigned attempt = 0;; ++attempt) {
        if (const std::optional<Unsent> unsent = follow_key()) {
            if (*unsent == Unsent::Dropped) return {Dropped{}};
            return {unsent_failure(*unsent)};
        }
        bool streamed = false;
        bool opened = false;
        std::optional<llm::Failed> failed;
        if (auto stream = model->open(request); !stream) {
            failed = std::move(stream.error());
        } else {
            opened = true;
            while (auto next = stream->next()) {
                if (!*next) break;  // the failure comes again from `finish`
                streamed = true;
                llm::Fragment& fragment = **next;
                Up message = fragment.kind == llm::Fragment::Kind::Text
                                 ? Up{Up::Text{std::move(fragment.text)}}
                                 : Up{Up::Thinking{std::move(fragment.text)}};
                if (!tell(std::move(message))) return {Dropped{}};
            }
            auto finished = stream->finish();
            if (finished) return {std::move(*finished)};
            failed = std::move(finished.error());
        }
        const auto wait = provider::retry_wait(*failed, attempt);
        if (!wait || streamed) {
            Failure failure = provider::failure(*failed);
            // The endpoint answered (its reply began, however it ended: cut off, or empty): it is there.
            if (opened) failure.gone = false;
            return {std::move(failure)};
        }
        // The wait runs from the refusal: once told, the main thread may already be moving a fake clock on.
        const auto until = ticker->now() + *wait;
        if (!tell(Up{Up::Busy{*wait}})) return {Dropped{}};
        // A turn dropped while it waits sends no more requests.
        if (!llm::wait_until(*ticker, until, *stopped)) return {Dropped{}};
    }
}

Outcome Worker::rounds() {
    const std::vector<llm::ToolSpec> tools = offered_tools(git);
    for (unsigned round = 0;; ++round) {
        if (round == kRoundLimit) return too_many_rounds();
        // The history goes into the request and back, rather than being copied for every round.
        llm::CompletionRequest request;
        request.system = preamble;
        request.messages = std::move(history);
        request.tools = tools;
        request = provider::with_effort(std::move(request), endpoint);
        Attempted attempted = attempts(request);
        history = std::move(request.messages);
        if (auto* failure = std::get_if<Failure>(&attempted.outcome)) return std::move(*failure);
        if (std::holds_alternative<Dropped>(attempted.outcome)) return Dropped{};
        llm::Finished& finished = std::get<llm::Finished>(attempted.outcome);

        const Usage usage = usage_of(finished.usage.input, finished.usage.output, finished.usage.total);
        std::vector<llm::Message> messages{std::move(finished.message)};
        std::uint64_t added = 0;
        if (!finished.calls.empty()) {
            std::vector<llm::ToolResult> results;
            results.reserve(finished.calls.size());
            for (const llm::ToolCall& call : finished.calls) {
                Up::Call up{call.name, call.arguments};
                if (results.empty()) {
                    up.reply = messages.front();
                    up.calls = finished.calls;
                }
                if (!tell(Up{std::move(up)})) return Dropped{};
                std::optional<Answer> answer = answers.receive();
                if (!answer) return Dropped{};
                added += estimate(answer->text);
                results.push_back({call.id, call.name, std::move(answer->text), answer->error});
            }
            messages.push_back(llm::Message::tool_results(results));
        }
        history.insert(history.end(), messages.begin(), messages.end());
        if (!tell(Up{Up::Round{usage, std::move(messages)}})) return Dropped{};
        if (finished.calls.empty()) return End{false};
        if (nearly_full(usage.context, added, context)) return End{true};
    }
}

void Worker::run(Worker worker) {
    Outcome outcome = worker.rounds();
    Up last;
    if (const auto* end = std::get_if<End>(&outcome)) {
        last.what = end->full ? Up::What(Up::Full{}) : Up::What(Up::Done{});
    } else if (auto* failure = std::get_if<Failure>(&outcome)) {
        last.what = Up::Failed{std::move(*failure)};
    } else {
        return;  // dropped: nobody to tell or wake
    }
    worker.up.send(std::move(last));
    worker.wake();
}

Turn::Turn(http::Receiver<Up> up, http::Sender<Answer> answers, http::HttpAdapter http,
           std::shared_ptr<std::atomic<bool>> stopped)
    : up(std::move(up)), answers(std::move(answers)), http(std::move(http)), stopped_(std::move(stopped)) {}

Turn Turn::start(const Endpoint& endpoint, const std::string& key, std::vector<llm::Message> history,
                 std::string preamble, bool git, std::function<void()> wake, Options options) {
    std::shared_ptr<const llm::Ticker> ticker = options.ticker;
    if (!ticker)
        ticker = std::shared_ptr<const llm::Ticker>(&llm::system_ticker(), [](const llm::Ticker*) {});
    auto [up_sender, up_receiver] = http::channel<Up>();
    auto [answer_sender, answer_receiver] = http::channel<Answer>();
    http::HttpAdapter adapter(options.http);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<Worker>(Worker{
        std::move(up_sender),
        std::move(answer_receiver),
        endpoint,
        std::move(history),
        std::move(preamble),
        provider::model(endpoint, key, adapter, options.plain_http, *ticker),
        std::move(wake),
        endpoint.context(),
        git,
        ticker,
        stopped,
        options.key,
        key,
        adapter,
        options.plain_http,
    });
    Turn turn(std::move(up_receiver), std::move(answer_sender), std::move(adapter), std::move(stopped));

    // The body takes the worker over only once it runs: a thread that cannot start leaves it here.
    Worker* handed = worker.get();
    auto body = [handed] {
        pthread_setname_np(pthread_self(), kTurnThreadName);
        Worker::run(std::move(*std::unique_ptr<Worker>(handed)));
    };
    try {
        std::thread thread = options.spawn ? options.spawn(body) : start_thread(body);
        turn.thread = thread.get_id();
        thread.detach();
        worker.release();
    } catch (const std::system_error& e) {
        worker->up.send(Up{Up::Failed{Failure{e.code().message(), false, false}}});
    }
    return turn;
}

Turn& Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        stop();
        up = std::move(other.up);
        answers = std::move(other.answers);
        http = std::move(other.http);
        thread = other.thread;
        stopped_ = std::move(other.stopped_);
    }
    return *this;
}

Turn::~Turn() {
    stop();
}

void Turn::stop() {
    if (!stopped_) return;  // moved from
    stopped_->store(true);
    http.shut_down();
    up.close();
    { http::Sender<Answer> gone = std::move(answers); }
    stopped_.reset();
}

}  // namespace ostrel_agent::turn
