// A fetch through the transport as a remote run makes it, for the transport's tests: an anonymous remote
// (libgit2 1.5.1 leaks on every configuration read by pattern, which a named remote's lookup makes), the
// wire's callbacks, the run's proxy, and the wire's watch on the streams.
#pragma once

#include <git2.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/net/proxy.hpp"
#include "ostrel_git/net/wire.hpp"

namespace ostrel_git_test {

struct Fetched {
    int rc = 0;
    // How the wire tells the failure; none on success.
    std::optional<std::variant<ostrel_git::net::Outcome, ostrel_git::net::Problem>> told;
    std::chrono::milliseconds took{0};

    // The failure's sentence, or "Cancelled", "sign-in at <host> (refused)", or "" on success.
    std::string text() const {
        if (!told) return "";
        if (std::holds_alternative<ostrel_git::net::Outcome>(*told)) return "Cancelled";
        const auto& p = std::get<ostrel_git::net::Problem>(*told);
        if (const auto* s = std::get_if<ostrel_git::net::Problem::SignIn>(&p.kind))
            return "sign-in at " + s->host + (s->refused ? " (refused)" : "");
        if (const auto* m = std::get_if<ostrel_git::net::Problem::Message>(&p.kind)) return m->text;
        return "?";
    }
};

// Fetches the branches of `url` into the repository at `repo_dir`, as its remote `remote_name`.
inline Fetched fetch_into(const std::string& repo_dir, const std::string& url, ostrel_git::net::Wire& wire,
                          const char* remote_name = "origin") {
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, repo_dir.c_str()) < 0) return Fetched{-1, std::nullopt, {}};
    ostrel_git::lib::Repository repo(raw);
    git_remote_create_options create = GIT_REMOTE_CREATE_OPTIONS_INIT;
    create.repository = repo.get();
    create.flags = GIT_REMOTE_CREATE_SKIP_INSTEADOF | GIT_REMOTE_CREATE_SKIP_DEFAULT_FETCHSPEC;
    git_remote* remote_raw = nullptr;
    if (git_remote_create_with_opts(&remote_raw, url.c_str(), &create) < 0)
        return Fetched{-1, std::nullopt, {}};
    ostrel_git::lib::Remote remote(remote_raw);
    git_fetch_options options = GIT_FETCH_OPTIONS_INIT;
    options.callbacks = wire.callbacks();
    std::string proxy_url;
    options.proxy_opts = ostrel_git::net::proxy(repo.get(), remote_name, proxy_url);
    char spec[] = "+refs/heads/*:refs/remotes/origin/*";
    char* specs[] = {spec};
    const git_strarray refspecs{specs, 1};
    const auto watch = wire.watch();
    const auto start = std::chrono::steady_clock::now();
    Fetched out;
    out.rc = git_remote_fetch(remote.get(), &refspecs, &options, nullptr);
    out.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (out.rc != 0) out.told = wire.failed(ostrel_git::net::fault_of(out.rc), url);
    return out;
}

}  // namespace ostrel_git_test
