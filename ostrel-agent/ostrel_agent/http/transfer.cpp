/*
 * Carries out one HTTP request with libcurl, following redirects itself, and feeds the answer to a
 * Reader as it arrives. For each hop, open borrows a handle from the pool, sets its options and
 * performs it, while curl calls the header, body and progress functions, which share one Exchange.
 * The end of the final head fixes the phase, which decides whether body bytes are passed on, kept
 * as error text or dropped. Afterwards open turns phase and curl code into an outcome, or goes on
 * to the next address.
 */
#include "ostrel_agent/http/transfer.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "ostrel_agent/http/proxy.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::http {

namespace {

// The hop counter runs from 0 to 5, so five redirects are followed and a sixth one ends in an
// error.
constexpr int kMaxHops = 5;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// curl's URL handle, freed on every path.
struct UrlHandle {
    const Curl& curl;
    CURLU* url;
    explicit UrlHandle(const Curl& c) : curl(c), url(c.url()) {}
    ~UrlHandle() {
        if (url != nullptr) curl.url_cleanup(url);
    }
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;

    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl.url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
        std::string value(text);
        curl.free(text);
        return value;
    }
};

// Where a request goes: scheme, host and port (the scheme's own when none is written), from a URL that is
// whole; none when the text is no such URL.
struct Place {
    std::string scheme;
    std::string host;
    std::string port;
    friend bool operator==(const Place&, const Place&) = default;
};

std::optional<Place> place_of(const UrlHandle& url) {
    auto scheme = url.part(CURLUPART_SCHEME);
    auto host = url.part(CURLUPART_HOST);
    // Asking for the default port makes an address without a port equal to one that writes it:
    // https gives 443 either way.
    auto port = url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return Place{*scheme, *host, *port};
}

// The address a redirect from `from` to `location` leads to, when it stays on the same scheme, host and
// port; none otherwise (so no header of the request, a key among them, ever reaches another server).
std::optional<std::string> followed(const Curl& curl, const std::string& from, const std::string& location) {
    UrlHandle url(curl);
    if (url.url == nullptr || curl.url_set(url.url, CURLUPART_URL, from.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto before = place_of(url);
    // The handle still holds the old address, so curl resolves a relative location against it:
    // "/b" keeps the scheme, host and port and becomes a whole address again.
    if (!before || curl.url_set(url.url, CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto after = place_of(url);
    if (!after || !(*after == *before)) return std::nullopt;
    return url.part(CURLUPART_URL);
}

// Splits the address for the choice of a proxy. A scheme libcurl does not support is split too,
// which leaves it to the transfer to refuse it; an address that does not parse gives an empty
// scheme and leaves `host` as it was.
std::string place_scheme(const Curl& curl, const std::string& address, std::string& host) {
    UrlHandle url(curl);
    if (url.url == nullptr ||
        curl.url_set(url.url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return {};
    }
    host = url.part(CURLUPART_HOST).value_or("");
    return url.part(CURLUPART_SCHEME).value_or("");
}

struct HeaderList {
    const Curl& curl;
    curl_slist* list = nullptr;
    explicit HeaderList(const Curl& c) : curl(c) {}
    ~HeaderList() {
        if (list != nullptr) curl.slist_free_all(list);
    }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    bool add(const std::string& line) {
        curl_slist* more = curl.slist_append(list, line.c_str());
        if (more == nullptr) return false;
        list = more;
        return true;
    }
};

const char* system_env(const char* name) {
    return std::getenv(name);
}

enum class Phase {
    Head,     // before the final head
    Pass,     // a success: the body goes to the reader
    Discard,  // a redirect followed: its body is not needed
    Keep,     // another status: the body is read as the error's text
};

// The state of one exchange, reached from curl's callbacks.
struct Exchange {
    Reader& reader;
    const Curl& curl;
    const std::string& url;
    Phase phase = Phase::Head;
    Head head;
    bool stopped = false;  // the reader stopped the request
    bool over = false;     // the error body passed the limit
    std::string error_body;
    std::optional<std::string> next_url;  // the redirect to follow

    void end_of_head() {
        if (head.status >= 200 && head.status <= 299) {
            phase = Phase::Pass;
            if (!reader.head(head)) stopped = true;
            return;
        }
        // A redirect without a location, or one that leads to another server, falls through to
        // Keep and is reported as a status error with its own body.
        if (head.status >= 300 && head.status <= 399 && head.status != 304) {
            if (auto location = head.header("location")) {
                next_url = followed(curl, url, *location);
                if (next_url) {
                    phase = Phase::Discard;
                    return;
                }
            }
        }
        phase = Phase::Keep;
    }
};

// curl calls this once for each header line, the status line and the closing blank line included,
// and aborts the transfer when the return value is not n.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (exchange.phase != Phase::Head) return n;  // trailers
    if (line.starts_with("HTTP/")) {
        exchange.head = Head{};
        auto space = line.find(' ');
        // "HTTP/1.1 404 Not Found" gives 404. Without a space the status stays 0, and such a head
        // is not taken as the final one.
        if (space != std::string_view::npos)
            exchange.head.status = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        return n;
    }
    if (trimmed(line).empty()) {
        // The end of a head; an informational one (100 Continue) is followed by the real one.
        if (exchange.head.status >= 200) exchange.end_of_head();
        return exchange.stopped ? 0 : n;
    }
    // A line that opens with a blank continues the header before it, joined on with one space.
    // This has to come before the search for a colon, since the continued text may hold one.
    if ((line.front() == ' ' || line.front() == '\t') && !exchange.head.headers.empty()) {
        exchange.head.headers.back().value += " " + std::string(trimmed(line));
        return n;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        exchange.head.headers.push_back(Header{std::string(trimmed(line.substr(0, colon))),
                                               std::string(trimmed(line.substr(colon + 1)))});
    }
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    size_t n = size * count;
    std::string_view bytes(data, n);
    switch (exchange.phase) {
        case Phase::Pass:
            // libcurl hands over at most its buffer's size, but nothing promises that to the reader.
            while (!bytes.empty()) {
                // 40000 bytes reach the reader as pieces of 16384, 16384 and 7232.
                std::string_view piece = bytes.substr(0, kChunkLimit);
                if (!exchange.reader.data(piece)) {
                    exchange.stopped = true;
                    return 0;
                }
                bytes.remove_prefix(piece.size());
            }
            return n;
        case Phase::Keep:
            if (exchange.error_body.size() + n > kWholeLimit) {
                exchange.over = true;
                return 0;
            }
            exchange.error_body.append(bytes);
            return n;
        case Phase::Discard:
        case Phase::Head:
            return n;
    }
    return n;
}

// curl calls this also while no data moves, so a reader that no longer wants the answer is noticed
// although the endpoint is silent. A return value other than 0 aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& exchange = *static_cast<Exchange*>(user);
    if (exchange.phase == Phase::Head || exchange.phase == Phase::Pass) {
        if (!exchange.reader.wanted()) {
            exchange.stopped = true;
            return 1;
        }
    }
    return 0;
}

// Gives the handle back to the pool on every path.
struct Lent {
    Pool& pool;
    CURL* handle;
    ~Lent() {
        if (handle != nullptr) pool.give(handle);
    }
};

}  // namespace

Pool::~Pool() {
    for (CURL* handle : idle_) curl_.easy_cleanup(handle);
}

CURL* Pool::take() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            CURL* handle = idle_.back();
            idle_.pop_back();
            // Keeps the handle's connections and looked-up names, forgets every option.
            curl_.easy_reset(handle);
            return handle;
        }
    }
    return curl_.easy_init();
}

