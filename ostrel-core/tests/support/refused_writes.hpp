// While alive, every file creation, write target, rename, link and folder creation fails with ENOSPC except
// for files directly in one folder (the settings folder, say), as on a disk that is full for the vault and
// the recovery copies but where the settings can still be written. With no folder given, everything fails.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_test {

class RefusedWrites {
  public:
    explicit RefusedWrites(std::optional<ostrel_core::paths::Path> spare = std::nullopt) {
        spared_dir() = spare ? spare->bytes() + "/" : std::string();
        ostrel_core::fs::Calls t = ostrel_core::fs::real_calls();
        t.open = [](const char* p, int flags, mode_t mode) {
            if ((flags & (O_CREAT | O_WRONLY | O_RDWR)) != 0 && !spared(p)) return refuse();
            return ostrel_core::fs::real_calls().open(p, flags, mode);
        };
        t.rename = [](const char* a, const char* b) {
            return spared(b) ? ostrel_core::fs::real_calls().rename(a, b) : refuse();
        };
        t.rename_noreplace = [](const char* a, const char* b) {
            return spared(b) ? ostrel_core::fs::real_calls().rename_noreplace(a, b) : refuse();
        };
        t.rename_exchange = [](const char*, const char*) { return refuse(); };
        t.link = [](const char* a, const char* b) {
            return spared(b) ? ostrel_core::fs::real_calls().link(a, b) : refuse();
        };
        // A folder that is there already answers as it would on a full disk.
        t.mkdir = [](const char* p, mode_t) {
            struct stat st;
            if (ostrel_core::fs::real_calls().stat(p, &st) == 0) {
                errno = EEXIST;
                return -1;
            }
            return refuse();
        };
        scope_.emplace(t);
    }
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;
    ~RefusedWrites() { scope_.reset(); }

  private:
    static std::string& spared_dir() {
        static std::string dir;
        return dir;
    }
    static bool spared(const char* path) {
        const std::string& dir = spared_dir();
        const std::string_view p(path);
        return !dir.empty() && p.starts_with(dir) && p.find('/', dir.size()) == std::string_view::npos;
    }
    static int refuse() {
        errno = ENOSPC;
        return -1;
    }
    std::optional<ostrel_core::fs::CallsScope> scope_;
};

}  // namespace ostrel_test
