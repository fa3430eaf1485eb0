#include "ostrel_git/repo/noted_refs.hpp"

#include <fcntl.h>
#include <git2/sys/refdb_backend.h>
#include <git2/sys/repository.h>

#include <cerrno>
#include <map>
#include <memory>
#include <type_traits>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/own_lock.hpp"
#include "ostrel_git/repo/update.hpp"
#include "ostrel_git/repo/write.hpp"

namespace ostrel_git::repo {

namespace noted_refs_cpp {

// git's own reference database, passed through, but for a write: libgit2 takes the lock, writes and renames
// it in one call, with no moment between to note the lock in. Here a write takes the lock as a transaction
// does, notes it, checks what the write expects under it, and lets the database write and rename it.
using Held = std::map<void*, std::string>;  // a lock taken through `lock`, by its payload: its file
struct Noting {
    git_refdb_backend parent;  // first: libgit2 hands back a pointer to it
    git_refdb_backend* inner;
    git_repository* repo;
    Held* held;  // owned; a pointer, so that a pointer to `parent` is one to the whole
};
static_assert(std::is_standard_layout_v<Noting>);

Noting* of(git_refdb_backend* b) {
    return reinterpret_cast<Noting*>(b);
}
git_refdb_backend* in(git_refdb_backend* b) {
    return of(b)->inner;
}

// `released`, inside a call from libgit2, where nothing may throw: a lock whose end cannot be noted stays in
// the record, and a start after a kill then finds another file there or none, and removes nothing.
void let_go(const std::string& lock) noexcept {
    try {
        released(lock);
    } catch (...) {
    }
}

// Whether the reference `name` is what a write expects it to be (`old`, `old_target`; none: anything).
int as_expected(git_refdb_backend* inner, const char* name, const git_oid* old, const char* old_target) {
    if (old == nullptr && old_target == nullptr) return 0;
    git_reference* raw = nullptr;
    const int rc = inner->lookup(&raw, inner, name);
    if (rc == GIT_ENOTFOUND && old != nullptr && git_oid_is_zero(old)) return 0;
    if (rc < 0) return rc;
    const lib::Reference now(raw);
    const bool same = old != nullptr
                          ? git_reference_type(now.get()) == GIT_REFERENCE_DIRECT &&
                                git_oid_equal(old, git_reference_target(now.get()))
                          : git_reference_type(now.get()) == GIT_REFERENCE_SYMBOLIC &&
                                std::string_view(git_reference_symbolic_target(now.get())) == old_target;
    if (same) return 0;
    git_error_set_str(GIT_ERROR_REFERENCE, "old reference value does not match");
    return GIT_EMODIFIED;
}

// A reference to an id: git's lock of it is made by the step itself (`OwnLock`, its pin in the common git
// folder), noted before it is there, so that a kill at any moment of the write leaves no lock of the step's
// own unnoted. What it expects is checked under the lock; the reference's file gets the id, its reflog the
// move, as libgit2 writes them.
int written(git_refdb_backend* b, const git_reference* ref, const git_signature* who, const char* message,
            const git_oid* old, const char* old_target) noexcept {
    git_refdb_backend* const inner = in(b);
    git_repository* const repo = of(b)->repo;
    const char* name = git_reference_name(ref);
    try {
        const std::string held = ref_lock(repo, name);
        const std::string file = held.substr(0, held.size() - std::string_view(".lock").size());
        const std::string pin =
            std::string(git_repository_commondir(repo)) + "quondel-" + own_mark() + ".ref.held";
        OwnLock lock;
        if (const int code = lock.take(held, pin); code != 0) {
            const std::string said = "failed to lock file '" + held + "' for writing";
            git_error_set_str(GIT_ERROR_OS, said.c_str());
            return code == EEXIST ? GIT_ELOCKED : -1;
        }
        hooks::reach(hooks::At::WritingRef);
        if (int rc = as_expected(inner, name, old, old_target); rc < 0) return rc;
        git_oid before{};
        git_reference* raw = nullptr;
        if (const int rc = inner->lookup(&raw, inner, name); rc == 0) {
            const lib::Reference now(raw);
            if (git_reference_type(now.get()) == GIT_REFERENCE_DIRECT)
                before = *git_reference_target(now.get());
        } else if (rc != GIT_ENOTFOUND) {
            return rc;
        }
        const git_oid& id = *git_reference_target(ref);
        log_move(repo, name, before, id, message != nullptr ? message : "", who);
        if (const int code = lock.put(lib::hex(id) + "\n", file); code != 0) {
            const std::string said = "failed to write the reference '" + file + "'";
            git_error_set_str(GIT_ERROR_OS, said.c_str());
            return -1;
        }
        return 0;
    } catch (...) {
        git_error_set_oom();
        return -1;
    }
}

int write(git_refdb_backend* b, const git_reference* ref, int force, const git_signature* who,
          const char* message, const git_oid* old, const char* old_target) {
    git_refdb_backend* const inner = in(b);
    const char* name = git_reference_name(ref);
    if (!force) {
        int exists = 0;
        if (int rc = inner->exists(&exists, inner, name); rc < 0) return rc;
        if (exists) {
            git_error_set_str(GIT_ERROR_REFERENCE, "a reference with that name already exists");
            return GIT_EEXISTS;
        }
    }
    if (git_reference_type(ref) == GIT_REFERENCE_DIRECT)
        return written(b, ref, who, message, old, old_target);
    // A symbolic reference: libgit2 takes the lock, and the step notes it as soon as it is held.
    void* payload = nullptr;
    if (int rc = inner->lock(&payload, inner, name); rc < 0) return rc;
    // Nothing may throw into libgit2: a failure here gives the lock up.
    std::string lock;
    try {
        lock = ref_lock(of(b)->repo, name);
        holding(lock);
        hooks::reach(hooks::At::WritingRef);
    } catch (...) {
        (void)inner->unlock(inner, payload, 0, 0, ref, who, message);
        git_error_set_oom();
        return -1;
    }
    int rc = as_expected(inner, name, old, old_target);
    rc = rc < 0 ? (inner->unlock(inner, payload, 0, 0, ref, who, message), rc)
                : inner->unlock(inner, payload, 1, 1, ref, who, message);
    let_go(lock);
    return rc;
}

int lock(void** out, git_refdb_backend* b, const char* name) {
    git_refdb_backend* const inner = in(b);
    if (int rc = inner->lock(out, inner, name); rc < 0) return rc;
    try {
        const std::string held = ref_lock(of(b)->repo, name);
        (*of(b)->held)[*out] = held;
        holding(held);
    } catch (...) {
        (void)inner->unlock(inner, *out, 0, 0, nullptr, nullptr, nullptr);
        git_error_set_oom();
        return -1;
    }
    return 0;
}

int unlock(git_refdb_backend* b, void* payload, int success, int update_reflog, const git_reference* ref,
           const git_signature* who, const char* message) {
    git_refdb_backend* const inner = in(b);
    const int rc = inner->unlock(inner, payload, success, update_reflog, ref, who, message);
    Held& held = *of(b)->held;
    if (const auto at = held.find(payload); at != held.end()) {
        let_go(at->second);
        held.erase(at);
    }
    return rc;
}

void free_noting(git_refdb_backend* b) {
    git_refdb_backend* const inner = in(b);
    if (inner != nullptr && inner->free != nullptr) inner->free(inner);
    const std::unique_ptr<Held> held(of(b)->held);
    const std::unique_ptr<Noting> noting(of(b));
}

// The rest is git's database as it is.
git_refdb_backend passed_through() {
    git_refdb_backend b{};
    (void)git_refdb_init_backend(&b, GIT_REFDB_BACKEND_VERSION);
    b.exists = [](int* out, git_refdb_backend* self, const char* name) {
        return in(self)->exists(out, in(self), name);
    };
    b.lookup = [](git_reference** out, git_refdb_backend* self, const char* name) {
        return in(self)->lookup(out, in(self), name);
    };
    b.iterator = [](git_reference_iterator** out, git_refdb_backend* self, const char* glob) {
        return in(self)->iterator(out, in(self), glob);
    };
    b.write = write;
    b.rename = [](git_reference** out, git_refdb_backend* self, const char* from, const char* to, int force,
                  const git_signature* who, const char* message) {
        return in(self)->rename(out, in(self), from, to, force, who, message);
    };
    b.del = [](git_refdb_backend* self, const char* name, const git_oid* old, const char* old_target) {
        return in(self)->del(in(self), name, old, old_target);
    };
    b.compress = [](git_refdb_backend* self) {
        return in(self)->compress != nullptr ? in(self)->compress(in(self)) : 0;
    };
    b.has_log = [](git_refdb_backend* self, const char* name) { return in(self)->has_log(in(self), name); };
    b.ensure_log = [](git_refdb_backend* self, const char* name) {
        return in(self)->ensure_log(in(self), name);
    };
    b.free = free_noting;
    b.reflog_read = [](git_reflog** out, git_refdb_backend* self, const char* name) {
        return in(self)->reflog_read(out, in(self), name);
    };
    b.reflog_write = [](git_refdb_backend* self, git_reflog* log) {
        return in(self)->reflog_write(in(self), log);
    };
    b.reflog_rename = [](git_refdb_backend* self, const char* from, const char* to) {
        return in(self)->reflog_rename(in(self), from, to);
    };
    b.reflog_delete = [](git_refdb_backend* self, const char* name) {
        return in(self)->reflog_delete(in(self), name);
    };
    b.lock = lock;
    b.unlock = unlock;
    return b;
}

}  // namespace noted_refs_cpp

NotedRefs::NotedRefs(git_repository* repo) : repo_(repo) {
    using namespace noted_refs_cpp;
    if (int rc = git_repository_refdb(&before_, repo); rc < 0) {
        problem = told(lib::last(rc));
        return;
    }
    git_refdb_backend* fs = nullptr;
    if (int rc = git_refdb_backend_fs(&fs, repo); rc < 0) {
        problem = told(lib::last(rc));
        return;
    }
    auto held = std::make_unique<Held>();
    auto noting = std::make_unique<Noting>(Noting{passed_through(), fs, repo, held.get()});
    git_refdb* raw = nullptr;
    if (int rc = git_refdb_new(&raw, repo); rc < 0) {
        fs->free(fs);
        problem = told(lib::last(rc));
        return;
    }
    const std::unique_ptr<git_refdb, decltype(&git_refdb_free)> refdb(raw, &git_refdb_free);
    // From here the database owns the backend, and the backend the one it passes through.
    (void)held.release();
    if (int rc = git_refdb_set_backend(refdb.get(), &noting.release()->parent); rc < 0) {
        problem = told(lib::last(rc));
        return;
    }
    if (int rc = git_repository_set_refdb(repo, refdb.get()); rc < 0) problem = told(lib::last(rc));
}

NotedRefs::~NotedRefs() {
    if (before_ == nullptr) return;
    (void)git_repository_set_refdb(repo_, before_);
    git_refdb_free(before_);
}

std::optional<Problem> write_noted(git_repository* repo, const std::string& name, std::string_view text) {
    const std::string git = git_repository_path(repo);
    const std::string path = git + name;
    const std::string lock = path + ".lock";
    // The lock is the step's own, noted before it is there (its pin beside it in the git folder).
    OwnLock held;
    if (const int code = held.take(lock, git + "quondel-" + own_mark() + ".file.held"); code != 0) {
        if (code == EEXIST) return locked_by_other(repo, lock);
        return Problem{Problem::Message{ostrel_core::errors::Error::os(code).text()}};
    }
    hooks::reach(hooks::At::WritingRef);
    if (const int code = held.put(text, path); code != 0)
        return Problem{Problem::Message{ostrel_core::errors::Error::os(code).text()}};
    return std::nullopt;
}

}  // namespace ostrel_git::repo
