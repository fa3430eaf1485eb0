// libcurl, opened at the first request instead of linked: a start that never talks to a model maps neither
// it nor the thirty-odd libraries it needs. Only the adapter's sources include this header (it brings
// curl's own).
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace ostrel_agent::http {

// The functions of libcurl the adapter calls, typed as curl's headers declare them.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_free) free = nullptr;
};

// The library found when building, opened and initialised once (curl_global_init under a once-flag) by
// whichever thread asks first; or the loader's reason why it cannot be. `library` names another file for
// tests (opened at every call, never initialised twice).
const std::expected<Curl, std::string>& curl();
std::expected<Curl, std::string> curl(const std::string& library);

// The file name libcurl is opened by.
const char* curl_library();

}  // namespace ostrel_agent::http
