/*
 * Parses flowchart text into a chart of nodes and edges. Nodes are numbered in the order of their
 * first mention, and edges refer to them by that index, so the tests check indexes as well as
 * labels. The tests cover the header line, node shapes, arrows, edge labels, skipped statements
 * and input that gives no chart. Two of them also call parse_node directly, to see what a single
 * mention does to a chart.
 */
#include "ostrel_core/mermaid/chart.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_core::mermaid {
namespace chart_test {

Node node(std::string id, std::string label, Shape shape) {
    return Node{std::move(id), std::move(label), shape};
}

TEST(MermaidParse, FlowchartWithShapesLabelsAndDirection) {
    const auto chart = parse("flowchart LR\n  A[Start] --> B{Ok?}\n  B -->|yes| C((Done))\n");
    ASSERT_TRUE(chart);
    EXPECT_FALSE(chart->vertical);
    EXPECT_FALSE(chart->reversed);
    ASSERT_EQ(chart->nodes.size(), 3u);
    EXPECT_EQ(chart->nodes[0], node("A", "Start", Shape::Rectangle));
    EXPECT_EQ(chart->nodes[1], node("B", "Ok?", Shape::Rhombus));
    EXPECT_EQ(chart->nodes[2], node("C", "Done", Shape::Circle));
    ASSERT_EQ(chart->edges.size(), 2u);
    // The fields are the label, the left and right node index, then dotted, thick and head. B is
    // mentioned twice but stays node 1, which links the two edges.
    EXPECT_EQ(chart->edges[0], (Edge{"", 0, 1, false, false, true}));
    EXPECT_EQ(chart->edges[1], (Edge{"yes", 1, 2, false, false, true}));
}

TEST(MermaidParse, Directions) {
    struct Case {
        const char* text;
        bool vertical;
        bool reversed;
    } cases[] = {
        {"graph\nA --> B", true, false},
        {"graph TD\nA", true, false},
        {"graph lr\nA", false, false},
        {"flowchart RL\nA", false, true},
        {"graph BT\nA", true, true},
        {"graph XY\nA", true, false},
        {"%% note\n\n  graph LR\nA", false, false},
        {"graph LR;\nA --> B", false, false},
        {"flowchart BT;\nA", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto chart = parse(c.text);
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->vertical, c.vertical);
        EXPECT_EQ(chart->reversed, c.reversed);
    }
}

TEST(MermaidParse, NodesWithoutShapeAreRectanglesLabelledById) {
    const auto chart = parse("graph\nA --> B");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->nodes.size(), 2u);
    EXPECT_EQ(chart->nodes[0], node("A", "A", Shape::Rectangle));
    EXPECT_EQ(chart->nodes[1], node("B", "B", Shape::Rectangle));
}

