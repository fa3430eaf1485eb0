// With flushing on, a save puts nothing in place before what it wrote is on the disk: every file written
// (the stage's new text included) is flushed before the next rename, exchange or link, so a power cut can
// never leave a name pointing at a text that did not reach the disk. The one exception is a save stage's
// owner record: a power cut that loses it leaves it empty, and the stage folder's name tells the recovery
// what it would have said.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"
#include "support/faulty_calls.hpp"
#include "support/temp_folder.hpp"

namespace flush_order_test {

using namespace ostrel_test;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;

// Records which written files are not flushed yet, and every name change made while some are not.
struct Recorder {
    static inline fs::Calls base;
    static inline std::map<int, std::string> files;  // open descriptor -> path
    static inline std::set<std::string> unflushed;
    static inline std::vector<std::string> early;  // name changes made before a flush
    static inline int flushes = 0;
    static inline std::string vault;  // flushes of what lies in here are counted apart
    static inline int vault_flushes = 0;
    static inline int name_changes = 0;

    static void name_change(const char* call, const char* a, const char* b) {
        ++name_changes;
        for (const std::string& path : unflushed) {
            if (path.ends_with(".saving/owner")) continue;
            early.push_back(std::string(call) + " " + a + " -> " + b + " before flushing " + path);
        }
    }
    // Where the file opened as `fd` really lies: a save reaches its folder through the vault's handle of
    // it (`/proc/self/fd/N/name`), which names no place.
    static std::string real_path(int fd, const char* opened) {
        std::string real(4096, '\0');
        const ssize_t n =
            ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real.data(), real.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= real.size()) return opened;
        real.resize(static_cast<std::size_t>(n));
        return real;
    }
    static fs::Calls table(const fs::Calls& under) {
        base = under;
        files.clear();
        unflushed.clear();
        early.clear();
        flushes = name_changes = vault_flushes = 0;
        fs::Calls c = under;
        c.open = [](const char* p, int f, mode_t m) {
            int fd = base.open(p, f, m);
            if (fd >= 0) files[fd] = real_path(fd, p);
            return fd;
        };
        c.close = [](int fd) {
            files.erase(fd);
            return base.close(fd);
        };
        c.write = [](int fd, const void* b, size_t n) {
            ssize_t r = base.write(fd, b, n);
            if (r > 0) unflushed.insert(files[fd]);
            return r;
        };
        c.fsync = [](int fd) {
            ++flushes;
            if (files[fd].starts_with(vault)) ++vault_flushes;
            unflushed.erase(files[fd]);
            return base.fsync(fd);
        };
        c.rename = [](const char* a, const char* b) {
            return name_change("rename", a, b), base.rename(a, b);
        };
        c.rename_noreplace = [](const char* a, const char* b) {
            return name_change("rename_noreplace", a, b), base.rename_noreplace(a, b);
        };
        c.rename_exchange = [](const char* a, const char* b) {
            return name_change("rename_exchange", a, b), base.rename_exchange(a, b);
        };
        c.link = [](const char* a, const char* b) { return name_change("link", a, b), base.link(a, b); };
        return c;
    }
};

TEST(FlushOrder, EveryFileASaveWritesIsFlushedBeforeANameChanges) {
    struct Case {
        const char* file_system;
        fs::Calls calls;
        bool note_exists;
    };
    const Case cases[] = {
        {"exchange, replacing", fs::real_calls(), true},
        {"exchange, creating", fs::real_calls(), false},
        {"exclusive renames", without_exchange(), true},
        {"no exclusive renames", without_exclusive_rename(), true},
        {"no exclusive renames, creating", without_exclusive_rename(), false},
    };
    ASSERT_TRUE(fs::durable());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_system);
        TempFolder dir;
        put_file(dir.path("other.md"), "another note\n");
        put_file(dir.path("note.md"), "the text on disk\n");
        ostrel_core::vault::Vault vault;
        FakeDocs docs;
        ASSERT_TRUE(
            vault.open_in(dir.path(), ostrel_core::note::canonical_or_self(dir.path()), {}, docs).value);
        vault.set_text(Path("note.md"), "the text being saved\n");
        // Deleted by another program meanwhile: the first save says so, the one tried after it makes it
        // again.
        if (!c.note_exists) {
            ::unlink(dir.path("note.md").bytes().c_str());
            ostrel_core::vault::Effects told;
            vault.flush_into(docs, told);
            ASSERT_EQ(file_bytes(dir.path("note.md")), std::nullopt);
        }
        ostrel_core::vault::Effects out;
        {
            Recorder::vault = std::filesystem::canonical(dir.root()).string();
            fs::CallsScope scope(Recorder::table(c.calls));
            vault.flush_into(docs, out);
        }
        EXPECT_EQ(file_bytes(dir.path("note.md")), "the text being saved\n");
        EXPECT_GT(Recorder::flushes, 0);
        // In the vault, the least any crash-safe replace does: the text, then its folder after the name
        // changed. (A snapshot of the note's previous text may be flushed outside it.)
        EXPECT_EQ(Recorder::vault_flushes, 2);
        EXPECT_GT(Recorder::name_changes, 0);
        EXPECT_EQ(Recorder::early, std::vector<std::string>{});
    }
}

}  // namespace flush_order_test

namespace flush_order_test {

// A save's owner record waits for the disk's own pace unless the folder's name cannot stand in for it; a
// merge's is flushed before the staged text is written.
TEST(FlushOrder, TheOwnerRecordIsFlushedOnlyWhereTheFolderNameCannotTellIt) {
    struct Case {
        const char* why;
        std::string name;
        bool merge;
        bool flushed;
    };
    const Case cases[] = {
        {"a save", "note.md", false, false},
        {"a merge", "note.md", true, true},
        {"a save of a name that is not UTF-8", "n\xFF.md", false, true},
        {"a save of a name the folder name cuts", std::string(250, 'n') + ".md", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder dir;
        Recorder::vault = dir.root().string();
        {
            fs::CallsScope scope(Recorder::table(fs::real_calls()));
            auto made = ostrel_core::stage::Stage::make(dir.path(c.name), "the text\n", c.merge);
            ASSERT_TRUE(made.has_value());
        }
        EXPECT_EQ(Recorder::unflushed.contains(dir.root().string() + "/" +
                                               ostrel_core::stage::folder_name(c.name, 0) + "/owner"),
                  !c.flushed);
        EXPECT_EQ(Recorder::vault_flushes, c.flushed ? 2 : 1);
    }
}

}  // namespace flush_order_test
