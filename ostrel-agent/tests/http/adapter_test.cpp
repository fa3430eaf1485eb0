/*
 * Sends real requests through HttpAdapter, largely to fake servers on the loopback, and checks
 * both what comes back and what the server logged. A test plans its replies, sends, turns the
 * pending result into a value or an error with outcome(), and reads a streamed body to its end
 * with drain(). Planned replies are used up one per request in the order they were planned, and
 * the log grows over the whole test, so the order of the calls and the running counts matter.
 * Several tables run whole and streamed, because both ways must report the same error.
 */
#include "ostrel_agent/http/adapter.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/fake_server.hpp"

namespace adapter_test {

using namespace std::chrono_literals;
using namespace ostrel_agent::http;
using agent_test::FakeServer;
using agent_test::Reply;

// Every test leaves no request thread behind for the next one of its suite.
class Http : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_TRUE(wait_request_threads_ended(20s)) << live_request_threads() << " left";
    }
};

// On a timeout this records a failure and hands back a General error made here, so the caller can
// go on without touching an empty value. A test that expects General still fails through the
// recorded failure.
template <class T>
typename Pending<T>::Outcome outcome(Pending<T> pending) {
    auto got = pending.wait_for(20s);
    if (!got) {
        ADD_FAILURE() << "no outcome within 20 s";
        return std::unexpected(Error{ErrorKind::General, "no outcome", {}});
    }
    return std::move(*got);
}

Request post(std::string url, std::string body = "{}") {
    return Request{"POST", std::move(url), {{"Content-Type", "application/json"}}, std::move(body)};
}

// Reads a streamed body to its end: the bytes, the size of every chunk and the error that ended it.
struct Drained {
    std::string bytes;
    std::vector<std::size_t> sizes;
    std::optional<Error> error;
};
Drained drain(Streamed& streamed) {
    Drained out;
    // The loop ends when the stream is closed, not at an error: an error comes as an item, is
    // noted, and the next receive must report the close. A receive that gives neither within 20 s
    // is a failure.
    for (;;) {
        auto polled = streamed.body.receive_for(20s);
        if (polled.closed) break;
        if (!polled.item) {
            ADD_FAILURE() << "the stream went silent";
            break;
        }
        if (!*polled.item) {
            out.error = polled.item->error();
            continue;
        }
        out.sizes.push_back((*polled.item)->size());
        out.bytes += **polled.item;
    }
    return out;
}

// The letters set among the x's move on by 9 places (997 % 26): a at 0, j at 997, s at 1994, b at
// 2991. A piece lost or out of place then shows when the bytes are compared.
std::string big(std::size_t n) {
    std::string s(n, 'x');
    for (std::size_t i = 0; i < n; i += 997) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(Http, StatusOutsideSuccessIsAnErrorWithHeadAndBodyText) {
    Reply retry = agent_test::text_reply(429, R"({"error":{"type":"rate_limit"}})");
    retry.headers.emplace_back("Retry-After", "7");
    struct Case {
        const char* what;
        Reply reply;
        int status;
        std::string text;
        const char* header;
        const char* value;
    };
    // The split literals keep \xff from taking the b after it as one more hex digit. That stray
    // byte must come back as EF BF BD, the UTF-8 form of U+FFFD. Exactly kWholeLimit bytes are
    // still text, while one more empties the text but keeps the status.
    const Case cases[] = {
        {"404 with a JSON body", agent_test::text_reply(404, R"({"error":"no model"})"), 404,
         R"({"error":"no model"})", "content-type", "application/json"},
        {"429 keeps Retry-After", retry, 429, R"({"error":{"type":"rate_limit"}})", "retry-after", "7"},
        {"invalid UTF-8 replaced",
         agent_test::text_reply(500,
                                "a\xff"
                                "b"),
         500,
         "a\xEF\xBF\xBD"
         "b",
         nullptr, nullptr},
        {"a body past 16 MiB is no text", agent_test::text_reply(500, big(kWholeLimit + 1)), 500, "", nullptr,
         nullptr},
        {"a body of 16 MiB is still text", agent_test::text_reply(503, big(kWholeLimit)), 503,
         big(kWholeLimit), nullptr, nullptr},
        {"a redirect to another server is not followed",
         agent_test::redirect_reply(302, "http://127.0.0.1:1/elsewhere"), 302, "moved", "location",
         "http://127.0.0.1:1/elsewhere"},
    };
    FakeServer server;
    HttpAdapter adapter;
    for (const Case& c : cases) {
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (streamed ? " (streamed)" : " (whole)"));
            server.plan(c.reply);
            std::optional<Error> error;
            if (streamed) {
                // A status outside success fails the pending result itself, so the caller gets no
                // stream to read and finds the body's text in the error.
                auto got = outcome(adapter.send_streaming(post(server.url("/v1/chat/completions"))));
                if (!got) error = got.error();
            } else {
                auto got = outcome(adapter.send(post(server.url("/v1/chat/completions"))));
                if (!got) error = got.error();
            }
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, ErrorKind::Status);
            EXPECT_EQ(error->status(), c.status);
            // Compared as a bool with 80 bytes shown, since EXPECT_EQ would print up to 16 MiB on
            // a mismatch.
            EXPECT_TRUE(error->text == c.text) << error->text.substr(0, 80);
            if (c.header != nullptr) {
                EXPECT_EQ(error->head->header(c.header), c.value);
            }
        }
    }
}

