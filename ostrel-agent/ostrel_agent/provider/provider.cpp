/*
 * Turns an endpoint and its key into a protocol client, and the client's errors into the failures
 * the agent shows. model() picks the client by the endpoint's kind and wraps it in a ClientModel;
 * openai() and anthropic() both check the key with key_in_the_clear and hand a refusal to the
 * client they return. On the way back, failure() sorts an error by whether the endpoint responded
 * and reads the body with message_of(). The free functions share no mutable state, so callers
 * apply with_effort(), retry_wait() and kinds_in() around a request as they need them.
 */
#include "ostrel_agent/provider/provider.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_agent::provider {

namespace {

constexpr std::string_view kAnthropicHost = "api.anthropic.com";

// Returns a view into the caller's characters, so the argument must outlive the result. Text of
// blanks alone gives an empty view; otherwise the last search is sure to find something: for " a b
// " it yields 3, the start is 1, and the length 3 - 1 + 1 covers "a b".
std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::string lowered(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Default gives an empty text, which with_effort() takes as the sign to leave the request alone.
std::string_view effort_text(Endpoint::Effort effort) {
    switch (effort) {
        case Endpoint::Effort::Low:
            return "low";
        case Endpoint::Effort::Medium:
            return "medium";
        case Endpoint::Effort::High:
            return "high";
        case Endpoint::Effort::ExtraHigh:
            return "xhigh";
        case Endpoint::Effort::Default:
            break;
    }
    return {};
}

// An unlisted status gives an empty phrase, and failure() then leaves out the space as well. The
// views point at string literals, so they stay valid after the return.
std::string_view reason_phrase(int status) {
    static constexpr std::pair<int, std::string_view> kPhrases[] = {
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Payload Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
        {529, "Overloaded"},
    };
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status) return phrase;
    }
    return {};
}

// The first `count` characters of UTF-8 text (a character being a lead byte and its continuations).
std::size_t characters_end(std::string_view s, std::size_t count) {
    // Returns the byte offset where character number count + 1 begins, or the size if there is
    // none. For "aéb" and a count of 2, the second byte of "é" is skipped as a continuation and
    // the result is 3, the offset of "b", so a cut there splits no character.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (seen++ == count) return i;
    }
    return s.size();
}

// Looks for the text in a fixed order: error.message, then error as a plain string, then a
// top-level message. A body that holds none of these, or just a blank one, is shown raw.
std::string message_of(const std::string& body) {
    // With exceptions turned off, invalid JSON gives a discarded value, which is no object, so the
    // body falls through to the raw text below.
    auto json = nlohmann::json::parse(body, nullptr, false);
    std::optional<std::string> found;
    if (json.is_object()) {
        auto error = json.find("error");
        if (error != json.end() && error->is_object()) {
            if (auto m = error->find("message"); m != error->end() && m->is_string())
                found = m->get<std::string>();
        }
        if (!found && error != json.end() && error->is_string()) found = error->get<std::string>();
        if (!found) {
            if (auto m = json.find("message"); m != json.end() && m->is_string())
                found = m->get<std::string>();
        }
    }
    if (found && !trimmed(*found).empty()) return std::string(trimmed(*found));
    constexpr std::size_t kShown = 400;
    std::size_t end = characters_end(body, kShown);
    // A body of exactly 400 characters ends here whole; the ellipsis appears from the 401st on.
    if (end == body.size()) return std::string(trimmed(body));
    return body.substr(0, end) + "\u2026";
}

bool overflow_in(std::string_view message, const std::optional<std::string>& code) {
    static constexpr std::string_view kPhrases[] = {
        "context length",
        "context_length",
        "context window",
        "contextwindow",
        "context size",
        "maximum context",
        "prompt is too long",
        "input is too long",
        "too many tokens",
        "too many input tokens",
        "exceeds the available context",
        "reduce the length",
    };
    // The phrases are lower case, so the text must be lowered before the search. The code is
    // searched along with the message: "context_length_exceeded" matches through "context_length"
    // even if the message says nothing of it.
    std::string text = lowered(std::string(message) + " " + code.value_or(""));
    return std::ranges::any_of(kPhrases,
                               [&](std::string_view p) { return text.find(p) != std::string::npos; });
}

// The host of a URL, as written (no brackets around an IPv6 address), and whether its scheme is plain http.
struct Address {
    bool plain = false;
    std::string host;
};

