// libgit2 as the git service uses it: started once per process, an owner for every handle that frees it
// when dropped, and the last error of a failed call as a value.
#pragma once

#include <git2.h>

#include <memory>
#include <string>

namespace ostrel_git::lib {

// Starts libgit2 once for the process; every function that calls libgit2 calls this first.
void init();

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

using Repository = Owned<git_repository, git_repository_free>;
using Reference = Owned<git_reference, git_reference_free>;
using Config = Owned<git_config, git_config_free>;
using Remote = Owned<git_remote, git_remote_free>;
using Index = Owned<git_index, git_index_free>;
using Object = Owned<git_object, git_object_free>;
using Tree = Owned<git_tree, git_tree_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Diff = Owned<git_diff, git_diff_free>;
using AnnotatedCommit = Owned<git_annotated_commit, git_annotated_commit_free>;

// A buffer that libgit2 fills, disposed of when dropped.
struct Buf {
    git_buf buf = GIT_BUF_INIT;
    Buf() = default;
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    ~Buf() { git_buf_dispose(&buf); }
    std::string text() const { return buf.ptr ? std::string(buf.ptr, buf.size) : std::string(); }
};

// A failed call: libgit2's code and its message (without class or code), as libgit2 gives it.
struct Error {
    int code = 0;
    std::string message;
};

// An object id as 40 lower-case hexadecimal digits.
std::string hex(const git_oid& oid);

// The error of the call that just failed on this thread with `code`.
Error last(int code);

}  // namespace ostrel_git::lib