TEST_F(Http, SuccessfulBodiesWholeAndStreamed) {
    FakeServer server;
    HttpAdapter adapter;

    // 40,000 bytes written at once reach the stream in pieces of at most 16,384 bytes.
    std::string forty = big(40000);
    server.plan(agent_test::text_reply(200, forty, "text/event-stream"));
    auto streamed = outcome(adapter.send_streaming(post(server.url("/s"))));
    ASSERT_TRUE(streamed) << streamed.error().text;
    EXPECT_EQ(streamed->head.status, 200);
    Drained drained = drain(*streamed);
    EXPECT_FALSE(drained.error);
    EXPECT_TRUE(drained.bytes == forty);
    // 40,000 bytes need at least three pieces, 16,384 + 16,384 + 7,232. More are allowed, since
    // the network may hand over smaller ones.
    EXPECT_GE(drained.sizes.size(), 3u);
    for (std::size_t size : drained.sizes) EXPECT_LE(size, kChunkLimit);

    // Past 16 MiB a whole body fails, while the stream delivers it all.
    std::string huge = big(kWholeLimit + 10);
    server.plan(agent_test::text_reply(200, huge));
    auto whole = outcome(adapter.send(post(server.url("/w"))));
    ASSERT_FALSE(whole);
    // The status was 200, so the size is the failure itself and the kind is General. With an error
    // status the same size costs just the text.
    EXPECT_EQ(whole.error().kind, ErrorKind::General);
    server.plan(agent_test::text_reply(200, huge));
    auto long_stream = outcome(adapter.send_streaming(post(server.url("/w"))));
    ASSERT_TRUE(long_stream);
    Drained all = drain(*long_stream);
    EXPECT_FALSE(all.error);
    EXPECT_EQ(all.bytes.size(), huge.size());
    EXPECT_TRUE(all.bytes == huge);

    // A whole body up to the limit, with its head.
    server.plan(agent_test::text_reply(201, "made"));
    auto made = outcome(adapter.send(post(server.url("/m"))));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->head.status, 201);
    EXPECT_EQ(made->body, "made");
    // The status test asks for this header in lower case, so the two together require a lookup
    // that ignores case.
    EXPECT_EQ(made->head.header("Content-Type"), "application/json");
}

TEST_F(Http, TheRequestGoesOutAsGiven) {
    struct Case {
        const char* what;
        Request request;
        const char* content_type;  // as the server saw it; null: none
    };
    FakeServer server;
    const Case cases[] = {
        {"an empty POST", Request{"POST", server.url("/v1/x"), {}, ""}, nullptr},
        {"a GET with no body", Request{"GET", server.url("/v1/models"), {{"Authorization", "Bearer k"}}, ""},
         nullptr},
        {"a body with its own type", post(server.url("/v1/chat/completions"), R"({"model":"m"})"),
         "application/json"},
        {"a DELETE with a body", Request{"DELETE", server.url("/v1/x?y=1"), {}, "gone"}, nullptr},
    };
    HttpAdapter adapter;
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.plan(agent_test::text_reply(200, "{}"));
        auto got = outcome(adapter.send(c.request));
        ASSERT_TRUE(got) << got.error().text;
        // The log is cumulative, so this waits for the n-th request of the whole test before the
        // last entry is read.
        ASSERT_TRUE(server.wait_requests(++n));
        agent_test::Logged seen = server.log().back();
        EXPECT_EQ(seen.method, c.request.method);
        // Cutting the server's address off the URL leaves path and query, so the DELETE must
        // arrive as /v1/x?y=1.
        EXPECT_EQ(seen.target, c.request.url.substr(server.url().size()));
        EXPECT_EQ(seen.body, c.request.body);
        EXPECT_EQ(seen.header("content-length"), std::to_string(c.request.body.size()));
        // libcurl gives a POST body a form content type when none is set, so the null cases check
        // that no such default goes out.
        EXPECT_EQ(seen.header("content-type"),
                  c.content_type ? std::optional<std::string>(c.content_type) : std::nullopt);
        // libcurl can announce a body with Expect: 100-continue and wait for the answer before
        // sending it, so the header has to be kept out.
        EXPECT_EQ(seen.header("expect"), std::nullopt);
        for (const Header& h : c.request.headers) EXPECT_EQ(seen.header(h.name), h.value);
    }
}

