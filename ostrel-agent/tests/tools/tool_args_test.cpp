// The readers of tool arguments and of vault paths given by the model, and the questions of git's reading
// tools: what is taken, what is refused, and the error texts that name the argument or the path.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/args.hpp"
#include "ostrel_agent/tools/git_question.hpp"

namespace tool_args_test {

using nlohmann::json;
using ostrel_agent::tools::git_question;
using ostrel_core::git::Query;

// The result as one text: the value, or "error: " and the error.
template <class T, class Show>
std::string shown(const std::expected<T, std::string>& r, Show show) {
    // Value and refusal share one string, so a table needs a single expected column for both. The
    // callable show runs only when r holds a value, since reading *r from a refusal is undefined.
    return r ? show(*r) : "error: " + r.error();
}

// A key that is absent, a null value and arguments that are no object at all give the same
// "missing" error, while a value of another type gets an error of its own. The empty text is a
// value and passes, so a caller that can't use it has to refuse it itself.
TEST(ToolArgs, TextArgument) {
    struct Case {
        const char* args;
        const char* want;
    };
    const Case cases[] = {
        {R"({"path": "  a b  "})", "  a b  "},  // as given, not trimmed
        {R"({"path": ""})", ""},
        {R"({})", "error: The argument \u201cpath\u201d is missing."},
        {R"({"path": null})", "error: The argument \u201cpath\u201d is missing."},
        {R"({"path": 5})", "error: The argument \u201cpath\u201d must be a text."},
        {R"({"path": ["a"]})", "error: The argument \u201cpath\u201d must be a text."},
        {R"([])", "error: The argument \u201cpath\u201d is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The lambda hands the text back unchanged, so the blanks around "  a b  " take part in
        // the comparison.
        EXPECT_EQ(shown(ostrel_agent::tools::text_arg(json::parse(c.args), "path"), [](auto s) { return s; }),
                  c.want);
    }
}

// Three outcomes are kept apart: no count given, a count, and a refusal. Digits sent as a text are
// taken too, with blanks around them, one plus sign or leading zeros, so " +7 " and "007" both
// give 7. A JSON number has to be written as an integer: 5.0 and 1e3 are refused although their
// values are whole, because the parser stores them as floating point.
TEST(ToolArgs, CountArgument) {
    const std::string refused = "error: The argument \u201climit\u201d must be a whole number, 0 or more.";
    struct Case {
        const char* args;
        std::string want;
    };
    // The largest count is 18446744073709551615, which is 2^64 - 1. One more is refused in both
    // spellings: the text no longer fits, and the JSON parser turns a bare number of that size
    // into a floating point one.
    const Case cases[] = {
        {R"({})", "none"},
        {R"({"limit": null})", "none"},
        {R"({"limit": 0})", "0"},
        {R"({"limit": 10})", "10"},
        {R"({"limit": 18446744073709551615})", "18446744073709551615"},
        {R"({"limit": "10"})", "10"},
        {R"({"limit": " +7 "})", "7"},
        {R"({"limit": "007"})", "7"},
        {R"({"limit": "18446744073709551615"})", "18446744073709551615"},
        {R"({"limit": "18446744073709551616"})", refused},  // past 64 bits
        {R"({"limit": 18446744073709551616})", refused},
        {R"({"limit": -1})", refused},
        {R"({"limit": 2.5})", refused},
        {R"({"limit": 5.0})", refused},
        {R"({"limit": 1e3})", refused},
        {R"({"limit": ""})", refused},
        {R"({"limit": "+"})", refused},
        {R"({"limit": "-"})", refused},
        {R"({"limit": "-1"})", refused},
        {R"({"limit": "1 2"})", refused},
        {R"({"limit": "0x10"})", refused},
        {R"({"limit": "1e3"})", refused},
        {R"({"limit": true})", refused},
        {R"({"limit": [1]})", refused},
        {R"({"limit": {}})", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The value inside the result is itself optional. Showing an empty one as "none" keeps a
        // limit that was not given apart from a limit of 0, which is a valid count.
        EXPECT_EQ(shown(ostrel_agent::tools::opt_count(json::parse(c.args), "limit"),
                        [](auto n) { return n ? std::to_string(*n) : std::string("none"); }),
                  c.want);
    }
}

// Both readers trim the text, turn backslashes into slashes and drop empty and "." segments, so
// "Projects//./Plan.md/" becomes "Projects/Plan.md". Both refuse "..", names that start with a dot
// and paths with nothing left. They part on absolute-looking paths: rel_arg drops the leading
// slash, git_rel_arg refuses it.
TEST(ToolArgs, VaultPaths) {
    const auto no_path = [](std::string_view text) {
        return "error: \u201c" + std::string(text) +
               "\u201d is no path of the vault: paths are relative to the vault, and folders that start with "
               "a dot are not read.";
    };
    // The refusal of git_rel_arg alone, for a leading slash or backslash, a colon as the second
    // character, and control characters. It quotes the text as it came, blanks included, as the
    // row " / " shows.
    const auto no_git_path = [](std::string_view text) {
        return "error: \u201c" + std::string(text) +
               "\u201d is no path of the vault: give the path relative to the vault, as `glob` lists it.";
    };
    struct Case {
        std::string text;
        std::string rel;  // of rel_arg
        std::string git;  // of git_rel_arg
    };
    const Case cases[] = {
        {"Projects/Plan.md", "Projects/Plan.md", "Projects/Plan.md"},
        {"  Projects/Plan.md\n", "Projects/Plan.md", "Projects/Plan.md"},
        {"Projects\\Plan.md", "Projects/Plan.md", "Projects/Plan.md"},
        {"Projects//./Plan.md/", "Projects/Plan.md", "Projects/Plan.md"},
        {"./a.md/", "a.md", "a.md"},
        {"/Projects/Plan.md", "Projects/Plan.md", no_git_path("/Projects/Plan.md")},
        {"\\Projects\\Plan.md", "Projects/Plan.md", no_git_path("\\Projects\\Plan.md")},
        {"C:/Plan.md", "C:/Plan.md", no_git_path("C:/Plan.md")},
        {"\u00e9:x.md", "\u00e9:x.md", no_git_path("\u00e9:x.md")},  // the second character, not byte
        {"Plan\t2.md", "Plan\t2.md", no_git_path("Plan\t2.md")},
        {"Plan\u00852.md", "Plan\u00852.md", no_git_path("Plan\u00852.md")},
        {"Plan\x7f.md", "Plan\x7f.md", no_git_path("Plan\x7f.md")},
        {"../Plan.md", no_path("../Plan.md"), no_path("../Plan.md")},
        {"a/../Plan.md", no_path("a/../Plan.md"), no_path("a/../Plan.md")},
        {"a/..", no_path("a/.."), no_path("a/..")},
        {".trash/app.json", no_path(".trash/app.json"), no_path(".trash/app.json")},
        {"notes/.git/config", no_path("notes/.git/config"), no_path("notes/.git/config")},
        {"notes/.draft.md", no_path("notes/.draft.md"), no_path("notes/.draft.md")},
        {" ./ ", no_path(" ./ "), no_path("./")},  // git's path goes on trimmed
        {"", no_path(""), no_path("")},
        {" / ", no_path(" / "), no_git_path(" / ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto text = [](const ostrel_core::paths::Path& p) { return p.bytes(); };
        EXPECT_EQ(shown(ostrel_agent::tools::rel_arg(c.text), text), c.rel);
        EXPECT_EQ(shown(ostrel_agent::tools::git_rel_arg(c.text), text), c.git);
    }
}

// Log holds skip, limit and path in that order. Without arguments it is 0, 20 and no path. The
// limit is held between 1 and 200 and the skip to 100000 at most, so a limit of 1000 becomes 200
// and a limit of 0 becomes 1, with no error. A blank path or revision counts as not given.
TEST(ToolArgs, GitQuestions) {
    struct Case {
        const char* name;
        const char* args;
        // An empty want marks a row that must be refused; only then is the error column compared.
        std::optional<Query> want;
        const char* error = "";
    };
    const Case cases[] = {
        {"git_status", R"({"path": 5})", Query{Query::Status{"pushed"}}},
        {"git_log", R"({})", Query{Query::Log{0, 20, std::nullopt}}},
        {"git_log", R"({"limit": 1000, "skip": 1000000})", Query{Query::Log{100000, 200, std::nullopt}}},
        {"git_log", R"({"limit": 0, "skip": "5"})", Query{Query::Log{5, 1, std::nullopt}}},
        {"git_log", R"({"path": "   "})", Query{Query::Log{0, 20, std::nullopt}}},
        {"git_log", R"({"path": " notes\\a.md "})", Query{Query::Log{0, 20, "notes/a.md"}}},
        {"git_log", R"({"path": "/etc/passwd"})", std::nullopt,
         "\u201c/etc/passwd\u201d is no path of the vault: give the path relative to the vault, as `glob` "
         "lists "
         "it."},
        {"git_log", R"({"path": "c:x"})", std::nullopt,
         "\u201cc:x\u201d is no path of the vault: give the path relative to the vault, as `glob` lists it."},
        {"git_log", R"({"limit": -1})", std::nullopt,
         "The argument \u201climit\u201d must be a whole number, 0 or more."},
        {"git_diff", R"({"path": "a.md", "revision": "  HEAD~1 "})", Query{Query::Diff{"HEAD~1", "a.md"}}},
        {"git_diff", R"({"path": "a.md", "revision": "  "})", Query{Query::Diff{std::nullopt, "a.md"}}},
        {"git_diff", R"({"path": "a.md", "revision": 3})", std::nullopt,
         "The argument \u201crevision\u201d must be a text."},
        {"git_show", R"({"path": "a.md"})", Query{Query::Show{std::nullopt, "a.md"}}},
        {"git_show", R"({})", std::nullopt, "The argument \u201cpath\u201d is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args);
        // The third argument comes back inside the Status query. The other arguments of git_status
        // are not looked at, so its path of 5 is no error.
        const auto got = git_question(c.name, json::parse(c.args), "pushed");
        if (c.want) {
            // The streamed error() is evaluated only when the assertion fails, which is the only
            // time the result holds an error. Stopping here also keeps *got below from being read
            // without a value.
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.error);
        }
    }
    // git_push has a row in the tool table but asks nothing of git's reading side, so it gets the
    // answer for an unknown tool. Only the start is compared here.
    EXPECT_TRUE(
        git_question("git_push", json::object(), std::nullopt)
            .error()
            .starts_with("There is no tool \u201cgit_push\u201d. The tools are: glob, search, read,"));
}

}  // namespace tool_args_test
