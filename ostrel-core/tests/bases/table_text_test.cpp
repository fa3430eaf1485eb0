/*
 * Runs views over a shared set of rows and pins the exact text that comes out as a Markdown table
 * and as CSV. A base is parsed from YAML, run against the index to give results, and those results
 * go to both writers together with the base and the index. Expected strings are compared whole, so
 * a changed space, quote or line ending fails a test. CSV text is also read back through the CSV
 * parser, which shows that the quoting loses nothing.
 */
#include "ostrel_core/bases/table_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_content/csv/table.hpp"
#include "support/view_rows.hpp"

namespace table_text_test {

namespace expr = ostrel_core::bases::expr;
namespace table = ostrel_core::bases::table;
using expr::Value;
using ostrel_core::bases::Base;
using ostrel_core::bases::Group;
using ostrel_core::bases::OutRow;
using ostrel_core::bases::Results;
using ostrel_core::bases::run;
using test_view_rows::view_date;
using test_view_rows::view_rows;
using test_view_rows::view_text;
using Rows = std::vector<std::vector<std::string>>;

// There is no filter here, so each row of the fixture reaches the output, including ones with
// hardly any properties.
const char* const view_base = "views:\n  - order: [file.name, status, done, memo, kind, due, up]\n";

// Markdown cells are meant for reading: the name becomes a wiki link, booleans become Yes or No,
// and dates are spelled out. Delta's memo shows both repairs a cell needs, since a bare bar or a
// line break would split the table row: "a|b", break, "c" is written as a\|b c.
TEST(BaseTableText, Markdown) {
    const expr::Index index = view_rows();
    const Base base = Base::parse(view_base);
    EXPECT_EQ(table::markdown_table(base, run(base, 0, index, std::nullopt, ""), index),
              "| file name | status | done | memo | kind | due | up |\n"
              "| --- | --- | --- | --- | --- | --- | --- |\n"
              "| [[Alpha]] | open | Yes |  | a, b | Mar 9, 2024 07:05 | Beta |\n"
              "| [[Beta]] | done | No |  |  | May 1, 2024 | Missing |\n"
              "| [[Gamma]] |  |  |  |  |  |  |\n"
              "| [[Delta]] | open | Yes | a\\|b c | b |  |  |\n"
              "| [[Pic]] |  | Yes |  |  |  |  |\n");
}

// CSV keeps the plain forms instead: the bare name, true or false, and ISO dates. A field is
// quoted when it holds a comma or a line break, so Delta's memo spans two lines of text while
// staying one field.
TEST(BaseTableText, Csv) {
    const expr::Index index = view_rows();
    const Base base = Base::parse(view_base);
    const std::string text = table::csv(base, run(base, 0, index, std::nullopt, ""), index);
    EXPECT_EQ(text,
              "file name,status,done,memo,kind,due,up\n"
              "Alpha,open,true,,\"a, b\",2024-03-09 07:05,Beta\n"
              "Beta,done,false,,,2024-05-01,Missing\n"
              "Gamma,,,,,,\n"
              "Delta,open,true,\"a|b\nc\",b,,\n"
              "Pic,,true,,,,\n");
    // The same table after parsing: quotes are gone, the break inside Delta's memo is back, and
    // missing values are empty strings, so each record still has seven fields.
    const Rows fields = {{"file name", "status", "done", "memo", "kind", "due", "up"},
                         {"Alpha", "open", "true", "", "a, b", "2024-03-09 07:05", "Beta"},
                         {"Beta", "done", "false", "", "", "2024-05-01", "Missing"},
                         {"Gamma", "", "", "", "", "", ""},
                         {"Delta", "open", "true", "a|b\nc", "b", "", ""},
                         {"Pic", "", "true", "", "", "", ""}};
    EXPECT_EQ(ostrel_content::csv::parse(text, ',').rows, fields);
}

// One value in a column "v" beside the name column of row 1 (Beta), written both ways; the CSV read back
// gives the value's text again.
TEST(BaseTableText, FieldsAndCells) {
    struct Case {
        const char* name;
        Value value;
        std::string markdown;  // the cell
        std::string csv;       // the field
        std::string read;      // the field read back
    };
    // A bar needs escaping in Markdown but no quotes in CSV, while a comma is the reverse. In the
    // line breaks case, \r\n turns into one space but \r\r into two, hence the double space before
    // d. A lone boolean reads Yes, yet booleans inside a list stay true and false. A link is
    // written by its display text A|B, not by its target.
    const Case cases[] = {
        {"null", Value(), "", "", ""},
        {"quotes", view_text("say \"hi\""), "say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"comma", view_text("a,b"), "a,b", "\"a,b\"", "a,b"},
        {"bar", view_text("a|b"), "a\\|b", "a|b", "a|b"},
        {"carriage return", view_text("a\rb"), "a b", "\"a\rb\"", "a\rb"},
        {"line breaks", view_text("a\r\nb\nc\r\rd"), "a b c  d", "\"a\r\nb\nc\r\rd\"", "a\r\nb\nc\r\rd"},
        {"boolean", Value(true), "Yes", "true", "true"},
        {"date", Value(view_date(2024, 3, 5)), "Mar 5, 2024", "2024-03-05", "2024-03-05"},
        {"list of booleans", Value(Value::List{Value(true), Value(false)}), "true, false", "\"true, false\"",
         "true, false"},
        {"link", Value(expr::Link{"Projects/Alpha|x", "A|B"}), "A\\|B", "A|B", "A|B"},
    };
    const expr::Index index = view_rows();
    // The display name holds both a bar and a comma, so the heading has to pass through the same
    // escaping as the cells.
    const Base base = Base::parse("properties:\n  v:\n    displayName: \"V|al,ue\"\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Results r;
        r.columns = {"file.name", "v"};
        // The results are built by hand, without run, so any value can be placed in a cell. Values
        // stand in the order of the columns. The one for file.name is null, and the output still
        // says Beta, so the name is taken from row 1 of the index.
        r.groups.push_back(Group{std::nullopt, "", {OutRow{1, {Value(), c.value}}}, {}});
        EXPECT_EQ(table::markdown_table(base, r, index),
                  "| file name | V\\|al,ue |\n| --- | --- |\n| [[Beta]] | " + c.markdown + " |\n");
        const std::string text = table::csv(base, r, index);
        EXPECT_EQ(text, "file name,\"V|al,ue\"\nBeta," + c.csv + "\n");
        EXPECT_EQ(ostrel_content::csv::parse(text, ',').rows,
                  (Rows{{"file name", "V|al,ue"}, {"Beta", c.read}}));
    }
}

TEST(BaseTableText, EdgeResults) {
    const expr::Index index = view_rows();
    // A base that cannot be read: no columns at all.
    const Base broken = Base::parse("views: [\n");
    // Running an unreadable base still gives results that can be written: an empty heading and
    // separator in Markdown, and a single line break in CSV.
    const Results none = run(broken, 0, index, std::nullopt, "");
    EXPECT_EQ(table::markdown_table(broken, none, index), "|  |\n||\n");
    EXPECT_EQ(table::csv(broken, none, index), "\n");
    // No rows: the headings alone.
    const Base empty = Base::parse("filters: 'false'\nviews:\n  - order: [file.name, status]\n");
    const Results no_rows = run(empty, 0, index, std::nullopt, "");
    EXPECT_EQ(table::markdown_table(empty, no_rows, index), "| file name | status |\n| --- | --- |\n");
    EXPECT_EQ(table::csv(empty, no_rows, index), "file name,status\n");
    // A note in two groups is written once per group; titles and summaries never.
    const Base two = Base::parse(
        "filters: file.basename == 'Alpha'\nviews:\n  - order: [file.name, kind]\n    groupBy: kind\n"
        "    summaries: {kind: Filled}\n");
    // Alpha's kind is the list a, b, and grouping by a list puts the note in one group per item,
    // which gives two identical rows.
    const Results twice = run(two, 0, index, std::nullopt, "");
    EXPECT_EQ(table::markdown_table(two, twice, index),
              "| file name | kind |\n| --- | --- |\n| [[Alpha]] | a, b |\n| [[Alpha]] | a, b |\n");
    EXPECT_EQ(table::csv(two, twice, index), "file name,kind\nAlpha,\"a, b\"\nAlpha,\"a, b\"\n");
}

}  // namespace table_text_test
