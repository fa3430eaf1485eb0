#include "ostrel_git/net/proxy.hpp"

#include <memory>

#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::net {

namespace proxy_cpp {

// remote.<name>.proxy, read by walking the configuration (libgit2 1.5.1 leaks on every read by pattern);
// the last value wins, as in git. Empty when unset or unreadable.
std::string remote_proxy(git_repository* repo, std::string_view name) {
    std::string found;
    git_config* raw = nullptr;
    if (repo == nullptr || name.empty() || git_repository_config_snapshot(&raw, repo) < 0) return found;
    const lib::Config config(raw);
    git_config_iterator* it_raw = nullptr;
    if (git_config_iterator_new(&it_raw, config.get()) < 0) return found;
    const std::unique_ptr<git_config_iterator, decltype(&git_config_iterator_free)> it(
        it_raw, &git_config_iterator_free);
    const std::string key = "remote." + std::string(name) + ".proxy";
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, it.get()) == 0) {
        if (entry->name == key) found = entry->value != nullptr ? entry->value : "";
    }
    return found;
}

}  // namespace proxy_cpp

git_proxy_options proxy(git_repository* repo, std::string_view remote_name, std::string& url) {
    git_proxy_options options = GIT_PROXY_OPTIONS_INIT;
    url = proxy_cpp::remote_proxy(repo, remote_name);
    if (url.empty()) {
        options.type = GIT_PROXY_AUTO;
    } else {
        options.type = GIT_PROXY_SPECIFIED;
        options.url = url.c_str();
    }
    return options;
}

}  // namespace ostrel_git::net
