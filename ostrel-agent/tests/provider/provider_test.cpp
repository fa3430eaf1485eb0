/*
 * Checks how the provider layer turns endpoint errors into short texts with flags, when it asks
 * again, how it reads a classifier's answer, and what reaches the wire. The table tests hand
 * values straight to one function and compare the whole result. The fixture tests send requests
 * through a real HttpAdapter: two read back what FakeServer logged, and one aims at addresses
 * where no stream can open. The proxy test passes its server's address through the global g_proxy,
 * which has to be set before the adapters are used.
 */
#include "ostrel_agent/provider/provider.hpp"

#include <gtest/gtest.h>

#include "support/fake_server.hpp"

namespace provider_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using namespace ostrel_agent::provider;
using agent_test::FakeServer;
using llm::Failed;
using llm::Json;
using ostrel_core::agent::Change;

class Provider : public ::testing::Test {
  protected:
    // Runs after the test body has returned, so its server and adapters are already destroyed. A
    // request thread still alive after 20 seconds fails the test that started it instead of
    // disturbing a later one.
    void TearDown() override { EXPECT_TRUE(http::wait_request_threads_ended(20s)); }
};

// An error for a request that was answered. The fixed text appears in none of the expected
// results, so a failure() that passed it on instead of building its text from status and body
// would be noticed.
Failed response(int status, std::string body, std::optional<std::string> code = std::nullopt) {
    Failed f;
    f.kind = Failed::Kind::Response;
    f.status = status;
    f.body = std::move(body);
    f.code = std::move(code);
    f.text = "the endpoint answered";
    return f;
}

// An error without status or body. In the Http cases `connection` alone decides whether the
// endpoint counts as gone.
Failed other(Failed::Kind kind, std::string text, bool connection = false) {
    Failed f;
    f.kind = kind;
    f.text = std::move(text);
    f.connection = connection;
    return f;
}