// A loopback port nothing listens on.
std::uint16_t closed_port() {
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads it
    // back. The socket is closed without a listen, so a connection there is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A listener whose queue of waiting connections is full, so that a further connection is never made.
struct FullListener {
    int fd = -1;
    // The client ends, kept open until the destructor so that their places in the queue stay
    // taken.
    std::vector<int> waiting;
    std::uint16_t port = 0;
    FullListener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Linux queues one connection even at a backlog of 0, and nothing here accepts, so three
        // attempts overfill the queue. They are non-blocking because a blocking connect would hang
        // once there is no room.
        for (int i = 0; i < 3; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            waiting.push_back(c);
        }
    }
    ~FullListener() {
        for (int c : waiting) ::close(c);
        ::close(fd);
    }
};

TEST_F(Http, FailuresAreConnectionOrGeneralErrors) {
    FakeServer server;
    Reply hang_up;
    hang_up.hang_up = true;
    FullListener full;
    std::string cert_dir = "/nonexistent";
    struct Case {
        const char* what;
        std::string url;
        std::optional<Reply> reply;
        ErrorKind kind;
        Options options;
    };
    Options quick;
    // The full queue gives neither an answer nor a refusal, so this case waits out the whole
    // limit, once for each way of sending.
    quick.connect_limit = 300ms;
    Options no_curl;
    no_curl.library = "libcurl-not-there.so.4";
    // Connection stands for a server not reached or lost, General for a request that cannot be
    // carried out as asked. The gopher case aims at the running fake server, where a request let
    // through would be logged. The missing library comes after cases that needed libcurl, so
    // falling back on one already open would show.
    const Case cases[] = {
        {"connection refused",
         "http://127.0.0.1:" + std::to_string(closed_port()) + "/",
         {},
         ErrorKind::Connection,
         {}},
        {"a name that does not resolve", "http://nosuch.invalid/v1", {}, ErrorKind::Connection, {}},
        {"no connection within the connect limit",
         "http://127.0.0.1:" + std::to_string(full.port) + "/",
         {},
         ErrorKind::Connection,
         quick},
        {"closed before any answer", server.url("/"), hang_up, ErrorKind::Connection, {}},
        {"a local file", "file:///etc/passwd", {}, ErrorKind::General, {}},
        {"another protocol",
         "gopher://127.0.0.1:" + std::to_string(server.port()) + "/",
         {},
         ErrorKind::General,
         {}},
        {"no address at all", "http://", {}, ErrorKind::General, {}},
        {"libcurl cannot be opened", server.url("/"), {}, ErrorKind::General, no_curl},
    };
    for (const Case& c : cases) {
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (streamed ? " (streamed)" : " (whole)"));
            if (c.reply) server.plan(*c.reply);
            HttpAdapter adapter(c.options);
            Request request = post(c.url);
            std::optional<Error> error;
            if (streamed) {
                auto got = outcome(adapter.send_streaming(request));
                if (!got) error = got.error();
            } else {
                auto got = outcome(adapter.send(request));
                if (!got) error = got.error();
            }
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind, c.kind) << error->text;
            EXPECT_FALSE(error->text.empty());
            // No response head came in, unlike with Status errors, whose head carries the code and
            // the headers.
            EXPECT_FALSE(error->head);
        }
    }
    // Nothing reached the server but the request it hung up on, twice.
    EXPECT_EQ(server.log().size(), 2u);
}

TEST_F(Http, NoLibcurlSaysWhy) {
    Options options;
    options.library = "libcurl-not-there.so.4";
    auto got = outcome(HttpAdapter(options).send(post("http://127.0.0.1:1/")));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().text.find("libcurl-not-there.so.4"), std::string::npos) << got.error().text;
    // General and a fixed text show that the request is turned down for its kind, not for failing
    // to reach the port.
    auto multipart = outcome(HttpAdapter().send_multipart(MultipartRequest{"http://127.0.0.1:1/", {}}));
    ASSERT_FALSE(multipart);
    EXPECT_EQ(multipart.error().kind, ErrorKind::General);
    EXPECT_EQ(multipart.error().text, "multipart requests are not sent by Quondel");
}