TEST(MermaidParse, ArrowFlags) {
    struct Case {
        const char* statement;
        bool dotted;
        bool thick;
        bool head;
    } cases[] = {
        {"A -.-> B", true, false, true}, {"A === B", false, true, false},  {"A --o B", false, false, true},
        {"A --x B", false, false, true}, {"A --- B", false, false, false}, {"A -.- B", true, false, false},
        {"A ==> B", false, true, true},  {"A -> B", false, false, true},   {"A-->B", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const auto chart = parse(std::string("graph\n") + c.statement);
        ASSERT_TRUE(chart);
        ASSERT_EQ(chart->nodes.size(), 2u);
        EXPECT_EQ(chart->nodes[0].id, "A");
        EXPECT_EQ(chart->nodes[1].id, "B");
        ASSERT_EQ(chart->edges.size(), 1u);
        EXPECT_EQ(chart->edges[0], (Edge{"", 0, 1, c.dotted, c.thick, c.head}));
    }
}

TEST(MermaidParse, Shapes) {
    struct Case {
        const char* text;
        std::string label;
        Shape shape;
    } cases[] = {
        {"A[One]", "One", Shape::Rectangle},
        {"A(One)", "One", Shape::Rounded},
        {"A([One])", "One", Shape::Rounded},
        {"A{One}", "One", Shape::Rhombus},
        {"A((One))", "One", Shape::Circle},
        {"A>One]", "One", Shape::Asymmetric},
        {"A[\"Quoted label\"]", "Quoted label", Shape::Rectangle},
        {"A[ \"\"x\"\" ]", "x", Shape::Rectangle},
        {"A[unclosed", "A", Shape::Rectangle},
        {"A(", "A", Shape::Rectangle},
        {"A ;;", "A", Shape::Rectangle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own chart, so the node must land at index 0.
        Chart chart;
        const auto at = parse_node(c.text, chart);
        ASSERT_EQ(at, 0u);
        EXPECT_EQ(chart.nodes[0], node("A", c.label, c.shape));
    }
    Chart chart;
    // Without an id in front there is no node, and the chart must stay untouched, which the last
    // line checks.
    EXPECT_FALSE(parse_node("   ", chart));
    EXPECT_FALSE(parse_node("[no id]", chart));
    EXPECT_FALSE(parse_node(";", chart));
    EXPECT_TRUE(chart.nodes.empty());
}

TEST(MermaidParse, LaterMentionsKeepOrChangeANode) {
    // A later mention with a shape replaces label and shape but keeps the index, so A is still
    // node 0 and the edge to B stays right.
    const auto chart = parse("graph\nA[One]\nA --> B\nA(Two)");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->nodes.size(), 2u);
    EXPECT_EQ(chart->nodes[0], node("A", "Two", Shape::Rounded));

    // Above, "A(Two)" would cover up a bare "A" that had reset the node, so this checks the bare
    // mention alone: it returns the old index and keeps "One".
    Chart kept;
    parse_node("A[One]", kept);
    EXPECT_EQ(parse_node("A", kept), 0u);
    EXPECT_EQ(kept.nodes[0], node("A", "One", Shape::Rectangle));
}

TEST(MermaidParse, StatementsChainsAndSkippedLines) {
    const auto chart = parse(
        "graph TD\n"
        "A --> B; C --> D\n"
        "subgraph one\n"
        "X --> Y --> Z\n"
        "end\n"
        "style A fill:#f9f\n"
        "classDef red fill:red\n"
        "class A red\n"
        "click A call\n"
        "linkStyle 0 stroke:red\n"
        "%% comment --> here\n");
    ASSERT_TRUE(chart);
    // A to D take 0 to 3 and X, Y, Z take 4 to 6. The lines inside the subgraph count like others,
    // while the subgraph, style, class and click lines add no nodes.
    ASSERT_EQ(chart->nodes.size(), 7u);
    ASSERT_EQ(chart->edges.size(), 4u);
    EXPECT_EQ(chart->edges[0].from, 0u);
    EXPECT_EQ(chart->edges[0].to, 1u);
    EXPECT_EQ(chart->edges[1].from, 2u);
    EXPECT_EQ(chart->edges[1].to, 3u);
    EXPECT_EQ(chart->nodes[4].id, "X");
    // The chain "X --> Y --> Z" gives two edges, with Y as the right end of the first and the left
    // end of the second.
    EXPECT_EQ(chart->edges[2].from, 4u);
    EXPECT_EQ(chart->edges[2].to, 5u);
    EXPECT_EQ(chart->edges[3].from, 5u);
    EXPECT_EQ(chart->edges[3].to, 6u);
}

TEST(MermaidParse, ChainGoesOnAfterAMissingLeftNode) {
    // The first arrow has nothing on its left and makes no edge, but A is still kept as the left
    // node for the next arrow.
    const auto chart = parse("graph\n--> A --> B");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->nodes.size(), 2u);
    ASSERT_EQ(chart->edges.size(), 1u);
    EXPECT_EQ(chart->edges[0].from, 0u);
    EXPECT_EQ(chart->edges[0].to, 1u);
}

TEST(MermaidParse, LabelForms) {
    auto chart = parse("graph\nA -- text --> B");
    ASSERT_TRUE(chart);
    // Text between dashes is not read as a label; it ends up in the id of the left node. Only the
    // form with two bars sets a label, and its outer blanks are trimmed.
    EXPECT_EQ(chart->nodes[0].id, "A -- text");
    ASSERT_EQ(chart->edges.size(), 1u);
    EXPECT_EQ(chart->edges[0].label, "");

    chart = parse("graph\nA --> | spaced label | B");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->edges.size(), 1u);
    EXPECT_EQ(chart->edges[0].label, "spaced label");
    EXPECT_EQ(chart->nodes[1].id, "B");

    // A lone bar is no label; it becomes part of the right node's id.
    chart = parse("graph\nA --> |B");
    ASSERT_TRUE(chart);
    ASSERT_EQ(chart->edges.size(), 1u);
    EXPECT_EQ(chart->nodes[1].id, "|B");
}

TEST(MermaidParse, NoChart) {
    // The first word must match exactly, so "Graph" and "graphs" fail, although the direction may
    // be in either case. A valid header is not enough: if no statement yields a node, there is no
    // chart.
    for (const char* text : {"", "sequenceDiagram\nA->>B: hi", "Graph TD\nA", "graphs\nA",
                             "graph TD\nsubgraph x\nend\n%% only\nstyle A x", "graph\n;;;\n[x]"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse(text));
    }
}

TEST(MermaidParse, LongChainsStayLinear) {
    std::string text = "graph\n";
    // One line holds 100000 arrows over the ids N0 to N4999, so most mentions look up a node that
    // exists already. With "End" that makes 5001 nodes, and each arrow makes one edge.
    for (int i = 0; i < 100000; ++i) text += "N" + std::to_string(i % 5000) + " --> ";
    text += "End";
    const auto chart = parse(text);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->nodes.size(), 5001u);
    EXPECT_EQ(chart->edges.size(), 100000u);
}

}  // namespace chart_test
}  // namespace ostrel_core::mermaid
