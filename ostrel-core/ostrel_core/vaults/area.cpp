#include "ostrel_core/vaults/area.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ostrel_core/fs/calls.hpp"

namespace ostrel_core::vaults {

fs::Result<std::string> read_capped(const paths::Path& path, std::size_t limit) {
    auto file = fs::open_regular(path, O_RDONLY, false);
    if (!file) return std::unexpected(file.error());
    std::string out;
    constexpr std::size_t kChunk = 65536;
    // One byte beyond the limit tells an over-long file from one of exactly the limit.
    std::size_t want_total = limit == std::string::npos ? limit : limit + 1;
    while (out.size() < want_total) {
        std::size_t want = std::min(kChunk, want_total - out.size());
        std::size_t old = out.size();
        out.resize(old + want);
        ssize_t n = fs::calls().read(file->fd(), out.data() + old, want);
        if (n < 0) {
            out.resize(old);
            if (errno == EINTR) continue;
            return std::unexpected(fs::Error::os(errno));
        }
        out.resize(old + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    if (out.size() > limit)
        return std::unexpected(fs::Error::own(fs::ErrorKind::InvalidData, "the file is too long"));
    return out;
}

bool entry_exists(const paths::Path& path) {
    if (path.bytes().find('\0') != std::string::npos) return false;
    struct stat st;
    return fs::calls().lstat(path.bytes().c_str(), &st) == 0;
}

bool make_folders(const paths::Path& path) {
    if (path.bytes().find('\0') != std::string::npos) return false;
    std::error_code ec;
    std::filesystem::create_directories(path.fs(), ec);
    struct stat st;
    return fs::calls().lstat(path.bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Dir open_dir(const paths::Path& path) {
    if (path.bytes().empty() || path.bytes().find('\0') != std::string::npos) return nullptr;
    return Dir(::opendir(path.bytes().c_str()));
}

}  // namespace ostrel_core::vaults