// An answered error becomes "status phrase: message", with the message taken from the JSON body if
// there is one and otherwise from the trimmed body itself. Errors without an answer keep their own
// text.
TEST(ProviderFailure, TextsAndFlags) {
    // Used with 400 and with 500: only the 400 is flagged as a context overflow, so the status
    // decides whether the wording counts.
    const std::string max_context = "This model's maximum context length is 8192 tokens.";
    const std::string long_body(1000, 'x');
    std::string accents;
    // Each of these characters takes two bytes in UTF-8, so a cut at 400 bytes would keep 200 of
    // them, not 400.
    for (int i = 0; i < 1000; ++i) accents += "\u00e9";
    std::string first_accents;
    for (int i = 0; i < 400; ++i) first_accents += "\u00e9";
    // The first flag of `want` is set for a lost connection or a silent stream, the second for a
    // request that outgrew the context.
    struct Case {
        const char* name;
        Failed error;
        Failure want;
    };
    // The 422 is an overflow by its code alone, while the 429 speaks of tokens and is none. A
    // blank error message falls back to the whole trimmed body, not to the top-level "message".
    // Trimming comes before the cut: two spaces, 396 letters and two spaces end as 396 letters
    // without an ellipsis, while 1,000 letters end as 400 and an ellipsis.
    const Case cases[] = {
        {"400 naming the context",
         response(400, Json{{"error", {{"message", max_context}}}}.dump()),
         {"400 Bad Request: " + max_context, false, true}},
        {"500 with the same message",
         response(500, Json{{"error", {{"message", max_context}}}}.dump()),
         {"500 Internal Server Error: " + max_context, false, false}},
        {"422 code only",
         response(422, R"({"error":{"message":"bad input"}})", "context_length_exceeded"),
         {"422 Unprocessable Entity: bad input", false, true}},
        {"413 in other words",
         response(413, R"({"error":{"message":"Prompt is too long: 9000 tokens"}})"),
         {"413 Payload Too Large: Prompt is too long: 9000 tokens", false, true}},
        {"429 no overflow looked for",
         response(429, R"({"error":{"message":"too many tokens per minute"}})"),
         {"429 Too Many Requests: too many tokens per minute", false, false}},
        {"529",
         response(529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"),
         {"529 Overloaded: Overloaded", false, false}},
        {"error as a text",
         response(403, R"({"error":"  quota gone "})"),
         {"403 Forbidden: quota gone", false, false}},
        {"top-level message",
         response(404, R"({"message":"no such model"})"),
         {"404 Not Found: no such model", false, false}},
        {"blank message falls back to the body",
         response(400, R"( {"error":{"message":"  "},"message":"top"} )"),
         {R"(400 Bad Request: {"error":{"message":"  "},"message":"top"})", false, false}},
        {"1,000 characters",
         response(502, long_body),
         {"502 Bad Gateway: " + long_body.substr(0, 400) + "\u2026", false, false}},
        {"400 characters whole, trimmed",
         response(503, "  " + std::string(396, 'y') + "  "),
         {"503 Service Unavailable: " + std::string(396, 'y'), false, false}},
        {"characters, not bytes",
         response(500, accents),
         {"500 Internal Server Error: " + first_accents + "\u2026", false, false}},
        {"a status with no phrase", response(599, "odd"), {"599: odd", false, false}},
        {"connection",
         other(Failed::Kind::Http, "HttpError: could not connect", true),
         {"HttpError: could not connect", true, false}},
        {"general (bad URL, TLS)",
         other(Failed::Kind::Http, "HttpError: bad URL"),
         {"HttpError: bad URL", false, false}},
        {"silent stream",
         llm::silent(llm::kIdleLimit),
         {"TimeoutError: the streamed reply sent no event for 300s", true, false}},
        {"unreadable reply", llm::unreadable("broken"), {"broken", false, false}},
        {"refused", other(Failed::Kind::Refused, "not sent"), {"not sent", false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the text and both flags at once, so a right text with a wrong flag still fails.
        EXPECT_EQ(failure(c.error), c.want);
    }
}

// Only 429, 503 and 529 are asked again. The wait doubles from 2 s with the attempt, which counts
// from 0: 2, 4, 8, 16 s, and attempt 4 gets none.
TEST(ProviderRetry, OnlyBusyRefusalsAndAtMostFourTimes) {
    // A busy refusal that names its own wait, which takes the place of the doubling.
    auto asked = [](int status, std::optional<std::chrono::milliseconds> wait) {
        Failed f = response(status, "busy");
        f.retry_after = wait;
        return f;
    };
    // An empty `wait` means the request is not sent again, which differs from a wait of zero.
    struct Case {
        const char* what;
        Failed error;
        unsigned attempt;
        std::optional<std::chrono::milliseconds> wait;
    };
    // At attempt 3 an asked 1500 ms wins over the 16 s of the doubling. An asked 300 s is cut to
    // 120 s, and an asked 0 ms stays 0 ms, so it must not be taken for "nothing asked".
    const Case cases[] = {
        {"429, first", response(429, ""), 0, 2s},
        {"503, second", response(503, ""), 1, 4s},
        {"529, third", response(529, ""), 2, 8s},
        {"429, fourth", response(429, ""), 3, 16s},
        {"429, fifth: no more", response(429, ""), 4, std::nullopt},
        {"the wait asked for", asked(429, 1500ms), 3, 1500ms},
        {"asked past the limit", asked(503, 300s), 0, 120s},
        {"asked for no time", asked(429, 0ms), 0, 0ms},
        {"500 is no busy refusal", response(500, ""), 0, std::nullopt},
        {"400", response(400, ""), 0, std::nullopt},
        {"no response", other(Failed::Kind::Http, "HttpError: refused", true), 0, std::nullopt},
        {"a silent stream",
         other(Failed::Kind::Timeout, "TimeoutError: the streamed reply sent no event for 300s"), 0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(retry_wait(c.error, c.attempt), c.wait);
    }
}

// The object may stand inside other text, but a second pair of braces after it makes the answer
// unreadable. One unknown name or one member that is no string voids the whole list instead of
// being skipped.
TEST(ProviderKinds, ClassifierAnswers) {
    // An empty vector says the classifier found no changes; nullopt says its answer could not be
    // read. Callers must keep the two apart.
    struct Case {
        const char* answer;
        std::optional<std::vector<Change>> want;
    };
    // Duplicates fall away and the order is fixed, whatever the answer's order: "delete", "notes",
    // "notes" gives PythonNotes, then PythonDelete. The full list shows the order: notes, files,
    // scripts, move, delete.
    const Case cases[] = {
        {R"(Sure. {"changes": ["delete", "notes", "notes"]} Hope that helps {.})", std::nullopt},
        {R"(Sure. {"changes": ["delete", "notes", "notes"]} That is all.)",
         std::vector{Change::PythonNotes, Change::PythonDelete}},
        {R"({"changes":["move","scripts","files","notes","delete"]})",
         std::vector{Change::PythonNotes, Change::PythonFiles, Change::PythonScripts, Change::PythonMove,
                     Change::PythonDelete}},
        {R"({"changes":[]})", std::vector<Change>{}},
        {R"({"changes":["rename"]})", std::nullopt},
        {R"({"changes":["notes",1]})", std::nullopt},
        {R"({"changes":"notes"})", std::nullopt},
        {R"({"other":[]})", std::nullopt},
        {"no object at all", std::nullopt},
        {"} backwards {", std::nullopt},
        {R"({"changes":["notes"])", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(kinds_in(c.answer), c.want);
    }
}

// A key may go over plain http only to a loopback host or to a base on the allowed list. With
// https or without a key there is nothing to refuse.
TEST(ProviderKeys, PlainHttpOnlyToLoopbackOrWhereAllowed) {
    // `refused_host` is the host the refusal must name, or empty where the key may be sent.
    struct Case {
        const char* base;
        const char* key;
        PlainHttp allowed;
        std::optional<std::string> refused_host;
    };
    // Spaces, letter case and a final dot do not hide localhost. What stands before "@" is user
    // information, so the host there is evil.example, and a name that merely begins with
    // "localhost" is not loopback. An allowed entry matches despite spaces and a closing slash,
    // but the same host and port without the path "/v1" does not.
    const Case cases[] = {
        {"http://127.0.0.1:8080/v1", "k", {}, std::nullopt},
        {"http://127.45.6.7/v1", "k", {}, std::nullopt},
        {"http://localhost:11434/v1", "k", {}, std::nullopt},
        {" HTTP://LocalHost./v1 ", "k", {}, std::nullopt},
        {"http://[::1]:8080/v1", "k", {}, std::nullopt},
        {"http://192.168.1.5:8080/v1", "k", {}, "192.168.1.5"},
        {"http://models.example.com/v1", "k", {}, "models.example.com"},
        {"http://127.0.0.1@evil.example/v1", "k", {}, "evil.example"},
        {"http://localhost.evil.example/v1", "k", {}, "localhost.evil.example"},
        {"http://[::2]/v1", "k", {}, "::2"},
        {"https://models.example.com/v1", "k", {}, std::nullopt},
        {"http://models.example.com/v1", "", {}, std::nullopt},
        {"http://192.168.1.5:8080/v1", "k", {" http://192.168.1.5:8080/v1/ "}, std::nullopt},
        {"http://192.168.1.5:8080/v1", "k", {"http://192.168.1.5:8080"}, "192.168.1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        auto refused = key_in_the_clear(c.base, c.key, c.allowed);
        // Must stop the case on a mismatch, because the text check below dereferences
        // `refused_host`.
        ASSERT_EQ(refused.has_value(), c.refused_host.has_value());
        if (!refused) continue;
        Failure shown = failure(*refused);
        EXPECT_EQ(shown.text, "The API key is not sent unencrypted to “" + *c.refused_host +
                                  "”: use https, or allow it in the agent settings.");
        // A refusal is made before sending, so it says nothing about whether the endpoint can be
        // reached.
        EXPECT_FALSE(shown.gone);
    }
}

// Every plain-http request goes through the fake server as its proxy.
std::string g_proxy;
// Stands in for the environment lookup of HttpAdapter. Names other than http_proxy read as unset,
// so the proxy settings of the machine running the test have no influence. The pointer leads into
// g_proxy and holds only until that string changes.
const char* proxy_env(const char* name) {
    return std::string_view(name) == "http_proxy" ? g_proxy.c_str() : nullptr;
}

// The refusal has to come before the proxy is contacted, since a proxy would see the header of a
// plain-http request.
TEST_F(Provider, ARefusedKeyNeverLeavesEvenThroughAProxy) {
    FakeServer server;
    // A valid model list, so that a request sent by mistake would succeed and trip the checks for
    // a refusal.
    server.fallback(agent_test::text_reply(200, R"({"object":"list","data":[{"id":"m"}]})"));
    g_proxy = server.url();
    http::Options options;
    options.env = proxy_env;
    // Plain http to a host that is not loopback, so the key needs permission. The name need not
    // resolve, as the proxy takes the request.
    Endpoint endpoint{Endpoint::Kind::OpenAi, "http://models.example/v1", "m", 0, Endpoint::Effort::Default};

    auto refused = openai(endpoint, "sk-secret", http::HttpAdapter(options)).models();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Failed::Kind::Refused);
    // The other kind of endpoint, and open() instead of models(), must keep the same rule.
    endpoint.kind = Endpoint::Kind::Anthropic;
    EXPECT_FALSE(model(endpoint, "sk-secret", http::HttpAdapter(options))->open({}));
    // The error alone would not prove that the key stayed here; the empty log does.
    EXPECT_TRUE(server.log().empty());

    // Allowed, the same key goes.
    endpoint.kind = Endpoint::Kind::OpenAi;
    // The list holds exactly the endpoint's base, and nothing else differs from the refused call.
    auto allowed =
        openai(endpoint, "sk-secret", http::HttpAdapter(options), {"http://models.example/v1"}).models();
    ASSERT_TRUE(allowed) << allowed.error().text;
    // One entry in all: the two refused calls left none behind.
    ASSERT_EQ(server.log().size(), 1u);
    // A proxy is given the full URL as target, so this also shows that the request came by way of
    // the proxy.
    EXPECT_EQ(server.log()[0].target, "http://models.example/v1/models");
    EXPECT_EQ(server.log()[0].header("authorization"), "Bearer sk-secret");
}

// Sends one streamed request per case and checks the path, body and key header that the server
// logged. The same effort is written differently for OpenAI, Anthropic's own API and servers
// compatible with it.
TEST_F(Provider, EffortAndKeysAsSent) {
    FakeServer server;
    // The shortest stream that ends properly for this kind, so that finish() succeeds.
    const std::string openai_stream =
        R"({"choices":[{"index":0,"delta":{"content":"ok"},"finish_reason":"stop"}]})";
    const std::string messages_stream = R"({"type":"message_stop"})";
    // Anthropic's own API is told by its host name in the base URL; here it stands in the path.
    const std::string own = server.url("/api.anthropic.com");
    using E = Endpoint::Effort;
    using K = Endpoint::Kind;
    struct Case {
        const char* name;
        K kind;
        std::string base;
        E effort;
        const char* key;
        Json want;  // members of the body that must be as given (null: absent)
        std::optional<std::string> auth;
    };
    // OpenAI gets the effort as "reasoning_effort". Anthropic's own API gets a thinking budget,
    // 16000 within the 32000 of max_tokens, and a compatible server gets "output_config" instead.
    // With the default effort these members are left out, and max_tokens is 8192 for both
    // Anthropic forms.
    const Case cases[] = {
        {"openai default",
         K::OpenAi,
         server.url("/v1"),
         E::Default,
         "",
         {{"reasoning_effort", nullptr}},
         std::nullopt},
        {"openai xhigh",
         K::OpenAi,
         server.url("/v1"),
         E::ExtraHigh,
         "k1",
         {{"reasoning_effort", "xhigh"}},
         "Bearer k1"},
        {"openai low", K::OpenAi, server.url("/v1"), E::Low, "", {{"reasoning_effort", "low"}}, std::nullopt},
        {"own API default",
         K::Anthropic,
         own,
         E::Default,
         "k2",
         {{"max_tokens", 8192}, {"thinking", nullptr}, {"output_config", nullptr}},
         "k2"},
        {"own API high",
         K::Anthropic,
         own,
         E::High,
         "",
         {{"max_tokens", 32000},
          {"thinking", {{"type", "enabled"}, {"budget_tokens", 16000}}},
          {"output_config", nullptr}},
         std::nullopt},
        {"compatible default",
         K::Anthropic,
         server.url(),
         E::Default,
         "",
         {{"max_tokens", 8192}, {"thinking", nullptr}, {"output_config", nullptr}},
         std::nullopt},
        {"compatible medium",
         K::Anthropic,
         server.url(),
         E::Medium,
         "k3",
         {{"max_tokens", 32000}, {"thinking", nullptr}, {"output_config", {{"effort", "medium"}}}},
         "k3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool is_openai = c.kind == K::OpenAi;
        // Planned before the request and in the format of the case's kind, because each kind reads
        // its own events.
        server.plan(agent_test::sse_reply({is_openai ? openai_stream : messages_stream}));
        // The spaces and the newline must be trimmed away, or neither the target nor the model
        // name below would match.
        Endpoint endpoint{c.kind, "  " + c.base + " ", " model-x\n", 0, c.effort};
        auto m = model(endpoint, c.key, http::HttpAdapter());
        EXPECT_EQ(m->name(), "model-x");
        llm::CompletionRequest request;
        request.messages = {llm::Message::user_text("hi")};
        // The request holds only the message; with_effort() is given the endpoint to add what its
        // effort calls for.
        auto stream = m->open(with_effort(request, endpoint));
        ASSERT_TRUE(stream) << stream.error().text;
        ASSERT_TRUE(stream->finish());
        // The server is shared by the cases and its log grows, so the last entry is this case's
        // request.
        auto seen = server.log().back();
        // An OpenAI base already includes "/v1"; an Anthropic base does not and gets
        // "/v1/messages" added. For the own API the part after the server's address is
        // "/api.anthropic.com", which gives "/api.anthropic.com/v1/messages".
        EXPECT_EQ(seen.target,
                  is_openai ? "/v1/chat/completions" : c.base.substr(server.url().size()) + "/v1/messages");
        Json body = Json::parse(seen.body);
        EXPECT_EQ(body["model"], "model-x");
        for (const auto& [key, value] : c.want.items()) {
            SCOPED_TRACE(key);
            // Null in the table means the member must be missing; one sent with the value null
            // fails.
            if (value.is_null()) {
                EXPECT_FALSE(body.contains(key));
            } else {
                EXPECT_EQ(body[key], value);
            }
        }
        // OpenAI takes "Bearer " and the key, Anthropic the bare key in x-api-key. With an empty
        // key the header must be absent, not empty.
        EXPECT_EQ(seen.header(is_openai ? "authorization" : "x-api-key"), c.auth);
    }
}

// Both errors read "HttpError: ...", so the text cannot tell them apart; only the flag does.
TEST_F(Provider, AnEndpointThatCannotBeReachedIsGoneAndAMistypedOneIsNot) {
    struct Case {
        const char* base;
        bool gone;
    };
    // The first relies on nothing listening on port 1 of this machine, so connecting fails. The
    // second has no usable scheme and fails before any connection.
    const Case cases[] = {{"http://127.0.0.1:1/v1", true}, {"htp://127.0.0.1:1/v1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Endpoint endpoint{Endpoint::Kind::OpenAi, c.base, "m", 0, Endpoint::Effort::Default};
        auto stream = model(endpoint, "", http::HttpAdapter())->open({});
        ASSERT_FALSE(stream);
        Failure f = failure(stream.error());
        EXPECT_EQ(f.gone, c.gone);
        EXPECT_TRUE(f.text.starts_with("HttpError: ")) << f.text;
    }
}

}  // namespace provider_test
