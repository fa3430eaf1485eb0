// A fresh temporary folder per test, removed with everything in it at the end; and small file helpers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_test {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quondel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // Tests may leave folders without write permission behind.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // An absolute vault-style path below the folder.
    ostrel_core::paths::Path path(std::string_view rel = {}) const {
        return rel.empty() ? ostrel_core::paths::Path(root_.native())
                           : ostrel_core::paths::Path(root_.native() + "/" + std::string(rel));
    }

  private:
    std::filesystem::path root_;
};

inline void put_file(const ostrel_core::paths::Path& p, std::string_view bytes, mode_t mode = 0644) {
    int fd = ::open(p.bytes().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot create " + p.bytes());
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        ::close(fd);
        throw std::runtime_error("cannot write " + p.bytes());
    }
    ::fchmod(fd, mode);
    ::close(fd);
}

// The file's bytes, or none when it cannot be read.
inline std::optional<std::string> file_bytes(const ostrel_core::paths::Path& p) {
    std::ifstream in(p.bytes(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool exists_entry(const ostrel_core::paths::Path& p) {
    struct stat st;
    return ::lstat(p.bytes().c_str(), &st) == 0;
}

inline mode_t mode_of(const ostrel_core::paths::Path& p) {
    struct stat st;
    if (::lstat(p.bytes().c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The names of the entries of a folder, recursively, relative to it, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        out.push_back(it->path().string().substr(folder.string().size() + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ostrel_test
