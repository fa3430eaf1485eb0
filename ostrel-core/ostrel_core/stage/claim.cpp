#include "ostrel_core/stage/claim.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::stage {

using fs::calls;

namespace {

// What steps every recognition shares: the folder's name and number, and the path of a regular "owner".
struct Found {
    std::string_view name;
    std::uint64_t number;
    paths::Path owner;
};

std::optional<Found> find(const paths::Path& folder) {
    std::string_view name = folder.file_name();
    if (!text::is_valid_utf8(name)) return std::nullopt;
    auto number = fs::stage_number(name);
    if (!number) return std::nullopt;
    paths::Path owner = folder / "owner";
    if (owner.bytes().find('\0') != std::string::npos) return std::nullopt;
    struct stat st;
    // A link in the stage folder's place (a synced or pulled vault can bring one) would let the recovery
    // move and remove files wherever it leads.
    if (calls().lstat(folder.bytes().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if (calls().lstat(owner.bytes().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Found{name, *number, std::move(owner)};
}

// Opens "owner" without following a link swapped in meanwhile and without blocking on a FIFO.
fs::File open_owner(const paths::Path& owner, int access) {
    int fd = calls().open(owner.bytes().c_str(), access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) return {};
    fs::File file(fd);
    struct stat st;
    if (calls().fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return file;
}

// At most `kRecordLimit` bytes from the start of the file; none on a read error.
std::optional<std::string> read_record(const fs::File& file) {
    std::string out(kRecordLimit, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = calls().pread(file.fd(), out.data() + got, out.size() - got, static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

}  // namespace

Claim claim(const paths::Path& folder) {
    Claim out;
    auto found = find(folder);
    if (!found) return out;
    fs::File owner = open_owner(found->owner, O_RDWR);
    if (!owner.is_open()) {
        out.outcome = Claim::Unusable;
        return out;
    }
    bool lock_failed = false;
    if (calls().flock(owner.fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            out.outcome = Claim::Busy;
            return out;
        }
        lock_failed = true;
    }
    auto record = read_record(owner);
    if (!record) {
        out.outcome = Claim::Unusable;
        return out;
    }
    if (record->empty()) {
        // A save's record is not flushed on its own: after a power cut the folder's name tells the target.
        auto name = name_of_folder(found->name);
        if (!name || lock_failed) {
            out.outcome = Claim::Unusable;
            return out;
        }
        out.outcome = Claim::Claimed;
        out.name = std::move(*name);
        out.owner = std::move(owner);
        out.kind = Kind::Save;
        out.unrecorded = true;
        return out;
    }
    auto target = stage_record_target(*record, found->name, found->number);
    if (!target) return out;
    if (!target->name || lock_failed) {
        out.outcome = Claim::Unusable;
        return out;
    }
    out.outcome = Claim::Claimed;
    out.name = std::move(*target->name);
    out.owner = std::move(owner);
    out.kind = target->kind;
    out.staged = target->staged;
    return out;
}

bool is_ours(const paths::Path& folder) {
    auto found = find(folder);
    if (!found) return false;
    fs::File owner = open_owner(found->owner, O_RDONLY);
    if (!owner.is_open()) return false;
    auto record = read_record(owner);
    return record &&
           (record->empty() || stage_record_target(*record, found->name, found->number).has_value());
}

}  // namespace ostrel_core::stage
