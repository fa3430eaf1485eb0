// Libraries opened when first used: a library is found by its soname and hands out its functions typed as
// declared; names that are not a library's file name, and libraries or functions that are not there, are
// refused with the loader's reason, never taken for something else (an empty name would be the program).
#include "ostrel_content/loaded_library.hpp"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <string>

namespace loaded_library_test {

using ostrel_content::LoadedLibrary;

TEST(LoadedLibrary, HandsOutTheFunctionsOfTheLibrary) {
    auto libc = LoadedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc.has_value()) << libc.error();
    // A function the sanitizers do not wrap, so that the program's own address is the library's.
    EXPECT_EQ(libc->find("gnu_get_libc_version"), reinterpret_cast<void*>(&gnu_get_libc_version));
    decltype(&gnu_get_libc_version) version = nullptr;
    ASSERT_TRUE(libc->bind(version, "gnu_get_libc_version"));
    EXPECT_EQ(std::string(version()), std::string(gnu_get_libc_version()));
    // Opened twice, the library is the same one.
    auto again = LoadedLibrary::open("libc.so.6");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->find("gnu_get_libc_version"), libc->find("gnu_get_libc_version"));
}

TEST(LoadedLibrary, AFunctionItLacksIsNone) {
    auto libc = LoadedLibrary::open("libc.so.6");
    ASSERT_TRUE(libc.has_value()) << libc.error();
    EXPECT_EQ(libc->find("quondel_no_such_function"), nullptr);
    decltype(&gnu_get_libc_version) slot = &gnu_get_libc_version;
    EXPECT_FALSE(libc->bind(slot, "quondel_no_such_function"));
    EXPECT_EQ(slot, nullptr);
}

TEST(LoadedLibrary, RefusesWhatIsNotALibraryItCanOpen) {
    struct Case {
        std::string file;
        std::string reason;  // a part of the error text
    };
    const Case cases[] = {
        {"", "\"\" is not the file name of a shared library."},
        {"/lib/x86_64-linux-gnu/libc.so.6", "is not the file name of a shared library."},
        {"../libc.so.6", "is not the file name of a shared library."},
        {std::string("libc.so.6\0x", 11), "is not the file name of a shared library."},
        {"libquondel-no-such-library.so.7", "libquondel-no-such-library.so.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto library = LoadedLibrary::open(c.file);
        ASSERT_FALSE(library.has_value());
        EXPECT_NE(library.error().find(c.reason), std::string::npos) << library.error();
    }
}

}  // namespace loaded_library_test
