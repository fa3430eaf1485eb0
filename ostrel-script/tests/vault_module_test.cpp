// The `vault` module's table: 52 functions in their order, each signature read into the parameter lists
// the app matches arguments against.
#include "ostrel_script/vault_module.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vault_module_test {

using namespace ostrel_script::vault_module;

// Four fixed positions stand for the whole order: a row put in or taken out before index 35 shifts
// a checked name even when the count is still 52.
TEST(VaultModuleTable, RowsAreUniqueLowerCaseNamesInOrder) {
    const auto table = rows();
    // Ends the test on a wrong count, since the indexing below needs at least 36 rows.
    ASSERT_EQ(table.size(), 52u);
    EXPECT_EQ(table.front().name, "notes");
    EXPECT_EQ(table[12].name, "ask");
    EXPECT_EQ(table[35].name, "insert_template");
    EXPECT_EQ(table.back().name, "merge");
    std::set<std::string_view> seen;
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(seen.insert(row.name).second);
        EXPECT_FALSE(row.name.empty());
        for (char c : row.name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_');
        // The bracket is part of the prefix, so a signature whose name merely begins with the
        // row's name does not pass.
        EXPECT_TRUE(row.signature.starts_with(std::string(row.name) + "("));
        EXPECT_TRUE(row.help.ends_with("."));
    }
}

TEST(VaultModuleTable, SignaturesGiveTheParameterLists) {
    struct Case {
        std::string_view name;
        std::vector<std::string_view> params;
        // Defaults are kept as source text: an empty string default is two quote characters, as
        // for `ask`, and so differs from a required parameter.
        std::vector<std::string_view> fallbacks;  // "" for a required parameter
    };
    const Case cases[] = {
        {"notes", {}, {}},
        {"read", {"path"}, {""}},
        {"ask", {"prompt", "default"}, {"", "\"\""}},
        {"insert_template", {"path", "template", "line"}, {"", "", "None"}},
        {"export_pdf", {"paths", "out"}, {"", ""}},
        {"bookmark", {"path", "on"}, {"", "True"}},
        {"add_view", {"path", "name", "type", "options"}, {"", "", "\"table\"", "None"}},
        {"canvas_add",
         {"path", "text", "file", "url", "label", "x", "y", "width", "height", "color"},
         {"", "None", "None", "None", "None", "None", "None", "None", "None", "None"}},
        {"canvas_connect", {"path", "from_card", "to_card", "label", "color"}, {"", "", "", "None", "None"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        const auto params = params_of(c.name);
        // The result is dereferenced below, so a name that is not found ends the test here.
        ASSERT_TRUE(params);
        std::vector<std::string_view> names, fallbacks;
        for (const Param& p : *params) {
            names.push_back(p.name);
            // A default of no text at all would look like a required parameter here; the rejoining
            // below tells them apart, as it would add a bare "=".
            fallbacks.push_back(p.fallback.value_or(""));
        }
        EXPECT_EQ(names, c.params);
        EXPECT_EQ(fallbacks, c.fallbacks);
    }
    // Names match by exact case, and an unknown name gives an empty result.
    EXPECT_FALSE(params_of("Notes"));
    EXPECT_FALSE(params_of("nothing"));

    // Every signature reads: its parameters, joined again, give it back; none is named twice, and no
    // required parameter follows one with a default.
    for (std::size_t i = 0; i < rows().size(); ++i) {
        SCOPED_TRACE(std::string(rows()[i].signature));
        // For `ask` this grows from "ask(" to "ask(prompt" and then "ask(prompt, default=""", with
        // the closing bracket added in the comparison.
        std::string again = std::string(rows()[i].name) + "(";
        std::set<std::string_view> names;
        bool optional = false;
        for (const Param& p : params(i)) {
            if (again.back() != '(') again += ", ";
            again += p.name;
            if (p.fallback) again += "=" + std::string(*p.fallback);
            EXPECT_TRUE(names.insert(p.name).second);
            // Checked before `optional` is updated, so each parameter is held only against those
            // before it.
            EXPECT_FALSE(optional && !p.fallback);
            optional = optional || p.fallback.has_value();
        }
        EXPECT_EQ(again + ")", rows()[i].signature);
    }
}

}  // namespace vault_module_test