Address address_of(std::string_view url) {
    Address a;
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return a;
    a.plain = lowered(url.substr(0, scheme_end)) == "http";
    std::string_view rest = url.substr(scheme_end + 3);
    // The path, query and fragment go first, so that an "@" or ":" in them is not mistaken for the
    // end of the user part or the start of a port.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        a.host =
            std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else {
        a.host = std::string(rest.substr(0, rest.find(':')));
    }
    return a;
}

// Decides from the written name alone, without a DNS lookup. One trailing dot is dropped, so
// "localhost." counts as well.
bool loopback(const std::string& host) {
    std::string name = lowered(host);
    if (name.ends_with('.')) name.pop_back();
    if (name == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) == 1)
        return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

std::string_view without_slash(std::string_view url) {
    url = trimmed(url);
    if (url.ends_with('/')) url.remove_suffix(1);
    return url;
}

// The completion model over one client.
template <class Client>
class ClientModel final : public CompletionModel {
  public:
    // Owns its client and holds the model name apart from it, since the client takes the name with
    // each request.
    ClientModel(Client client, std::string name) : client_(std::move(client)), name_(std::move(name)) {}
    std::expected<llm::ReplyStream, llm::Failed> open(const llm::CompletionRequest& request) override {
        return client_.open(request, name_);
    }
    [[nodiscard]] const std::string& name() const override { return name_; }

  private:
    Client client_;
    std::string name_;
};

}  // namespace

// The tests run from cheap to specific: no key means nothing to protect, then the scheme and host
// are judged, and last the list of allowed URLs. An entry there allows one base URL with its port
// and path, not the whole host.
std::optional<llm::Failed> key_in_the_clear(const std::string& base_url, const std::string& key,
                                            const PlainHttp& plain_http) {
    if (key.empty()) return std::nullopt;
    Address a = address_of(trimmed(base_url));
    if (!a.plain || loopback(a.host)) return std::nullopt;
    std::string_view base = without_slash(base_url);
    if (std::ranges::any_of(plain_http,
                            [&](const std::string& allowed) { return without_slash(allowed) == base; }))
        return std::nullopt;
    llm::Failed f;
    f.kind = llm::Failed::Kind::Refused;
    f.text = ostrel_core::i18n::fill(
        ostrel_core::i18n::tr(
            "The API key is not sent unencrypted to “{}”: use https, or allow it in the agent settings."),
        {ostrel_core::i18n::visible(a.host)});
    return f;
}

llm::OpenAiClient openai(const Endpoint& endpoint, const std::string& key, http::HttpAdapter adapter,
                         const PlainHttp& plain_http, const llm::Ticker& ticker) {
    llm::OpenAiClient client(std::string(trimmed(endpoint.base_url)), key, std::move(adapter), ticker);
    // The refusal is stored in the client rather than returned, so this function yields a client
    // in either case and its signature needs no error.
    if (auto refused = key_in_the_clear(endpoint.base_url, key, plain_http))
        client.refuse(std::move(*refused));
    return client;
}

llm::AnthropicClient anthropic(const Endpoint& endpoint, const std::string& key, http::HttpAdapter adapter,
                               const PlainHttp& plain_http, const llm::Ticker& ticker) {
    std::string base(trimmed(endpoint.base_url));
    auto dialect =
        base.find(kAnthropicHost) != std::string::npos ? llm::Dialect::Anthropic : llm::Dialect::Compatible;
    llm::AnthropicClient client(dialect, base, key, std::move(adapter), ticker);
    if (auto refused = key_in_the_clear(endpoint.base_url, key, plain_http))
        client.refuse(std::move(*refused));
    return client;
}

std::shared_ptr<CompletionModel> model(const Endpoint& endpoint, const std::string& key,
                                       http::HttpAdapter adapter, const PlainHttp& plain_http,
                                       const llm::Ticker& ticker) {
    std::string name(trimmed(endpoint.model));
    if (endpoint.kind == Endpoint::Kind::Anthropic) {
        return std::make_shared<ClientModel<llm::AnthropicClient>>(
            anthropic(endpoint, key, std::move(adapter), plain_http, ticker), std::move(name));
    }
    return std::make_shared<ClientModel<llm::OpenAiClient>>(
        openai(endpoint, key, std::move(adapter), plain_http, ticker), std::move(name));
}

