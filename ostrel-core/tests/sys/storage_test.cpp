/*
 * Checks which folder storage_dir picks for a name under different values of XDG_DATA_HOME and
 * HOME, and how it makes the name fit for a path.
 */
#include "ostrel_core/sys/storage.hpp"

#include <gtest/gtest.h>

#include "support/data_home.hpp"

namespace storage_test {

using ostrel_core::paths::Path;
using ostrel_core::sys::storage_dir;
using ostrel_test::EnvVar;

TEST(StorageDir, DataFolderFromTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* name;
        std::optional<Path> expected;
    };
    // In the last case each whitespace character becomes its own dash, without merging: form feed,
    // carriage return and space give three.
    const Case cases[] = {
        {"/data", "/home/u", "Quondel", Path("/data/Quondel")},
        {nullptr, "/home/u", "Quondel", Path("/home/u/.local/share/Quondel")},
        {"", "/home/u", "Quondel", Path("/home/u/.local/share/Quondel")},
        // A relative data folder would depend on the current folder.
        {"rel/data", "/home/u", "Quondel", Path("/home/u/.local/share/Quondel")},
        {"/data", "/home/u", "My\tApp\nName\f\r x", Path("/data/My-App-Name---x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + c.name);
        // Both variables must be in place before storage_dir is called.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(storage_dir(c.name), c.expected);
    }
}

}  // namespace storage_test
