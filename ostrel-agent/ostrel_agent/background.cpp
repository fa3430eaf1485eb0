// The agent's background requests: the models listing, the connection test and the reachability checks
// while the endpoint is silent. Each runs as an `Asked` that the pump looks into without waiting.
#include <algorithm>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

using ostrel_core::app::Core;

// While the endpoint is silent, it is asked for its models this often.
constexpr std::chrono::seconds kCheckEvery{15};

// Shown for a request that ended without any result, and for one dropped while it waited for its
// key.
std::string not_started() {
    return std::string(ostrel_core::i18n::tr("The request could not be started."));
}

// A request that was not sent for want of a key of its moment. One that went away while it waited for its
// key: its result goes nowhere.
provider::Failure not_sent(turn::Unsent why) {
    if (why == turn::Unsent::Dropped) return provider::Failure{not_started(), false, false};
    return turn::unsent_failure(why);
}

// The endpoint's models asked for in the background.
ask::Asked<ask::Listed> listing_of(const config::Endpoint& endpoint, Agent::KeyAsked key,
                                   const turn::Options& options, std::function<void()> wake) {
    // The endpoint, the key's callable and the HTTP setting are captured by value, since the body
    // runs on another thread while the agent may already hold other settings.
    return ask::Asked<ask::Listed>::ask(
        [endpoint, key = std::move(key),
         plain_http = options.plain_http](http::HttpAdapter adapter) -> ask::Result<ask::Listed> {
            // The key is asked for on the request's own thread, so waiting for it does not hold up
            // the pump. This has to come before the adapter is moved into the listing, as the wait
            // looks at that adapter.
            const auto now = key(adapter);
            if (!now) return std::unexpected(not_sent(now.error()));
            return provider::list(endpoint, *now, std::move(adapter), plain_http);
        },
        options.http, std::move(wake), options.spawn);
}

// Closed and Loading both come out as a default Listing; only Failed and Listed fill anything in.
// A model without a name gets an empty one.
ostrel_core::agent::Listing listing_shown(const ask::Models& models) {
    using Listing = ostrel_core::agent::Listing;
    Listing shown;
    if (models.is == ask::Models::Is::Failed) {
        shown.is = Listing::Is::Failed;
        shown.error = models.text;
    } else if (models.is == ask::Models::Is::Listed) {
        shown.is = Listing::Is::Back;
        for (const provider::ModelInfo& m : models.models)
            shown.models.push_back(Listing::Model{m.id, m.name.value_or(""), m.context});
    }
    return shown;
}

// Compares what is shown, field by field and in order: the same models in another order count as a
// change.
bool same_listing(const ostrel_core::agent::Listing& a, const ostrel_core::agent::Listing& b) {
    return a.is == b.is && a.error == b.error &&
           std::ranges::equal(a.models, b.models, [](const auto& x, const auto& y) {
               return x.id == y.id && x.name == y.name && x.context == y.context;
           });
}

}  // namespace

// The callable holds copies of the key source, the address and the fallback key and no pointer to
// the agent, so it can run on a request's thread after the settings have changed. Through `shut()`
// the wait can notice that the request was dropped, since dropping an `Asked` shuts its adapter
// down.
Agent::KeyAsked Agent::key_asked(std::function<void()> wake) const {
    return [live = turn_options.key, to = turn::address_of(endpoint_), fallback = key_,
            wake = std::move(wake)](const http::HttpAdapter& adapter) {
        return turn::key_now(
            live, to, fallback.view(), [&adapter] { return adapter.shut(); }, wake);
    };
}

provider::Endpoint Agent::asked_endpoint() const {
    provider::Endpoint endpoint = endpoint_;
    if (model) endpoint.model = *model;
    return endpoint;
}

void Agent::list_models(Core& core) {
    models = ask::Models{ask::Models::Is::Loading, {}, {}};
    // The earlier request is let go before the new one starts, so its connections are shut first
    // and its late result cannot replace the new listing.
    listing.reset();
    listing = listing_of(endpoint_, key_asked(core.wake), turn_options, core.wake);
    refresh();
}

void Agent::close_models() {
    models = ask::Models{};
    // Without this, a listing still under way would end later and set the closed picker to Listed
    // or Failed.
    listing.reset();
    refresh();
}

