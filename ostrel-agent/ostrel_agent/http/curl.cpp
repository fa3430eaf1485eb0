/*
 * Opens libcurl at run time and hands out a table of its functions. Loading and initialising are
 * separate steps: the first looks up each symbol and fails if one is absent, the second runs the
 * library's global set-up on a table that loaded. A function-local static joins the two for the
 * default library, and a failure in either travels as text in the expected's error.
 */
#include "ostrel_agent/http/curl.hpp"

#include "ostrel_content/loaded_library.hpp"

namespace ostrel_agent::http {

namespace {

constexpr const char* kCurlLibrary = QUONDEL_LIBCURL_SONAME;

std::expected<Curl, std::string> load_curl(const std::string& file) {
    auto library = ostrel_content::LoadedLibrary::open(file);
    if (!library) return std::unexpected(library.error());
    Curl calls;
    const char* missing = nullptr;
    // Goes on after a failed lookup but keeps the first name: with both curl_url and curl_free
    // absent, the error names curl_url.
    auto bind = [&](auto*& slot, const char* name) {
        if (!library->bind(slot, name) && missing == nullptr) missing = name;
    };
    bind(calls.global_init, "curl_global_init");
    bind(calls.easy_init, "curl_easy_init");
    bind(calls.easy_cleanup, "curl_easy_cleanup");
    bind(calls.easy_reset, "curl_easy_reset");
    bind(calls.easy_setopt, "curl_easy_setopt");
    bind(calls.easy_perform, "curl_easy_perform");
    bind(calls.easy_getinfo, "curl_easy_getinfo");
    bind(calls.easy_strerror, "curl_easy_strerror");
    bind(calls.slist_append, "curl_slist_append");
    bind(calls.slist_free_all, "curl_slist_free_all");
    bind(calls.url, "curl_url");
    bind(calls.url_cleanup, "curl_url_cleanup");
    bind(calls.url_set, "curl_url_set");
    bind(calls.url_get, "curl_url_get");
    bind(calls.free, "curl_free");
    if (missing != nullptr) return std::unexpected(file + " has no " + missing);
    return calls;
}

std::expected<Curl, std::string> initialised(std::expected<Curl, std::string> calls) {
    if (!calls) return calls;
    // Runs once for the process, before any request thread uses the library: curl_global_init is not safe
    // to run beside other curl calls.
    CURLcode code = calls->global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        return std::unexpected(std::string(kCurlLibrary) +
                               " could not be initialised: " + calls->easy_strerror(code));
    }
    return calls;
}

}  // namespace

const char* curl_library() {
    return kCurlLibrary;
}

const std::expected<Curl, std::string>& curl() {
    // A failed load is kept just as a success is: later callers get the same error and the file is
    // not tried again.
    static const std::expected<Curl, std::string> calls = initialised(load_curl(kCurlLibrary));
    return calls;
}

std::expected<Curl, std::string> curl(const std::string& library) {
    // The default name gets a copy of the shared table, so that file is not opened a second time.
    if (library == kCurlLibrary) return curl();
    auto calls = load_curl(library);
    if (!calls) return calls;
    // Another file of the same library: initialised through the one the build found.
    if (!curl()) return std::unexpected(curl().error());
    return calls;
}

}  // namespace ostrel_agent::http
