/*
 * Checks the question whether a text can be read as the kind of file its path names. Canvas and
 * base files are put to their own readers, while a script passes whatever it holds. The second
 * test swaps those readers for simple doubles to show that the answer really comes from them.
 */
#include "ostrel_core/canvas/file_reads.hpp"

#include <gtest/gtest.h>

#include <string>

namespace file_reads_test {

using ostrel_core::canvas::file_reads;
using ostrel_core::paths::Path;

TEST(FileReads, ByTheKindOfThePath) {
    struct Case {
        const char* path;
        std::string text;
        bool reads;
    };
    // Blank canvas and base files are accepted, since they read as empty ones. A canvas must
    // otherwise be one JSON object with nothing after it, and a base must be a single YAML
    // mapping, so a list or a second document fails. A file named just .base is still treated as a
    // base.
    const Case cases[] = {
        {"s/run.PY", "this is ( not python", true},
        {"b.canvas", "", true},
        {"b.canvas", " \n\t", true},
        {"b.canvas", "[]", false},
        {"b.CANVAS", "{\"nodes\":[],\"edges\":[]}", true},
        {"b.canvas", "{\"nodes\":{}}", false},
        {"b.canvas", "{\"nodes\":[1]}", false},
        {"b.canvas", "{\"nodes\":[] } trailing", false},
        {"b.canvas", std::string(200, '[') + std::string(200, ']'), false},
        {"t.base", "", true},
        {"t.base", "views:\n  - type: table\n", true},
        {"t.base", "- a\n- b\n", false},
        {"t.base", "a: 1\n---\nb: 2\n", false},
        {"t.base", "key: [unclosed\n", false},
        {".base", "plain text", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.text.substr(0, 30));
        EXPECT_EQ(file_reads(Path(c.path), c.text), c.reads);
    }
}

TEST(FileReads, AsksTheReadersInPlace) {
    // The first double answers for canvas files and the second for bases. Both refuse texts the
    // usual readers accept, {} and the empty text, so a call that bypassed them would show.
    ostrel_core::canvas::UseReaders doubles(
        {[](std::string_view t) { return t == "board"; }, [](std::string_view t) { return t == "base"; }});
    EXPECT_TRUE(file_reads(Path("a.canvas"), "board"));
    EXPECT_FALSE(file_reads(Path("a.canvas"), "{}"));
    EXPECT_TRUE(file_reads(Path("a.base"), "base"));
    EXPECT_FALSE(file_reads(Path("a.base"), ""));
}

}  // namespace file_reads_test