TEST_F(Http, ABodyThatBreaksOffEndsWithAConnectionError) {
    FakeServer server;
    HttpAdapter adapter;
    for (auto framing : {Reply::Framing::Length, Reply::Framing::Chunked}) {
        SCOPED_TRACE(framing == Reply::Framing::Length ? "length" : "chunked");
        Reply broken;
        broken.framing = framing;
        // The step behind the drop must not be seen. With a length the body falls short of it, and
        // chunked it lacks its closing chunk; both count as a lost connection.
        broken.body = {agent_test::write("data: one\n\n"), agent_test::pause(20ms), agent_test::drop(),
                       agent_test::write("never")};
        server.plan(broken);
        auto streamed = outcome(adapter.send_streaming(post(server.url("/"))));
        // The head arrived before the break, so the result succeeds and the error follows in the
        // stream, after the bytes. The whole way below has no place for half a body and gives just
        // the error.
        ASSERT_TRUE(streamed);
        Drained drained = drain(*streamed);
        EXPECT_EQ(drained.bytes, "data: one\n\n");
        ASSERT_TRUE(drained.error);
        EXPECT_EQ(drained.error->kind, ErrorKind::Connection);

        server.plan(broken);
        auto whole = outcome(adapter.send(post(server.url("/"))));
        ASSERT_FALSE(whole);
        EXPECT_EQ(whole.error().kind, ErrorKind::Connection);
    }
}

TEST_F(Http, RedirectsAreFollowedOnlyToTheSamePlace) {
    FakeServer server;
    FakeServer other;
    HttpAdapter adapter;
    const std::string key = "sk-secret-key";
    Request request = post(server.url("/v1/a"), R"({"q":1})");
    request.headers.push_back({"x-api-key", key});

    // 307 keeps the method and the body; 303 asks with GET and no body.
    server.plan(agent_test::redirect_reply(307, "/v1/b"));
    server.plan(agent_test::redirect_reply(303, server.url("/v1/c")));
    server.plan(agent_test::text_reply(200, "there"));
    auto got = outcome(adapter.send(request));
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->body, "there");
    auto log = server.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].target, "/v1/b");
    EXPECT_EQ(log[1].body, R"({"q":1})");
    EXPECT_EQ(log[2].method, "GET");
    EXPECT_EQ(log[2].target, "/v1/c");
    EXPECT_EQ(log[2].body, "");
    // Scheme, host and port stayed the same over both hops, so the caller's key goes along.
    EXPECT_EQ(log[2].header("x-api-key"), key);

    // Another port is another server: the redirect comes back as it is, and the key stays here.
    server.plan(agent_test::redirect_reply(308, other.url("/v1/a")));
    auto elsewhere = outcome(adapter.send_streaming(request));
    ASSERT_FALSE(elsewhere);
    EXPECT_EQ(elsewhere.error().kind, ErrorKind::Status);
    EXPECT_EQ(elsewhere.error().status(), 308);
    EXPECT_EQ(elsewhere.error().text.find(key), std::string::npos);
    EXPECT_TRUE(other.log().empty());

    // At most five hops.
    server.fallback(agent_test::redirect_reply(302, "/again"));
    auto loop = outcome(adapter.send(request));
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, ErrorKind::General);
    EXPECT_EQ(loop.error().text, "too many redirects");
    // The first send made three requests and the second one, which gives 4. The loop adds its
    // first request and five followed redirects; the sixth redirect reply ends it with the error.
    EXPECT_EQ(server.log().size(), 4u + 6u);
}

TEST_F(Http, Https) {
    FakeServer secure(FakeServer::Config{.https = true});
    FakeServer plain;

    // A certificate the system does not trust.
    auto untrusted = outcome(HttpAdapter().send(post(secure.url("/v1"))));
    ASSERT_FALSE(untrusted);
    // The server was reached but its certificate refused, which counts as General, not Connection.
    EXPECT_EQ(untrusted.error().kind, ErrorKind::General) << untrusted.error().text;

    // Trusted, it answers; and a redirect from https to http is never followed, even to the same host.
    Options trusting;
    trusting.ca_file = secure.cert_file();
    HttpAdapter adapter(trusting);
    secure.plan(agent_test::text_reply(200, "secret"));
    auto answered = outcome(adapter.send(post(secure.url("/v1"))));
    ASSERT_TRUE(answered) << answered.error().text;
    EXPECT_EQ(answered->body, "secret");
    secure.plan(agent_test::redirect_reply(301, plain.url("/v1")));
    auto down = outcome(adapter.send(post(secure.url("/v1"))));
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().status(), 301);
    EXPECT_TRUE(plain.log().empty());
}