void Pool::give(CURL* handle) {
    {
        std::lock_guard lock(mutex_);
        // A request still running at shut_down comes here with shut_ set: its handle is cleaned up
        // below instead of kept, and its connections close with it.
        if (!shut_) {
            idle_.push_back(handle);
            return;
        }
    }
    curl_.easy_cleanup(handle);
}

void Pool::shut_down() {
    std::vector<CURL*> closing;
    {
        std::lock_guard lock(mutex_);
        shut_ = true;
        // Emptied under the lock but cleaned up after it, so that take and give need not wait
        // while connections close. Handles on loan are not in idle_ and stay untouched.
        closing.swap(idle_);
    }
    for (CURL* handle : closing) curl_.easy_cleanup(handle);
}

// A timeout counts as a connection error, so an endpoint that does not answer within the connect
// limit is reported like one that refuses. Codes not listed, such as a failed certificate check,
// stay General. The message curl wrote for this transfer is preferred to the fixed text of the
// code.
Error failed(const Curl& curl, CURLcode code, std::string_view detail) {
    ErrorKind kind = ErrorKind::General;
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            kind = ErrorKind::Connection;
            break;
        default:
            break;
    }
    std::string text = detail.empty() ? std::string(curl.easy_strerror(code)) : std::string(detail);
    return Error{kind, std::move(text), std::nullopt};
}