void Agent::test(Core& core) {
    tested = ask::Tested{ask::Tested::Is::Testing, {}};
    testing.reset();
    testing = ask::Asked<std::string>::ask(
        [endpoint = endpoint_, key = key_asked(core.wake),
         plain_http = turn_options.plain_http](http::HttpAdapter adapter) -> ask::Result<std::string> {
            const auto now = key(adapter);
            if (!now) return std::unexpected(not_sent(now.error()));
            return ask::connection_test(endpoint, *now, std::move(adapter), plain_http);
        },
        turn_options.http, core.wake, turn_options.spawn);
    refresh();
}

// Asks for the models only to see whether the endpoint answers: the result goes to `reach`, and
// the picker's `models` stay as they are. A blank address or a check under way starts nothing.
void Agent::check(Core& core) {
    if (ostrel_core::text::trim(endpoint_.base_url).empty() || checking) return;
    checking = listing_of(endpoint_, key_asked(core.wake), turn_options, core.wake);
}

void Agent::take_in_asked(Instant now) {
    if (testing) {
        if (auto ended = testing->poll()) {
            // `ended` already owns the result, so the request can go first. It must go: polled
            // again after its result was taken, it would read as ended without one, and a passed
            // test would turn into a failed one.
            testing.reset();
            if (!ended->result)
                tested = ask::Tested{ask::Tested::Is::Failed, not_started()};
            else if (*ended->result)
                tested = ask::Tested{ask::Tested::Is::Passed, std::move(**ended->result)};
            else
                tested = ask::Tested{ask::Tested::Is::Failed, std::move(ended->result->error().text)};
        }
    }
    if (listing) {
        if (auto ended = listing->poll()) {
            listing.reset();
            if (!ended->result)
                models = ask::Models{ask::Models::Is::Failed, {}, not_started()};
            else if (*ended->result)
                models = ask::Models{ask::Models::Is::Listed, std::move(**ended->result), {}};
            else
                models = ask::Models{ask::Models::Is::Failed, {}, std::move(ended->result->error().text)};
        }
    }
    if (checking) {
        if (auto ended = checking->poll()) {
            checking.reset();
            // Any answer of the endpoint, a refusal included, shows it is there; so does a check that could
            // not be started, so that the user's next message tells what is wrong.
            if (ended->result && !*ended->result && ended->result->error().gone) {
                reach = Silent{std::move(ended->result->error().text)};
                // Counted from the end of the check, replacing the time set at its start: a check
                // started at second 100 that fails at 108 moves the next one from 115 to 123.
                next_check = now + kCheckEvery;
            } else {
                reach = Answers{};
                next_check.reset();
            }
        }
    }
}

// Keeps checking while the endpoint is silent. During a check it asks for no wake, as the request
// wakes the pump itself when it ends.
void Agent::check_again(Core& core, Instant now, ostrel_core::effects::Effects& out) {
    if (!std::holds_alternative<Silent>(reach) || checking) return;
    if (!next_check || now >= *next_check) {
        check(core);
        next_check = now + kCheckEvery;
    }
    // `next_check` has a value here, since the branch above fills it in when it was empty. The
    // wake brings the pump back even if nothing else happens: with the next check at second 115
    // and now at 109, it is asked for in 6 seconds.
    out.push_back(
        ostrel_core::effects::Effect::wake(std::max(std::chrono::nanoseconds(0), *next_check - now)));
}

// Copies the listing and the test into the view only where they differ from what it holds, and
// returns whether either did, so an unchanged state reports no change.
bool Agent::show_asked() {
    bool moved = false;
    if (ostrel_core::agent::Listing shown = listing_shown(models); !same_listing(shown, view_.listing)) {
        view_.listing = std::move(shown);
        moved = true;
    }
    using Test = ostrel_core::agent::Test;
    Test test;
    switch (tested.is) {
        case ask::Tested::Is::Untested:
            break;
        case ask::Tested::Is::Testing:
            test.is = Test::Is::Running;
            break;
        case ask::Tested::Is::Passed:
        // Both endings become Done, so the view tells a pass from a failure by the text alone.
        case ask::Tested::Is::Failed:
            test = Test{Test::Is::Done, tested.text};
            break;
    }
    if (test.is != view_.test.is || test.result != view_.test.result) {
        view_.test = std::move(test);
        moved = true;
    }
    return moved;
}

}  // namespace ostrel_agent
