// The graph of random well-formed images: each event's graph holds exactly
// the blocks that a walk of the image's bytes reaches from the event's
// start, and exactly its GOTO and fall-through edges; zeltlist --dot, which
// draws from the image, prints the graph that the page draws from the
// listing's text; Graphviz, where it is installed, reads every graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "command_line.hpp"
#include "flow_graph.hpp"
#include "image_model.hpp"
#include "language_fixture.hpp"
#include "scratch_files.hpp"
#include "script_defs.hpp"
#include "source_model.hpp"
#include "zeltlist.hpp"

namespace zelt {
namespace {

using Edge = std::tuple<std::string, std::string, bool>;  // from, to, a GOTO

struct Graph {
    std::multiset<std::string> entries;  // the blocks the entries point at
    std::multiset<std::string> blocks;
    std::multiset<Edge> edges;
};

// The name in quotes at `at`, and the place behind it.
std::string QuotedName(const std::string& line, std::size_t& at)
{
    const std::size_t end = line.find('"', at + 1);
    std::string name = line.substr(at + 1, end - at - 1);
    at = end + 1;
    return name;
}

// The entries, blocks and edges of a graph as EventFlowDot writes them,
// one statement to a line.
Graph ReadDot(const std::string& dot)
{
    Graph graph;
    std::istringstream lines(dot);
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find(" -> \"");
        if (line.starts_with("  entry") && at != std::string::npos) {
            at += 4;
            graph.entries.insert(QuotedName(line, at));
            EXPECT_EQ(line.substr(at), " [style=bold];");
        } else if (line.starts_with("  \"")) {
            at = 2;
            const std::string from = QuotedName(line, at);
            if (line.compare(at, 4, " -> ") != 0) {
                EXPECT_TRUE(line.compare(at, 8, " [label=") == 0) << line;
                graph.blocks.insert(from);
                continue;
            }
            at += 4;
            const std::string to = QuotedName(line, at);
            const std::string kind = line.substr(at);
            EXPECT_TRUE(kind == " [label=\"GOTO\"];" || kind == " [style=dashed];") << line;
            graph.edges.insert({from, to, kind != " [style=dashed];"});
        }
    }
    return graph;
}

// The entries, blocks and edges of a graph as its list of arrows and of
// drawn blocks give them, which the page shows without reading the DOT.
Graph GraphOfArrows(const SourceModel& model, const FlowGraph& drawn)
{
    Graph graph;
    for (std::uint32_t block : drawn.drawn) graph.blocks.insert(model.labels[model.lines[block].label].name);
    for (const DrawnArrow& arrow : drawn.arrows) {
        if (arrow.kind == ArrowKind::Entry) graph.entries.insert(arrow.to);
        else graph.edges.insert({arrow.from, arrow.to, arrow.kind == ArrowKind::Jump});
    }
    return graph;
}

// The label of every offset that the listing labels.
std::vector<std::string> LabelsOf(const std::vector<std::uint8_t>& image)
{
    std::vector<std::string> labelAt(OffsetSpace);
    for (const OffsetEntry& entry : ListingLabels(image))
        labelAt[entry.Offset] = MakeLabel(LabelPrefix(entry.Kind), entry.Offset);
    return labelAt;
}

// The walk of the image's bytes, block by block, with the edges between
// the blocks.
struct ImageWalk {
    const std::vector<std::uint8_t>& image;
    const std::vector<std::string>& labelAt;
    Graph graph;
};

void WalkFrom(ImageWalk& walk, std::size_t block)
{
    walk.graph.entries.insert(walk.labelAt[block]);
    while (walk.graph.blocks.count(walk.labelAt[block]) == 0) {
        walk.graph.blocks.insert(walk.labelAt[block]);
        std::size_t offset = block;
        for (;;) {
            const Opcode op = walk.image[offset];
            if (op == GotoOpcode) {
                const std::size_t target = ReadWord(walk.image, offset + 1);
                walk.graph.edges.insert({walk.labelAt[block], walk.labelAt[target], true});
                block = target;
                break;
            }
            offset += InstructionLength(op);
            if (!walk.labelAt[offset].empty()) {
                walk.graph.edges.insert({walk.labelAt[block], walk.labelAt[offset], false});
                block = offset;
                break;
            }
        }
    }
}

std::size_t EventStart(const std::vector<std::uint8_t>& image, int unit, int slot)
{
    return ReadWord(image, ReadWord(image, UnitTableOffset + 2 * static_cast<std::size_t>(unit)) +
                               2 * static_cast<std::size_t>(slot));
}

void ExpectSameGraph(const Graph& drawn, const Graph& walked)
{
    EXPECT_EQ(drawn.entries, walked.entries);
    EXPECT_EQ(drawn.blocks, walked.blocks);
    EXPECT_EQ(drawn.edges, walked.edges);
}

// What zeltlist --dot prints of the image, with the words after it.
std::string DotOfImage(const std::string& file, std::vector<std::string> words)
{
    words.insert(words.begin(), {"--dot", file});
    TextOutput out;
    EXPECT_EQ(RunZeltlist(words, out), 0) << out.text;
    return out.text;
}

bool DotInstalled() { return std::system("dot -V > /dev/null 2>&1") == 0; }

void ExpectDotReads(const OutputFolder& folder, const std::string& dot)
{
    const std::string name = folder.Name("graph.dot");
    WriteFile(name, dot);
    EXPECT_EQ(std::system(("dot -Tsvg -o /dev/null '" + name + "'").c_str()), 0) << dot;
}

TEST(EventGraphProperty, GraphsHoldWhatTheWalkOfTheImageReaches)
{
    const bool withDot = DotInstalled();
    const OutputFolder folder;
    std::mt19937 random(20270101);
    for (int round = 0; round < 12; ++round) {
        const std::vector<std::uint8_t> image = GenerateWellFormedImage(random);
        TextOutput listing;
        ASSERT_EQ(ListImage(image, listing), 0);
        const SourceModel model = AnalyzeSource(listing.text);
        const std::string file = folder.Name("image.img");
        WriteFile(file, std::string(image.begin(), image.end()));

        const std::vector<std::string> labels = LabelsOf(image);
        ImageWalk every{image, labels, {}};
        std::set<std::size_t> programs;  // units with the same program draw the same blocks
        for (int unit = 0; unit < UnitCount; ++unit) {
            if (!programs.insert(ReadWord(image, UnitTableOffset + 2 * static_cast<std::size_t>(unit))).second) continue;
            ImageWalk ofUnit{image, labels, {}};
            for (int slot = 0; slot < EventCounts[static_cast<std::size_t>(unit)]; ++slot) {
                const std::size_t start = EventStart(image, unit, slot);
                ImageWalk ofEvent{image, labels, {}};
                WalkFrom(ofEvent, start);
                WalkFrom(ofUnit, start);
                WalkFrom(every, start);
                const std::string dot = EventFlowDot(model, {unit, slot, {}});
                SCOPED_TRACE("unit " + std::to_string(unit) + " E" + std::to_string(slot) + ":\n" + dot);
                ExpectSameGraph(ReadDot(dot), ofEvent.graph);
                ExpectSameGraph(GraphOfArrows(model, EventFlowGraph(model, {unit, slot, {}}, SIZE_MAX)), ofEvent.graph);
                if (withDot && slot == 0 && programs.size() == 1) ExpectDotReads(folder, dot);
            }
            // Events that start at one block share one entry.
            std::set<std::string> entries(ofUnit.graph.entries.begin(), ofUnit.graph.entries.end());
            ofUnit.graph.entries = {entries.begin(), entries.end()};
            ExpectSameGraph(ReadDot(EventFlowDot(model, {unit, std::nullopt, {}})), ofUnit.graph);
            if (programs.size() == 1) {
                EXPECT_EQ(DotOfImage(file, {std::to_string(unit)}), EventFlowDot(model, {unit, std::nullopt, {}}));
                EXPECT_EQ(DotOfImage(file, {std::to_string(unit), "E1"}), EventFlowDot(model, {unit, 1, {}}));
            }
        }
        for (std::size_t global : GlobalEventOffsets) WalkFrom(every, image.size() - GlobalAreaSize + global);
        std::set<std::string> entries(every.graph.entries.begin(), every.graph.entries.end());
        every.graph.entries = {entries.begin(), entries.end()};
        const std::string dot = EventFlowDot(model, {});
        ExpectSameGraph(ReadDot(dot), every.graph);
        ExpectSameGraph(GraphOfArrows(model, EventFlowGraph(model, {}, SIZE_MAX)), every.graph);
        EXPECT_EQ(DotOfImage(file, {}), dot);
        if (withDot) ExpectDotReads(folder, dot);
    }
}

// The seven events of the first program each run a block of their own into
// the idle block, which every other event and the global events run too:
// more starts than a mark names. Instruction lines show as the source
// writes them.
TEST(EventGraph, MarkNamesTheFirstStartsAndSaysThereAreMore)
{
    std::string source = SmallSource("Event_Idle:\n\tWAIT\t5\n\tGOTO\tEvent_Idle\n"
                                     "Event_A0:\n\tSOUND\n\tGOTO\tEvent_Idle\n");
    for (int slot = 1; slot < 7; ++slot) {
        const std::string name = "Event_A" + std::to_string(slot);
        source.replace(source.find("E" + std::to_string(slot) + "\tEvent_Idle"), 13, "E" + std::to_string(slot) + "\t" + name);
        source.insert(source.find("Global_A:"), name + ":\n\tSOUND\n\tGOTO\tEvent_Idle\n");
    }
    source.replace(source.find("E0\tEvent_Idle"), 13, "E0\tEvent_A0");
    const SourceModel model = AnalyzeSource(source);
    ASSERT_TRUE(model.assembles);
    const std::string dot = EventFlowDot(model, {0, 0, {}});
    EXPECT_NE(dot.find("  \"Event_Idle\" [label=\"Event_Idle:\\l  WAIT\t5\\l  GOTO\tEvent_Idle\\l"
                       "also run by U105-U138 E0, U0-U138 E1, U0-U138 E2, U0-U109 E3,\\l"
                       "  U0-U109 E4, U0-U109 E5, U0-U104 E6, and more\\l\", style=filled"),
              std::string::npos)
        << dot;
}


// The graph that a line is about, in a source where every unit's event
// runs the idle block, a loose block runs into it too, and the global
// events run their own blocks first.
TEST(EventGraph, GraphAtALineIsOfItsUnitEventOrBlock)
{
    const std::string source = SmallSource("Event_Idle:\n\tWAIT\t5\n\tGOTO\tEvent_Idle\n"
                                           "Event_Loose:\n\tSOUND\n\tGOTO\tEvent_Idle\n");
    const SourceModel model = AnalyzeSource(source);
    ASSERT_TRUE(model.assembles);
    const std::uint32_t idle = LineHolding(source, "Event_Idle:");
    const std::uint32_t loose = LineHolding(source, "Event_Loose:");
    const std::uint32_t global = LineHolding(source, "Global_A:");
    const GraphChoice u0e0{0, 0, {}};
    struct Case {
        std::string what;
        std::uint32_t line;
        std::optional<GraphChoice> shown;
        std::optional<GraphChoice> choice;
        std::uint32_t block;
    };
    const std::vector<Case> cases = {
        {"a unit line: the unit's events", LineHolding(source, "\tU3\t"), {}, GraphChoice{3, {}, {}}, NoIndex},
        {"an event line: as the first unit of its program runs it", LineHolding(source, "Prog_Six:") + 3, u0e0,
         GraphChoice{105, 2, {}}, NoIndex},
        {"a block: the first event that reaches it", idle + 1, {}, u0e0, idle},
        {"a block that the event shown reaches keeps it", idle + 2, GraphChoice{110, 1, {}}, GraphChoice{110, 1, {}}, idle},
        {"a block that the event shown does not reach", global + 1, u0e0, GraphChoice{{}, {}, global + 1}, global},
        {"a block that no event runs: its own code", loose, {}, GraphChoice{{}, {}, loose + 1}, loose},
        {"a choice that the source cannot have is not kept", idle, GraphChoice{200, 0, {}}, u0e0, idle},
        {"a section label: none", LineHolding(source, "EVENTS:"), u0e0, {}, NoIndex},
        {"past the end: none", static_cast<std::uint32_t>(model.lines.size()), u0e0, {}, NoIndex},
    };
    for (const Case& at : cases) {
        const LineGraph graph = GraphAtLine(model, at.line, at.shown);
        EXPECT_EQ(graph.choice, at.choice) << at.what;
        EXPECT_EQ(graph.block, at.block) << at.what;
    }

    const FlowGraph ofLoose = EventFlowGraph(model, {{}, {}, loose + 1}, 10);
    EXPECT_EQ(ofLoose.title, "Event_Loose: run by no event");
    EXPECT_EQ(ofLoose.blocks, (std::vector<std::uint32_t>{idle, loose}));
    EXPECT_NE(ofLoose.dot.find("  \"Event_Loose\" -> \"Event_Idle\" [label=\"GOTO\"];"), std::string::npos) << ofLoose.dot;
    EXPECT_EQ(EventFlowGraph(model, {{}, {}, global + 1}, 10).title, "Global_A: run by global 1");
    const FlowGraph ofU0 = EventFlowGraph(model, u0e0, 10);
    EXPECT_EQ(ofU0.title, "U0 Footman, E0 AfterDie: run by U0-U138 E0, U0-U138 E1, U0-U138 E2, U0-U109 E3, "
                          "U0-U109 E4, U0-U109 E5, U0-U104 E6");
    // Beyond the largest graph to lay out, the blocks without the DOT.
    const FlowGraph tooLarge = EventFlowGraph(model, {{}, {}, loose + 1}, 1);
    EXPECT_EQ(tooLarge.blocks.size(), 2u);
    EXPECT_EQ(tooLarge.dot, "");
    // Or the part near a block, with markers where its edges leave it.
    const FlowGraph nearLoose = EventFlowGraph(model, {{}, {}, loose + 1}, 1, {loose, 1});
    EXPECT_EQ(nearLoose.drawn, (std::vector<std::uint32_t>{loose}));
    EXPECT_EQ(nearLoose.title, "Event_Loose: run by no event; blocks near Event_Loose: 1 of 2");
    EXPECT_NE(nearLoose.dot.find("  \"on Event_Loose\" [shape=plaintext, label=\"1 more block: Event_Idle\"];\n"
                                 "  \"Event_Loose\" -> \"on Event_Loose\" [style=dotted];\n"),
              std::string::npos)
        << nearLoose.dot;
    const FlowGraph nearIdle = EventFlowGraph(model, {{}, {}, loose + 1}, 1, {idle, 1});
    EXPECT_NE(nearIdle.dot.find("  \"into Event_Idle\" [shape=plaintext, label=\"1 more block\"];\n"
                                "  \"into Event_Idle\" -> \"Event_Idle\" [style=dotted];\n"),
              std::string::npos)
        << nearIdle.dot;
    EXPECT_EQ(nearIdle.dot.find("Event_Loose\" ->"), std::string::npos) << nearIdle.dot;
}

// A graph of as many blocks as the largest to draw whole is drawn whole
// (the page draws 1,000); of a larger one the part near the block asked
// for, which is its centre wherever the part's blocks put it, first or
// last. Every event runs Event_Idle, which jumps to Event_B, which runs on
// into Event_C, which jumps back.
TEST(EventGraph, PartOfALargeGraphIsNearTheBlockAskedFor)
{
    const std::string source = SmallSource("Event_Idle:\n\tWAIT\t5\n\tGOTO\tEvent_B\n"
                                           "Event_B:\n\tSOUND\nEvent_C:\n\tGOTO\tEvent_Idle\n");
    const SourceModel model = AnalyzeSource(source);
    ASSERT_TRUE(model.assembles);
    const std::uint32_t idle = LineHolding(source, "Event_Idle:");
    const std::uint32_t b = LineHolding(source, "Event_B:");
    const std::uint32_t c = LineHolding(source, "Event_C:");
    const std::string title = EventFlowGraph(model, {0, 0, {}}, 10).title;
    struct Case {
        std::string what;
        std::size_t largest;
        NearPart near;
        std::vector<std::uint32_t> drawn;
        std::uint32_t centre;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"exactly the largest: whole", 3, {c, 2}, {idle, b, c}, NoIndex, title},
        {"the centre last in the part", 2, {c, 2}, {b, c}, c, title + "; blocks near Event_C: 2 of 3"},
        {"the centre first in the part", 2, {idle, 2}, {idle, b}, idle, title + "; blocks near Event_Idle: 2 of 3"},
        {"a block of no part: near the start", 2, {NoIndex, 2}, {idle, b}, idle,
         title + "; blocks near Event_Idle: 2 of 3"},
    };
    for (const Case& at : cases) {
        const FlowGraph graph = EventFlowGraph(model, {0, 0, {}}, at.largest, at.near);
        EXPECT_EQ(graph.blocks, (std::vector<std::uint32_t>{idle, b, c})) << at.what;
        EXPECT_EQ(graph.drawn, at.drawn) << at.what;
        EXPECT_EQ(graph.centre, at.centre) << at.what;
        EXPECT_EQ(graph.title, at.title) << at.what;
        for (std::uint32_t block : graph.blocks) {
            const std::string box = "  \"" + model.labels[model.lines[block].label].name + "\" [label=";
            const bool drawn = std::count(at.drawn.begin(), at.drawn.end(), block) == 1;
            EXPECT_EQ(graph.dot.find(box) != std::string::npos, drawn) << at.what << ":\n" << graph.dot;
        }
    }
    // The part's last block runs on outside it, and its first is run into
    // from outside; the entry stands at a block outside the part.
    const FlowGraph last = EventFlowGraph(model, {0, 0, {}}, 2, {c, 2});
    EXPECT_NE(last.dot.find("  \"on Event_C\" [shape=plaintext, label=\"1 more block: Event_Idle\"];\n"
                            "  \"Event_C\" -> \"on Event_C\" [style=dotted];\n"
                            "  \"into Event_B\" [shape=plaintext, label=\"1 more block\"];\n"
                            "  \"into Event_B\" -> \"Event_B\" [style=dotted];\n"),
              std::string::npos)
        << last.dot;
    EXPECT_EQ(last.dot.find("entry"), std::string::npos) << last.dot;
    EXPECT_EQ(last.arrows, (std::vector<DrawnArrow>{{"Event_B", "Event_C", ArrowKind::FallThrough},
                                                    {"Event_C", "on Event_C", ArrowKind::Marker},
                                                    {"into Event_B", "Event_B", ArrowKind::Marker}}));
}