// How many threads of this process bear `name`.
int threads_named(const std::string& name) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

TEST_F(Http, AStoppedStreamEndsItsThread) {
    struct Case {
        const char* what;
        std::vector<agent_test::Step> body;
    };
    // The endpoint keeps sending (noticed at the next chunk) or falls silent (noticed within a second).
    std::vector<agent_test::Step> busy;
    // 3000 pauses of 5 ms make at least 15 s, well past the 5 s wait below, so a thread that ends
    // in time ended because the stream was dropped, not because the body ran out.
    for (int i = 0; i < 3000; ++i) {
        busy.push_back(agent_test::write("data: x\n\n"));
        busy.push_back(agent_test::pause(5ms));
    }
    const Case cases[] = {
        {"a busy stream", busy},
        {"a silent stream", {agent_test::write("data: x\n\n"), agent_test::stall()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        Reply reply;
        reply.framing = Reply::Framing::Chunked;
        reply.body = c.body;
        server.plan(reply);
        HttpAdapter adapter;
        {
            // Leaving this scope destroys the stream with its body unread, and nothing else here
            // tells the request thread to stop.
            auto streamed = outcome(adapter.send_streaming(post(server.url("/"))));
            ASSERT_TRUE(streamed);
            auto first = streamed->body.receive_for(20s);
            ASSERT_TRUE(first.item);
            EXPECT_EQ(live_request_threads(), 1u);
            // Linux keeps 15 bytes of a thread's name; this one has 14, so it can be matched in
            // full.
            EXPECT_EQ(threads_named("ostrel-ag-http"), 1);
        }
        EXPECT_TRUE(wait_request_threads_ended(5s));
        // This comes after the wait, so that the thread's end cannot be put down to the shutdown.
        adapter.shut_down();
        EXPECT_TRUE(server.wait_closed(1, 5s));
    }
}

TEST_F(Http, ThePoolKeepsConnectionsUntilShutDown) {
    FakeServer server;
    server.fallback(agent_test::text_reply(200, "{}"));
    HttpAdapter adapter;
    HttpAdapter copy = adapter;
    // The sends go by adapter, copy, adapter and must share one connection, which shows that a
    // copy uses the same pool.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(outcome((i % 2 ? copy : adapter).send(post(server.url("/")))));
    auto log = server.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].connection, log[0].connection);
    EXPECT_EQ(log[2].connection, log[0].connection);
    EXPECT_EQ(server.closed(), 0u);

    // Shutting down through the copy closes the shared pool for the adapter too, yet later
    // requests still succeed.
    copy.shut_down();
    EXPECT_TRUE(server.wait_closed(1));
    // From now on each request's connection is closed after it.
    ASSERT_TRUE(outcome(adapter.send(post(server.url("/")))));
    EXPECT_TRUE(server.wait_closed(2));
    EXPECT_NE(server.log().back().connection, log[0].connection);
}

TEST_F(Http, TheProxyComesFromTheVariablesOfTheEnvironment) {
    FakeServer proxy;
    proxy.fallback(agent_test::text_reply(200, "via proxy"));
    // The lambda captures nothing, so the variables live in a static it can reach. The pointers it
    // returns hold while their entry is unchanged, hence the map is altered between finished
    // requests.
    static std::map<std::string, std::string> env;
    env = {{"HTTP_PROXY", proxy.url()}};
    Options options;
    options.env = [](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    auto got = outcome(HttpAdapter(options).send(post("http://model.invalid/v1/models")));
    // Names under .invalid do not resolve, so this answer can only have come through the proxy.
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->body, "via proxy");
    ASSERT_EQ(proxy.log().size(), 1u);
    // A plain http request to a proxy names the full URL, where a server asked directly sees the
    // path.
    EXPECT_EQ(proxy.log()[0].target, "http://model.invalid/v1/models");

    // The value matches the end of model.invalid, so the request goes direct, fails at the name
    // lookup and leaves the proxy's count at one.
    env["NO_PROXY"] = ".invalid";
    auto direct = outcome(HttpAdapter(options).send(post("http://model.invalid/v1/models")));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind, ErrorKind::Connection);
    EXPECT_EQ(proxy.log().size(), 1u);
    env.clear();
}

}  // namespace adapter_test
