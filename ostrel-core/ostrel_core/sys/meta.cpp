/*
 * Copies permission bits and extended attributes between two files through open descriptors. The
 * mode comes from stat and is set first, so an old file that cannot be opened for reading still
 * passes it on. The attributes follow one by one, each read into a buffer sized by a query and
 * then set on the new file.
 */
#include "ostrel_core/sys/meta.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ostrel_core/fs/c_path.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/file.hpp"

namespace ostrel_core::sys {

namespace {

using fs::calls;

// A listing or value of extended attributes, fetched again while it grows between the size query and the
// read.
template <class Fetch>
bool fetch(std::vector<char>& out, Fetch call) {
    for (int tries = 0; tries < 4; ++tries) {
        ssize_t n = call(nullptr, 0);
        if (n < 0) return false;
        out.resize(static_cast<std::size_t>(n));
        if (n == 0) return true;
        n = call(out.data(), out.size());
        if (n >= 0) {
            // The data may have shrunk since the size query, so the buffer is cut to what was
            // read.
            out.resize(static_cast<std::size_t>(n));
            return true;
        }
        // ERANGE says the buffer had become too small; only that is worth another size query.
        if (errno != ERANGE) return false;
    }
    return false;
}

}  // namespace

void keep_meta(const paths::Path& old_file, const paths::Path& new_file) {
    auto o = fs::c_path(old_file);
    auto n = fs::c_path(new_file);
    if (!o || !n) return;
    struct stat st;
    if (calls().stat(*o, &st) != 0) return;
    // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO.
    int nfd = calls().open(*n, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (nfd < 0) return;
    fs::File target(nfd);
    // A note kept private stays private after it was saved.
    (void)calls().fchmod(target.fd(), st.st_mode & 07777);

    // The access control list travels as the attribute system.posix_acl_access.
    int ofd = calls().open(*o, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (ofd < 0) return;
    fs::File source(ofd);
    std::vector<char> names;
    if (!fetch(names, [&](char* buf, size_t len) { return calls().flistxattr(source.fd(), buf, len); }))
        return;
    std::vector<char> value;
    // Names lie back to back, each ended by a NUL: in "user.a\0user.b\0" the first ends at 6 and
    // the next starts at 7.
    for (std::size_t at = 0; at < names.size();) {
        std::size_t end = at;
        while (end < names.size() && names[end] != '\0') ++end;
        std::string name(names.data() + at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        auto get = [&](void* buf, size_t size) {
            return calls().fgetxattr(source.fd(), name.c_str(), buf, size);
        };
        if (!fetch(value, get)) continue;
        (void)calls().fsetxattr(target.fd(), name.c_str(), value.data(), value.size(), 0);
    }
}

}  // namespace ostrel_core::sys
