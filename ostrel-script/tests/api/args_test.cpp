// Matching a call's arguments to its function's parameters, and path texts turned into vault paths.
#include "ostrel_script/api/args.hpp"

#include <gtest/gtest.h>

namespace {

namespace api = ostrel_script::api;
using nlohmann::json;

// `get` throws when `args` is no JSON array or `kwargs` no object, so a mistyped case fails
// loudly.
ostrel_script::run::Call call_of(std::string name, json args, json kwargs = json::object()) {
    return {std::move(name), args.get<json::array_t>(), kwargs.get<json::object_t>()};
}

// Puts an error into the same kind of string as a good result, so that one column of expected
// texts covers both.
std::string outcome(const api::Error& e) {
    return e.kind + ": " + e.message;
}

TEST(CallArgs, MatchingAndPathsOfRead) {
    struct Case {
        const char* name;
        json args, kwargs;
        std::string want;  // the vault path, or the error
    };
    // In these braces a list of pairs that each start with a string becomes a JSON object, and any
    // other list an array: {"a.md", "b"} is two positional arguments, {{"path", "b.md"}} one
    // keyword. Keywords are kept sorted by byte, so 'Zed' is reported before 'paht'. The mount
    // prefix counts only with its slash and is taken off once: "/vault" names a file, "/vault/"
    // leaves nothing.
    const Case cases[] = {
        {"no argument", json::array(), json::object(), "TypeError: read() missing required argument 'path'"},
        {"two positional",
         {"a.md", "b"},
         json::object(),
         "TypeError: read() takes 1 arguments but 2 were given"},
        {"doubled",
         {"a.md"},
         {{"path", "b.md"}},
         "TypeError: read() got multiple values for argument 'path'"},
        {"unknown keywords, first in byte order",
         json::array(),
         {{"paht", "a.md"}, {"Zed", 1}},
         "TypeError: read() got an unexpected keyword argument 'Zed'"},
        {"bad keyword before bad path",
         {"../x.md"},
         {{"x", 1}},
         "TypeError: read() got an unexpected keyword argument 'x'"},
        {"null", {nullptr}, json::object(), "TypeError: read(): 'path' must be a str"},
        {"number", {3}, json::object(), "TypeError: read(): 'path' must be a str"},
        {"keyword path", json::array(), {{"path", "Notes/a.md"}}, "Notes/a.md"},
        {"mounted", {"/vault/Notes/a.md"}, json::object(), "Notes/a.md"},
        {"trailing slash", {"Notes/a.md/"}, json::object(), "Notes/a.md"},
        {"backslash", {"Notes\\a.md"}, json::object(), "Notes/a.md"},
        {"vault alone", {"/vault"}, json::object(), "vault"},
        {"mounted twice", {"/vault//vault/a.md"}, json::object(), "vault/a.md"},
        {"parent", {"../x.md"}, json::object(), "ValueError: '../x.md' is no path in the vault"},
        {"hidden", {".trash/x.md"}, json::object(), "ValueError: '.trash/x.md' is no path in the vault"},
        {"hidden inside", {"a/.git\\x"}, json::object(), "ValueError: 'a/.git\\x' is no path in the vault"},
        {"empty segment", {"a//b.md"}, json::object(), "ValueError: 'a//b.md' is no path in the vault"},
        {"empty", {""}, json::object(), "ValueError: '' is no path in the vault"},
        {"root", {"/"}, json::object(), "ValueError: '/' is no path in the vault"},
        {"mount root", {"/vault/"}, json::object(), "ValueError: '/vault/' is no path in the vault"},
        {"dot", {"a/./b"}, json::object(), "ValueError: 'a/./b' is no path in the vault"},
    };
    // The parameters come from the real table, so a change to the signature of `read` shows up in
    // the messages expected here.
    const auto params = *ostrel_script::vault_module::params_of("read");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto call = call_of("read", c.args, c.kwargs);
        auto args = api::Args::make(call, params);
        // Carries a failure of `make` over into the result of `path`, so both steps end in one
        // comparison. Matching runs first, which is why a wrong keyword wins over a bad path.
        auto got = args ? args->path("path") : std::unexpected(args.error());
        EXPECT_EQ(got ? got->bytes() : outcome(got.error()), c.want);
    }
}

TEST(CallArgs, OptionalNumbersLinesAndTexts) {
    struct Case {
        json line;
        std::string want;
    };
    // Null counts as absent and 0 is the lowest line. 3.0 is refused although it is whole, because
    // JSON keeps floats apart from integers.
    const Case cases[] = {
        {nullptr, "none"},
        {0, "0"},
        {7, "7"},
        {3.0, "TypeError: open(): 'line' must be an int, from 0"},
        {-1, "TypeError: open(): 'line' must be an int, from 0"},
        {true, "TypeError: open(): 'line' must be an int, from 0"},
        {"3", "TypeError: open(): 'line' must be an int, from 0"},
    };
    const auto params = *ostrel_script::vault_module::params_of("open");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.dump());
        auto call = call_of("open", {"a.md"}, {{"line", c.line}});
        auto args = api::Args::make(call, params);
        // Matching must succeed even for a line of the wrong type, since types are checked only
        // when the value is fetched. A failure ends the whole test here, before `args` is
        // dereferenced.
        ASSERT_TRUE(args);
        auto got = args->opt_line();
        EXPECT_EQ(!got ? outcome(got.error()) : *got ? std::to_string(**got) : "none", c.want);
    }
    // The same checks by name: a boolean is no number, integers convert, null is absent.
    const auto base = *ostrel_script::vault_module::params_of("base");
    struct Num {
        json value;
        std::string num, str;
    };
    // The six decimals come from `std::to_string` on a floating-point value, so the integer 3
    // reads "3.000000". Unlike a line, a number may be negative.
    const Num nums[] = {
        {true, "TypeError: base(): 'view' must be a number", "TypeError: base(): 'view' must be a str"},
        {3, "3.000000", "TypeError: base(): 'view' must be a str"},
        {-2.5, "-2.500000", "TypeError: base(): 'view' must be a str"},
        {nullptr, "none", "none"},
        {"v", "TypeError: base(): 'view' must be a number", "v"},
    };
    for (const auto& n : nums) {
        SCOPED_TRACE(n.value.dump());
        // The value goes in by position here, as the second parameter of `base`, where the cases
        // above passed theirs by keyword.
        auto call = call_of("base", {"a.base", n.value});
        auto args = api::Args::make(call, base);
        ASSERT_TRUE(args);
        auto num = args->opt_num("view");
        auto str = args->opt_str("view");
        EXPECT_EQ(!num ? outcome(num.error()) : *num ? std::to_string(**num) : "none", n.num);
        EXPECT_EQ(!str ? outcome(str.error()) : *str ? **str : "none", n.str);
        EXPECT_EQ(args->get("nothing"), nullptr);  // a name the function lacks is absent
    }
}

// For a folder, an empty text or nothing but slashes means the top of the vault and gives an empty
// path, where `path` refuses "" and "/". An empty segment between two names is still an error.
TEST(CallArgs, FolderTexts) {
    struct Case {
        const char* text;
        std::string want;
    };
    const Case cases[] = {
        {"", ""},
        {"/", ""},
        {"///", ""},
        {"Archive/", "Archive"},
        {"/vault/Archive", "Archive"},
        {"a//b", "ValueError: 'a//b' is no path in the vault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = api::folder_arg(c.text);
        EXPECT_EQ(got ? got->bytes() : outcome(got.error()), c.want);
    }
}

}  // namespace
