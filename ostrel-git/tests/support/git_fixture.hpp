// Repositories for the git service's tests, built with the git CLI in a fresh temporary folder: HOME is a
// folder of its own, the system configuration is off, authors and dates are fixed and the time zone is UTC,
// and libgit2 reads its global and system configuration from the same empty places, so no machine's git
// configuration leaks into a test. The folder is removed when the fixture ends.
#pragma once

#include <git2.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git_test {

class GitFixture {
  public:
    GitFixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-git-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / "home");
        ostrel_git::lib::init();
        const std::string home = (root_ / "home").string();
        for (int level : {GIT_CONFIG_LEVEL_SYSTEM, GIT_CONFIG_LEVEL_XDG, GIT_CONFIG_LEVEL_GLOBAL,
                          GIT_CONFIG_LEVEL_PROGRAMDATA})
            git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, level, home.c_str());
    }
    ~GitFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    GitFixture(const GitFixture&) = delete;
    GitFixture& operator=(const GitFixture&) = delete;

    std::filesystem::path root() const { return root_; }
    ostrel_core::paths::Path path(const std::string& rel = {}) const {
        return ostrel_core::paths::Path((rel.empty() ? root_ : root_ / rel).string());
    }

    // Runs `git <args>` in the folder `rel` of the fixture (with the variables `env`, "NAME=value …", added
    // to its environment); its output, or "<failed>" when git failed.
    std::string git(const std::string& rel, const std::string& args, const std::string& env = {}) const {
        const std::string cmd =
            "cd '" + (root_ / rel).string() + "' && env -i " + env + " PATH=/usr/bin:/bin HOME='" +
            (root_ / "home").string() +
            "' GIT_CONFIG_NOSYSTEM=1 TZ=UTC GIT_AUTHOR_NAME=Ann GIT_AUTHOR_EMAIL=ann@example.org "
            "GIT_COMMITTER_NAME=Ann GIT_COMMITTER_EMAIL=ann@example.org "
            "GIT_AUTHOR_DATE='2026-01-02T03:04:05Z' GIT_COMMITTER_DATE='2026-01-02T03:04:05Z' "
            "git " +
            args + " 2>/dev/null";
        std::string out;
        FILE* pipe = ::popen(cmd.c_str(), "r");
        if (pipe == nullptr) return "<failed>";
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        if (::pclose(pipe) != 0) return "<failed>";
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // Runs each of the ";"-separated git commands in `commands` in the folder `rel`.
    void git_all(const std::string& rel, const std::string& commands) const {
        for (std::size_t at = 0; at < commands.size();) {
            const std::size_t end = std::min(commands.find(';', at), commands.size());
            git(rel, commands.substr(at, end - at));
            at = end + 1;
        }
    }

    // Whether the git folder `rel` holds a record of a step of the app (one per app that wrote one).
    bool step_left(const std::string& rel) const {
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(root_ / rel, failed)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("quondel-update") && !name.ends_with(".new")) return true;
        }
        return false;
    }

    void write(const std::string& rel, const std::string& text) const {
        std::filesystem::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << text;
    }

    // A repository in `rel` on branch main; with `commit`, a first commit of a.md.
    void repo(const std::string& rel, bool commit = true) const {
        std::filesystem::create_directories(root_ / rel);
        git(rel, "init -q -b main");
        if (!commit) return;
        write(rel + "/a.md", "one\n");
        git(rel, "add a.md");
        git(rel, "commit -q -m first");
    }

    // A merge in `rel` that stops with a.md in conflict: main and the branch "other" each changed it.
    void conflicting_merge(const std::string& rel) const {
        git(rel, "checkout -q -b other");
        write(rel + "/a.md", "theirs\n");
        git(rel, "commit -q -am theirs");
        git(rel, "checkout -q main");
        write(rel + "/a.md", "ours\n");
        git(rel, "commit -q -am ours");
        git(rel, "merge -q other");
    }

    // The name and e-mail address commits of the repository in `rel` carry (its own configuration), for
    // the service's commits: the fixture's environment names them for the CLI only.
    void identity(const std::string& rel) const {
        git(rel, "config user.name Ann");
        git(rel, "config user.email ann@example.org");
    }

    // Stages everything in `rel` and commits it with `message`; the new commit's id.
    std::string commit(const std::string& rel, const std::string& message) const {
        git(rel, "add -A");
        git(rel, "commit -q --allow-empty -m '" + message + "'");
        return git(rel, "rev-parse HEAD");
    }

    // A new branch `name` at HEAD of `rel`, checked out when `check_out`.
    void branch(const std::string& rel, const std::string& name, bool check_out = false) const {
        git(rel, (check_out ? "checkout -q -b " : "branch ") + name);
    }

    // A bare repository `bare` holding what `rel` has, as the remote "origin" of `rel` that the branch main
    // follows (its remote-tracking branch origin/main set).
    // The remote's address is relative, so that a copy of the fixture (`copy_of`) keeps working.
    void bare_remote(const std::string& rel, const std::string& bare) const {
        git("", "init -q --bare -b main '" + bare + "'");
        git(rel, "remote add origin '" + std::filesystem::relative(root_ / bare, root_ / rel).string() + "'");
        git(rel, "push -q -u origin main");
    }

    // A second work tree `linked` of the repository in `rel`, on a new branch `branch`.
    void linked_work_tree(const std::string& rel, const std::string& linked,
                          const std::string& branch) const {
        git(rel, "worktree add -q -b " + branch + " '" + (root_ / linked).string() + "'");
    }

    // The repository `from` (with a commit) as the submodule at `at` of the repository in `rel`, committed.
    void submodule(const std::string& rel, const std::string& from, const std::string& at) const {
        git(rel,
            "-c protocol.file.allow=always submodule add -q '" + (root_ / from).string() + "' '" + at + "'");
        git(rel, "commit -q -m submodule");
    }

    // Everything of `other` copied into this fixture: one repository set-up shared by many cases.
    void copy_of(const GitFixture& other) const {
        std::filesystem::copy(other.root_, root_,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::copy_symlinks |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // Every file below `rel` but the git folders, with a hash of its bytes (or a symbolic link's target), one
    // "path hash" line each in path order: compared before and after an operation that must change nothing.
    std::string files(const std::string& rel) const {
        std::string out;
        std::vector<std::filesystem::path> all;
        for (auto it = std::filesystem::recursive_directory_iterator(root_ / rel);
             it != std::filesystem::recursive_directory_iterator(); ++it) {
            if (it->path().filename() == ".git") {
                if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
                continue;
            }
            all.push_back(it->path());
        }
        std::sort(all.begin(), all.end());
        for (const auto& p : all) {
            std::string bytes;
            if (std::filesystem::is_symlink(p)) {
                bytes = "link:" + std::filesystem::read_symlink(p).string();
            } else if (std::filesystem::is_directory(p)) {
                bytes = "folder";
            } else {
                std::ifstream in(p, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            out += std::filesystem::relative(p, root_ / rel).string() + " " +
                   std::to_string(std::hash<std::string>{}(bytes)) + "\n";
        }
        return out;
    }

  private:
    std::filesystem::path root_;
};

}  // namespace ostrel_git_test
