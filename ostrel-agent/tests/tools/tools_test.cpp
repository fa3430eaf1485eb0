/*
 * Pins the table of tools offered to the model, so that a change to a name, a description or a
 * parameter shows up as a failing test. One schema is spelled out, each row is checked for its
 * required parameters and the form of its schema, and the separate list of names is held to the
 * same order. At the end whole rows are compared with lines of a data file. Rows are matched by
 * position throughout, so moving a tool means changing the expectations too.
 */
#include "ostrel_agent/tools/tools.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/names.hpp"

namespace tools_test {

using ostrel_agent::tools::TOOLS;

TEST(ToolTable, TheReadSchemaWrittenOut) {
    EXPECT_EQ(TOOLS[2].name, "read");
    // The JSON library keeps object keys sorted, so the dump lists limit, offset, path whatever
    // order the schema was built in. Arrays such as "required" keep their own order.
    EXPECT_EQ(
        TOOLS[2].schema().dump(),
        R"js({"properties":{"limit":{"description":"How many lines at most (400 where not given)",)js"
        R"js("type":"integer"},"offset":{"description":"The first line to give, from 1","type":"integer"},)js"
        R"js("path":{"description":"The path in the vault, for example Projects/Plan.md","type":"string"}},)js"
        R"js("required":["path"],"type":"object"})js");
}

TEST(ToolTable, RequiredParametersInOrderAndTheSharedEmptySchema) {
    struct Case {
        std::string_view name;
        const char* required;  // the `required` member written out; empty: none
    };
    const Case cases[] = {
        {"glob", R"(["pattern"])"},
        {"search", R"(["query"])"},
        {"read", R"(["path"])"},
        {"edit", R"(["path","old","new"])"},
        {"run_python", R"(["code"])"},
        {"git_status", ""},
        {"git_diff", R"(["path"])"},
        {"git_log", ""},
        {"git_show", R"(["path"])"},
        {"git_commit", R"(["message"])"},
        {"git_resolve", R"(["path"])"},
        {"git_abort_merge", ""},
        {"git_fetch", ""},
        {"git_pull", ""},
        {"git_push", ""},
    };
    // The loop indexes cases by the position in TOOLS, so unequal lengths have to stop the test
    // first.
    ASSERT_EQ(std::size(cases), TOOLS.size());
    const std::string empty = R"({"properties":{},"type":"object"})";
    for (std::size_t i = 0; i < TOOLS.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(TOOLS[i].name, cases[i].name);
        const nlohmann::json schema = TOOLS[i].schema();
        // The schema is const, and operator[] on a const object needs the key to exist, hence the
        // contains test.
        EXPECT_EQ(schema.contains("required") ? schema["required"].dump() : "", cases[i].required);
        EXPECT_EQ(schema["type"], "object");
        for (const auto& [param, spec] : schema["properties"].items()) {
            SCOPED_TRACE(param);
            EXPECT_EQ(spec.size(), 2u);
            EXPECT_TRUE(spec["type"] == "string" || spec["type"] == "integer" || spec["type"] == "boolean");
            EXPECT_FALSE(spec["description"].get<std::string>().empty());
        }
        const bool none = schema["properties"].empty();
        // Holds in both directions: a tool without parameters has exactly this schema, and a tool
        // with parameters never does.
        EXPECT_EQ(schema.dump() == empty, none);
        EXPECT_EQ(ostrel_agent::tools::is_git(TOOLS[i]), i >= 5);
    }
}

TEST(ToolTable, TheUnknownToolAnswerNamesTheSameTools) {
    ASSERT_EQ(ostrel_agent::tools::NAMES.size(), TOOLS.size());
    for (std::size_t i = 0; i < TOOLS.size(); ++i) EXPECT_EQ(ostrel_agent::tools::NAMES[i], TOOLS[i].name);
    EXPECT_EQ(
        ostrel_agent::tools::no_such_tool("grep"),
        "There is no tool \u201cgrep\u201d. The tools are: glob, search, read, edit, run_python, git_status, "
        "git_diff, git_log, git_show, git_commit, git_resolve, git_abort_merge, git_fetch, git_pull, "
        "git_push.");
}

// Every row as the model receives it, one line each: name, description and parameters, byte for byte.
TEST(ToolTable, EveryRowAsTheModelReadsIt) {
    std::ifstream in(std::string(QUONDEL_TEST_DATA) + "/tools/tools.jsonl", std::ios::binary);
    std::string line;
    std::size_t i = 0;
    for (; std::getline(in, line); ++i) {
        // Stops before TOOLS[i] is read past its end when the file has more lines than the table
        // has rows.
        ASSERT_LT(i, TOOLS.size());
        SCOPED_TRACE(TOOLS[i].name);
        const nlohmann::json row = {{"name", TOOLS[i].name},
                                    {"description", TOOLS[i].description},
                                    {"parameters", TOOLS[i].schema()}};
        EXPECT_EQ(row.dump(), line);
    }
    // Catches the opposite case, a file that is too short or could not be opened, where the loop
    // ends early without a failure.
    EXPECT_EQ(i, TOOLS.size());
}

}  // namespace tools_test