// A label's name is drawn as it is written whatever it holds: neither a
// line break (\l, \n) nor the end of a quote, and a control character, which
// zeltmake takes in a name, as the text \xNN. Graphviz, where it is
// installed, draws each so, in a picture that an XML reader takes, and
// titles the node as DotNodeName says.
TEST(EventGraph, NamesAreDrawnAsWritten)
{
    struct Case {
        std::string_view name;
        std::string_view node;   // the node in the DOT
        std::string_view named;  // the node's name as Graphviz reads it
        std::string_view label;  // the node's label in the DOT
        std::string_view title;  // in Graphviz's SVG: the node's title
        std::string_view drawn;  // and the label's first line
    };
    const std::vector<Case> cases = {
        {"A`B", R"("A`B")", "A`B", R"("A`B:\l  GOTO\tA`B\l")", "A`B", "A`B:"},
        {R"(B\lC)", R"("B\\lC")", R"(B\\lC)", R"("B\\lC:\l  GOTO\tB\\lC\l")", R"(B\\lC)", R"(B\lC:)"},
        {R"(N\nM)", R"("N\\nM")", R"(N\\nM)", R"("N\\nM:\l  GOTO\tN\\nM\l")", R"(N\\nM)", R"(N\nM:)"},
        {R"(Q"R)", R"("Q\"R")", R"(Q"R)", R"("Q\"R:\l  GOTO\tQ\"R\l")", "Q&quot;R", "Q&quot;R:"},
        {"C\x01" "D", R"("C\x01D")", R"(C\x01D)", R"("C\\x01D:\l  GOTO\tC\\x01D\l")", R"(C\x01D)", R"(C\x01D:)"},
        {R"(E\)", R"("E\\")", R"(E\\)", R"("E\\:\l  GOTO\tE\\\l")", R"(E\\)", R"(E\:)"},
    };
    const OutputFolder folder;
    const bool withDot = DotInstalled();
    for (const Case& at : cases) {
        SCOPED_TRACE(at.node);
        const std::string name(at.name), node(at.node);
        // Tabs as the DOT holds them: the label's are written as they are.
        std::string label(at.label);
        for (std::size_t tab; (tab = label.find("\\t")) != std::string::npos;) label.replace(tab, 2, "\t");
        const std::string source = SmallSource(std::string(IdleEvent) + name + ":\n\tGOTO\t" + name + "\n");
        const SourceModel model = AnalyzeSource(source);
        ASSERT_TRUE(model.assembles);
        const std::uint32_t block = LineHolding(source, name + ":");
        const FlowGraph graph = EventFlowGraph(model, {{}, {}, block + 1}, 10);
        EXPECT_EQ(graph.title, name + ": run by no event");
        EXPECT_EQ(DotNodeName(at.name), at.named);
        EXPECT_EQ(graph.dot, "digraph " + node + " {\n  label=" + label.substr(0, label.find(":\\l")) +
                                 ": run by no event\\l\";\n  labelloc=t;\n  labeljust=l;\n"
                                 "  node [shape=box, fontname=\"monospace\"];\n"
                                 "  " + node + " [label=" + label + "];\n"
                                 "  " + node + " -> " + node + " [label=\"GOTO\"];\n}\n");
        if (!withDot) continue;
        const std::string dot = folder.Name("graph.dot"), svg = folder.Name("graph.svg");
        WriteFile(dot, graph.dot);
        ASSERT_EQ(std::system(("dot -Tsvg -o '" + svg + "' '" + dot + "'").c_str()), 0);
        const std::string picture = ReadFile(svg);
        EXPECT_EQ(std::count_if(picture.begin(), picture.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t'; }),
                  0);
        EXPECT_NE(picture.find("<title>" + std::string(at.title) + "</title>"), std::string::npos) << picture;
        // The arrow's title, "->" as the SVG escapes it.
        ASSERT_EQ(graph.arrows.size(), 1u);
        EXPECT_EQ(DotArrowName(graph.arrows.front()), std::string(at.named) + "->" + std::string(at.named));
        EXPECT_NE(picture.find("<title>" + std::string(at.title) + "&#45;&gt;" + std::string(at.title) + "</title>"),
                  std::string::npos)
            << picture;
        EXPECT_NE(picture.find(">" + std::string(at.drawn) + "</text>"), std::string::npos) << picture;
    }
}

// The boxes name the font asked for, and only their node line changes;
// without one, what zeltlist --dot names. Graphviz, where it is installed,
// writes the box's text in it.
TEST(EventGraph, BoxesNameTheFontAskedFor)
{
    const SourceModel model = AnalyzeSource(SmallSource());
    ASSERT_TRUE(model.assembles);
    const GraphChoice choice{0, 0, {}};
    const std::string plain = EventFlowGraph(model, choice, 10).dot;
    const std::string node = "  node [shape=box, fontname=\"monospace\"];\n";
    ASSERT_NE(plain.find(node), std::string::npos) << plain;
    for (const auto& [font, named] : {std::pair<std::string_view, std::string_view>{"Courier", "\"Courier\""},
                                      {"My \"Mono\"", R"("My \"Mono\"")"}}) {
        std::string expected = plain;
        expected.replace(expected.find(node), node.size(), "  node [shape=box, fontname=" + std::string(named) + "];\n");
        EXPECT_EQ(EventFlowGraph(model, choice, 10, {}, font).dot, expected) << font;
    }
    if (!DotInstalled()) return;
    const OutputFolder folder;
    const std::string dot = folder.Name("graph.dot"), svg = folder.Name("graph.svg");
    WriteFile(dot, EventFlowGraph(model, choice, 10, {}, "Courier").dot);
    ASSERT_EQ(std::system(("dot -Tsvg -o '" + svg + "' '" + dot + "'").c_str()), 0);
    const std::string picture = ReadFile(svg);
    EXPECT_NE(picture.find("font-family=\"Courier"), std::string::npos) << picture;
    EXPECT_EQ(picture.find("font-family=\"monospace"), std::string::npos) << picture;
}

// The blocks near one of a flow: the blocks met first by a breadth-first
// search over the edges either way, in the order of the text.
TEST(EventGraph, BlocksNearABlockAreMetBreadthFirstBothWays)
{
    // 10 -> 20 -> 30 -> 40 -> 20, 60 -> 50 -> 40; 70 runs into itself.
    const EventFlow flow{{10, 20, 30, 40, 50, 60, 70},
                         {{10, 20, false}, {20, 30, true}, {30, 40, false}, {40, 20, true}, {50, 40, true},
                          {60, 50, false}, {70, 70, true}}};
    struct Case {
        std::string what;
        std::uint32_t centre;
        std::size_t most;
        std::vector<std::uint32_t> near;
    };
    const std::vector<Case> cases = {
        {"the centre alone", 30, 1, {30}},
        {"one step either way", 30, 3, {20, 30, 40}},
        {"a ring cut in the order of the edges", 40, 3, {20, 30, 40}},
        {"against the edges only", 60, 2, {50, 60}},
        {"all that is connected, however many more are asked for", 40, 100, {10, 20, 30, 40, 50, 60}},
        {"a block that only runs into itself", 70, 5, {70}},
        {"a centre that is no block of the flow", 25, 5, {}},
        {"none asked for", 30, 0, {}},
    };
    for (const Case& at : cases) EXPECT_EQ(BlocksNearBreadthFirst(flow, at.centre, at.most), at.near) << at.what;
}

}  // namespace
}  // namespace zelt