llm::CompletionRequest with_effort(llm::CompletionRequest request, const Endpoint& endpoint) {
    std::string level(effort_text(endpoint.effort));
    if (level.empty()) return request;
    // A named field can be set on an object alone, so an extra of another type is replaced by an
    // empty object; fields already in an object are kept.
    if (!request.extra.is_object()) request.extra = llm::Json::object();
    if (endpoint.kind == Endpoint::Kind::OpenAi) {
        // The same level lands in a different place for each protocol: for High, an OpenAI
        // endpoint gets "reasoning_effort": "high" in extra, Anthropic's own host gets the
        // request's effort field, and other servers of that protocol get "output_config":
        // {"effort": "high"} in extra.
        request.extra["reasoning_effort"] = level;
    } else if (trimmed(endpoint.base_url).find(kAnthropicHost) != std::string_view::npos) {
        request.effort = level;
    } else {
        request.extra["output_config"] = llm::Json{{"effort", level}};
    }
    return request;
}

std::optional<std::chrono::milliseconds> retry_wait(const llm::Failed& error, unsigned attempt) {
    using std::chrono::milliseconds;
    // This limit also bounds the shift below, whose largest result is 2000 << 3 = 16000 ms. An
    // error without a status is not retried here.
    if (attempt > 3 || !error.status) return std::nullopt;
    if (*error.status != 429 && *error.status != 503 && *error.status != 529) return std::nullopt;
    const milliseconds wait = error.retry_after.value_or(milliseconds(2000 << attempt));
    // The cap can take effect just for a wait the endpoint asked for, such as 300 s cut to 120 s,
    // because the doubled waits stay below it.
    return std::min(wait, milliseconds(120000));
}

// There are three forms of text: the client's own when no response came, the bare message for a
// response without a status, and otherwise status, phrase and message, as in "429 Too Many
// Requests: slow down".
Failure failure(const llm::Failed& error) {
    using Kind = llm::Failed::Kind;
    Failure f;
    f.gone = (error.kind == Kind::Http && error.connection) || error.kind == Kind::Timeout;
    if (!error.responded()) {
        f.text = error.text;
        return f;
    }
    std::string message = message_of(error.body);
    // Other statuses are left out on purpose of the phrase search: a 429 that says "too many
    // tokens" is a rate limit and must not be taken for a request that is too long. The test has
    // to run before the message is moved from.
    if (!error.status || *error.status == 400 || *error.status == 413 || *error.status == 422)
        f.overflow = overflow_in(message, error.code);
    if (!error.status) {
        f.text = std::move(message);
        return f;
    }
    std::string_view phrase = reason_phrase(*error.status);
    f.text =
        std::to_string(*error.status) + (phrase.empty() ? "" : " ") + std::string(phrase) + ": " + message;
    return f;
}

// An empty list and no value differ: {"changes": []} gives an empty vector, while a broken answer
// gives none, which classify() reports as a failure.
std::optional<std::vector<ostrel_core::agent::Change>> kinds_in(std::string_view answer) {
    using ostrel_core::agent::Change;
    // Cutting from the first to the last brace drops prose or a code fence around the object. The
    // comparison of the two positions rejects text such as "} {", where the length would wrap
    // around.
    auto open = answer.find('{');
    auto close = answer.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    auto json = nlohmann::json::parse(answer.substr(open, close - open + 1), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto changes = json.find("changes");
    if (changes == json.end() || !changes->is_array()) return std::nullopt;
    static constexpr std::pair<std::string_view, Change> kNames[] = {
        {"notes", Change::PythonNotes}, {"files", Change::PythonFiles},   {"scripts", Change::PythonScripts},
        {"move", Change::PythonMove},   {"delete", Change::PythonDelete},
    };
    // One flag for each row of the table removes duplicates and fixes the order: ["delete",
    // "notes", "notes"] gives PythonNotes, then PythonDelete.
    std::array<bool, std::size(kNames)> named{};
    for (const auto& item : *changes) {
        if (!item.is_string()) return std::nullopt;
        auto it =
            std::ranges::find(kNames, item.get<std::string>(), &std::pair<std::string_view, Change>::first);
        // A single unknown name rejects the whole answer; skipping it would hide a change that the
        // model did report.
        if (it == std::end(kNames)) return std::nullopt;
        named[static_cast<std::size_t>(it - std::begin(kNames))] = true;
    }
    std::vector<Change> kinds;
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (named[i]) kinds.push_back(kNames[i].second);
    }
    return kinds;
}

}  // namespace ostrel_agent::provider
