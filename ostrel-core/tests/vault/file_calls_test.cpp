// The vault's code reaches its files from the vault's real folder's handle (`fs::Beneath`, `Within`,
// `Pinned`), never by a path another program may swap for a link out meanwhile. This test reads the vault's
// sources and the scan's and counts the calls that take a path (open, stat, rename, mkdir, ... by path, and
// any `std::filesystem` operation): only the files of the seam below may hold them, each no more than it
// holds today. A new path-based call fails here; one taken away asks for its line below to be lowered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

namespace file_calls_test {

namespace fsys = std::filesystem;

#ifdef QUONDEL_CORE_SOURCES

// The calls of a line of code (its comment and string literals cut off) that take a path.
std::size_t path_calls(std::string line) {
    static const std::regex call(
        R"((^|[^A-Za-z0-9_.>:])(::)?(open|stat|lstat|rename|unlink|mkdir|rmdir|realpath|opendir|readlink|link)\()"
        R"(|calls\(\)\.(open|stat|lstat|rename|rename_noreplace|rename_exchange|link|unlink|mkdir|rmdir|readlink|statx)\()"
        R"(|std::filesystem::)");
    static const std::regex literal(R"("(\\.|[^"\\])*")");
    if (const auto at = line.find("//"); at != std::string::npos) line.resize(at);
    // Most lines name none of the calls: they are passed over before the slower match.
    static constexpr std::string_view kWords[] = {"open",  "stat",           "rename",   "unlink",
                                                  "mkdir", "rmdir",          "realpath", "readlink",
                                                  "link",  "std::filesystem"};
    if (std::none_of(std::begin(kWords), std::end(kWords),
                     [&](std::string_view w) { return line.find(w) != std::string::npos; }))
        return 0;
    line = std::regex_replace(line, literal, "\"\"");
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(line.begin(), line.end(), call), std::sregex_iterator()));
}

TEST(VaultFileCalls, OnlyTheSeamTakesPaths) {
    // The seam: where a path is turned into a handle (the checks of `Within`), and the steps that still
    // work on the path of a file the vault already holds through its folder (`/proc/self/fd/N/name`).
    const std::map<std::string, std::size_t> seam = {
        {"note/scan.cpp", 2},  // the recovery's look-up `reached`, `entry_count`, a held folder's real path
        {"vault/within.cpp", 3},   // a path's place, found once and then held
        {"vault/outside.cpp", 2},  // the watcher's reports, looked at before they are read below
        {"vault/trash.cpp", 3},    // the trash folder's own entries
        {"vault/recover/interrupted.cpp", 3},
        {"vault/merge.cpp", 2},
        {"vault/rows.cpp", 2},
        {"vault/write/guarded.cpp", 2},
        {"vault/internal/new_files.cpp", 1},
        {"vault/vault.hpp", 1},       // `Vault::rename`, a method of that name
        {"vault/write/docs.hpp", 1},  // `Docs::open`, a method of that name
    };
    const fsys::path root = QUONDEL_CORE_SOURCES;
    std::map<std::string, std::size_t> found;
    const auto count = [&](const fsys::path& file) {
        std::ifstream in(file);
        std::string line;
        std::size_t n = 0;
        while (std::getline(in, line)) n += path_calls(line);
        if (n > 0) found[fsys::relative(file, root).generic_string()] = n;
    };
    for (const auto& entry : fsys::recursive_directory_iterator(root / "vault")) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".hpp")) count(entry.path());
    }
    count(root / "note" / "scan.cpp");
    ASSERT_GT(found.size(), 0u) << "no sources read under " << root;
    std::ostringstream wrong;
    for (const auto& [file, n] : found) {
        const auto allowed = seam.find(file);
        if (allowed == seam.end() || n != allowed->second)
            wrong << file << ": " << n << " path-based calls, "
                  << (allowed == seam.end() ? 0 : allowed->second) << " allowed\n";
    }
    for (const auto& [file, n] : seam) {
        if (!found.contains(file)) wrong << file << ": none left, " << n << " allowed\n";
    }
    EXPECT_EQ(wrong.str(), "");
}

TEST(VaultFileCalls, TheCountSeesEachKindOfCall) {
    struct Case {
        const char* line;
        std::size_t calls;
    };
    const Case cases[] = {
        {"    const int fd = ::open(c, O_RDONLY);", 1},
        {"if (lstat(full.c_str(), &st) != 0) return k;", 1},
        {"fs::calls().rename_noreplace(a, b); fs::calls().mkdir(p, 0700);", 2},
        {"std::filesystem::remove(p);", 1},
        {"calls().openat(dir.fd(), name, flags, 0); ::fstatat(fd, n, &st, 0);", 0},
        {"fs::Beneath::open(root); file.open(x);", 0},
        {"// open(path) in a comment", 0},
        {"tr(\"could not open(\");", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(path_calls(c.line), c.calls) << c.line;
}

#endif

}  // namespace file_calls_test