Opened open(const Curl& curl, Pool& pool, const Options& options, const Request& request, Reader& reader) {
    std::string url = request.url;
    std::string method = request.method;
    bool with_body = true;
    for (int hop = 0;; ++hop) {
        // Goes back to the pool at the end of each hop, before the next one takes a handle, so a
        // redirect can reuse the connection. The returned handle still carries options that point
        // at this hop's locals, which is why take resets it.
        Lent lent{pool, pool.take()};
        CURL* h = lent.handle;
        if (h == nullptr)
            return {Opened::End::Failed, Error{ErrorKind::General, "curl could not make a handle", {}}};

        std::string host;
        std::string scheme = place_scheme(curl, url, host);
        std::string proxy = proxy_for(scheme, host, options.env != nullptr ? options.env : system_env);

        HeaderList headers(curl);
        bool typed = false;
        for (const Header& header : request.headers) {
            if (same_name(header.name, "content-type")) typed = true;
            // "Name;" is curl's way of sending a header with an empty value ("Name:" would remove it).
            if (!headers.add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) {
                return {Opened::End::Failed, Error{ErrorKind::General, "out of memory for the request", {}}};
            }
        }
        // curl would add its form type to a body and ask for "100 Continue" before a large one.
        if ((!typed && !headers.add("Content-Type:")) || !headers.add("Expect:")) {
            return {Opened::End::Failed, Error{ErrorKind::General, "out of memory for the request", {}}};
        }

        // curl does not copy the body, so the request must stay alive through easy_perform. The
        // size is passed apart from it, so a body with zero bytes in it is sent whole.
        const char* body = with_body ? request.body.c_str() : "";
        curl_off_t body_size = with_body ? static_cast<curl_off_t>(request.body.size()) : 0;
        Exchange exchange{reader, curl, url, Phase::Head, {}, false, false, {}, std::nullopt};
        char detail[CURL_ERROR_SIZE] = {};
        // easy_setopt is variadic and converts nothing: each value must already have the type its
        // option reads, hence 0L and the casts to long below.
        auto set = [&](CURLoption option, auto value) {
            return curl.easy_setopt(h, option, value) == CURLE_OK;
        };
        // The empty strings for CURLOPT_PROXY and CURLOPT_NOPROXY keep curl from reading the
        // environment itself. CURLOPT_POSTFIELDS makes the request a POST, and
        // CURLOPT_CUSTOMREQUEST then changes only the method's name.
        // CURLOPT_SUPPRESS_CONNECT_HEADERS keeps a proxy's answer to CONNECT out of on_header,
        // where its 200 would pass for the final head.
        bool ok =
            set(CURLOPT_URL, url.c_str()) && set(CURLOPT_ERRORBUFFER, detail) &&
            set(CURLOPT_PROTOCOLS_STR, "http,https") && set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
            set(CURLOPT_FOLLOWLOCATION, 0L) && set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) &&
            set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count())) &&
            set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_PROXY, proxy.c_str()) && set(CURLOPT_NOPROXY, "") &&
            set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) && set(CURLOPT_POSTFIELDSIZE_LARGE, body_size) &&
            set(CURLOPT_POSTFIELDS, body) && set(CURLOPT_CUSTOMREQUEST, method.c_str()) &&
            set(CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L) && set(CURLOPT_HTTPHEADER, headers.list) &&
            set(CURLOPT_HEADERFUNCTION, &on_header) && set(CURLOPT_HEADERDATA, &exchange) &&
            set(CURLOPT_WRITEFUNCTION, &on_body) && set(CURLOPT_WRITEDATA, &exchange) &&
            set(CURLOPT_NOPROGRESS, 0L) && set(CURLOPT_XFERINFOFUNCTION, &on_progress) &&
            set(CURLOPT_XFERINFODATA, &exchange) && set(CURLOPT_BUFFERSIZE, static_cast<long>(kChunkLimit));
        if (ok && !options.ca_file.empty()) ok = set(CURLOPT_CAINFO, options.ca_file.c_str());
        if (!ok)
            return {Opened::End::Failed,
                    Error{ErrorKind::General, "curl refused an option of the request", {}}};

        CURLcode code = curl.easy_perform(h);
        bool head_given = exchange.phase == Phase::Pass;
        // Tested before the code, because curl reports an abort by a callback as an error too. The
        // head counts as given even when the reader refused it, since the phase was set before the
        // reader was asked.
        if (exchange.stopped) return {Opened::End::Stopped, std::nullopt, head_given};
        switch (exchange.phase) {
            case Phase::Pass:
                if (code != CURLE_OK) return {Opened::End::Failed, failed(curl, code, detail), true};
                return {Opened::End::Done, std::nullopt, true};
            case Phase::Keep: {
                // An error body that could not be read whole is no text at all.
                std::string text = code == CURLE_OK && !exchange.over
                                       ? ostrel_core::text::lossy(exchange.error_body)
                                       : std::string();
                return {Opened::End::Failed,
                        Error{ErrorKind::Status, std::move(text), std::move(exchange.head)}};
            }
            case Phase::Discard:
                break;
            // No final head came. Should curl call that a success, the code is replaced, so the
            // caller gets a connection error and not a text that says there was none.
            case Phase::Head:
                return {Opened::End::Failed,
                        failed(curl, code == CURLE_OK ? CURLE_GOT_NOTHING : code, detail)};
        }
        if (hop == kMaxHops) {
            return {Opened::End::Failed, Error{ErrorKind::General, "too many redirects", {}}};
        }
        int status = exchange.head.status;
        // A POST answered by 301, 302 or 303 goes on as a GET without its body, while 307 and 308
        // repeat both method and body. A GET keeps its body on 301 and 302 but loses it on 303;
        // HEAD stays HEAD throughout.
        if (status == 303 || ((status == 301 || status == 302) && method != "GET" && method != "HEAD")) {
            if (method != "HEAD") method = "GET";
            with_body = false;
        }
        url = *exchange.next_url;
    }
}

}  // namespace ostrel_agent::http
