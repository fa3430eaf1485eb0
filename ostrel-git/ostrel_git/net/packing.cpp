/*
 * Puts one extra level with a single read-only value into a repository handle's configuration, so
 * that libgit2 finds a packing limit when it asks for one. limit_packing first looks whether a
 * value is set, then builds a Backend with make and hands it to the configuration, which calls it
 * through the function pointers from then on. The callbacks cast libgit2's pointers back to
 * Backend and Entry, which works only while `parent` is the first member of each.
 */
#include "ostrel_git/net/packing.hpp"

#include <git2/sys/config.h>

#include <algorithm>
#include <new>
#include <string>

namespace ostrel_git::net {

namespace packing_cpp {

constexpr const char* kKey = "pack.windowmemory";  // as libgit2 asks for it: lower case

// A configuration level of one value, read-only and in memory.
struct Backend {
    git_config_backend parent;  // first, so that libgit2's pointer is ours
    std::string value;
};

// One answer to a lookup. It carries its own copy of the value, so `parent.value` does not depend
// on the backend's string.
struct Entry {
    git_config_entry parent;
    std::string value;
};

// Declared ahead because snapshot needs it, while make itself refers to snapshot.
Backend* make(const std::string& value);

int open(git_config_backend*, git_config_level_t, const git_repository*) {
    return 0;
}

int get(git_config_backend* b, const char* key, git_config_entry** out) {
    if (std::string(key) != kKey) return GIT_ENOTFOUND;
    auto* e = new (std::nothrow) Entry{};
    if (e == nullptr) {
        git_error_set_oom();
        return -1;
    }
    e->value = reinterpret_cast<Backend*>(b)->value;
    e->parent.name = kKey;
    e->parent.value = e->value.c_str();
    e->parent.level = GIT_CONFIG_LEVEL_APP;
    // Deletes the whole Entry, its string included, once libgit2 is done with the answer.
    e->parent.free = [](git_config_entry* entry) { delete reinterpret_cast<Entry*>(entry); };
    *out = &e->parent;
    return 0;
}

int refuse(git_config_backend*, const char*, const char*) {
    git_error_set_str(GIT_ERROR_CONFIG, "the packing limit cannot be changed");
    return -1;
}

int refuse_multivar(git_config_backend*, const char*, const char*, const char*) {
    return refuse(nullptr, nullptr, nullptr);
}

int refuse_del(git_config_backend*, const char*) {
    return refuse(nullptr, nullptr, nullptr);
}

// Lists nothing: the value is only there for whoever asks for it by name.
int iterator(git_config_iterator** out, git_config_backend* b) {
    auto* it = new (std::nothrow) git_config_iterator{};
    if (it == nullptr) {
        git_error_set_oom();
        return -1;
    }
    it->backend = b;
    it->next = [](git_config_entry**, git_config_iterator*) { return static_cast<int>(GIT_ITEROVER); };
    it->free = [](git_config_iterator* i) { delete i; };
    *out = it;
    return 0;
}

// A snapshot is a second backend with its own copy of the value, so that either can be freed
// first.
int snapshot(git_config_backend** out, git_config_backend* b) {
    Backend* copy = make(reinterpret_cast<Backend*>(b)->value);
    if (copy == nullptr) {
        git_error_set_oom();
        return -1;
    }
    *out = &copy->parent;
    return 0;
}

int lock(git_config_backend*) {
    return 0;
}

int unlock(git_config_backend*, int) {
    return 0;
}

void free_backend(git_config_backend* b) {
    delete reinterpret_cast<Backend*>(b);
}

Backend* make(const std::string& value) {
    auto* b = new (std::nothrow) Backend{};
    if (b == nullptr) return nullptr;
    b->parent.version = GIT_CONFIG_BACKEND_VERSION;
    b->parent.readonly = 1;
    b->parent.open = open;
    b->parent.get = get;
    // refuse serves both set and del_multivar, which take the same parameter types; the other two
    // writers forward to it for the same message.
    b->parent.set = refuse;
    b->parent.set_multivar = refuse_multivar;
    b->parent.del = refuse_del;
    b->parent.del_multivar = refuse;
    b->parent.iterator = iterator;
    b->parent.snapshot = snapshot;
    b->parent.lock = lock;
    b->parent.unlock = unlock;
    b->parent.free = free_backend;
    b->value = value;
    return b;
}

}  // namespace packing_cpp

int limit_packing(git_repository* repo, std::int64_t limit) {
    git_config* config = nullptr;
    if (const int rc = git_repository_config(&config, repo); rc < 0) return rc;
    std::int64_t set = 0;
    // The lookup covers all levels, so a second call on the same handle finds the value set by the
    // first and changes nothing.
    int rc = git_config_get_int64(&set, config, "pack.windowMemory");
    // A value of git's own stands, also one that is no number (libgit2 tells of that when it packs).
    if (rc != GIT_ENOTFOUND) {
        git_config_free(config);
        return 0;
    }
    // Once added, the backend belongs to the configuration, which frees it through free_backend.
    // Only when adding fails is it freed here.
    packing_cpp::Backend* b = packing_cpp::make(std::to_string(limit));
    if (b == nullptr) {
        git_error_set_oom();
        rc = -1;
    } else if (rc = git_config_add_backend(config, &b->parent, GIT_CONFIG_LEVEL_APP, repo, 0); rc < 0) {
        packing_cpp::free_backend(&b->parent);
    }
    // Gives back only the reference taken above; the repository holds its own, so the added level
    // lasts.
    git_config_free(config);
    // GIT_EEXISTS, a level of this rank being there already, is reported as 0, and so is any
    // positive code.
    return rc == GIT_EEXISTS ? 0 : std::min(rc, 0);
}

}  // namespace ostrel_git::net
