#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "code_graph.hpp"

namespace zelt {
namespace {

constexpr std::uint32_t Goto = GotoOpcode;
constexpr std::uint32_t Show(std::uint32_t frame) { return 4 | frame << 8; }

struct Instruction {
    std::uint32_t key;
    NodeId next;
};

CodeGraph Classified(const std::vector<Instruction>& code)
{
    CodeGraph graph;
    for (const Instruction& instruction : code) graph.nodes.push_back({instruction.key, instruction.next, -1});
    ClassifyCode(graph);
    return graph;
}

// Two starts in one graph, as two images' code lies in one: each case
// lays out some code and names two nodes that must or must not share a
// class.
struct ClassCase {
    std::string what;
    std::vector<Instruction> code;
    NodeId first;
    NodeId second;
    bool same;
};

// Named in the test's output by what it shows, not by its bytes.
void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.what; }

class ClassOfCode : public testing::TestWithParam<ClassCase> {};

TEST_P(ClassOfCode, SharedExactlyWhenTheRunsAreTheSame)
{
    const ClassCase& c = GetParam();
    const CodeGraph graph = Classified(c.code);
    for (const CodeNode& node : graph.nodes) ASSERT_GE(node.codeClass, 0);
    EXPECT_EQ(graph.nodes[c.first].codeClass == graph.nodes[c.second].codeClass, c.same);
}

// The cycle SHOW 1, SHOW 2, SHOW 3, GOTO at nodes 0..3.
const std::vector<Instruction> Cycle123 = {{Show(1), 1}, {Show(2), 2}, {Show(3), 3}, {Goto, 0}};

std::vector<Instruction> With(std::vector<Instruction> code, const std::vector<Instruction>& more)
{
    code.insert(code.end(), more.begin(), more.end());
    return code;
}

INSTANTIATE_TEST_SUITE_P(
    CodeGraph, ClassOfCode,
    testing::Values(
        // SHOW 1; GOTO self against the same loop written out twice, each
        // half ending in a GOTO to the other.
        ClassCase{"loop_written_out_twice", {{Show(1), 1}, {Goto, 0}, {Show(1), 3}, {Goto, 4}, {Show(1), 5}, {Goto, 2}}, 0, 2, true},
        ClassCase{"second_half_of_a_loop_written_out_twice",
                  {{Show(1), 1}, {Goto, 0}, {Show(1), 3}, {Goto, 4}, {Show(1), 5}, {Goto, 2}}, 1, 5, true},
        ClassCase{"loop_written_out_three_times",
                  {{Show(1), 1}, {Goto, 0}, {Show(1), 3}, {Goto, 4}, {Show(1), 5}, {Goto, 6}, {Show(1), 7}, {Goto, 2}},
                  0, 6, true},
        // A GOTO is a step of the run: the loop with one GOTO to two SHOWs
        // runs a GOTO less often than SHOW 1; GOTO self.
        ClassCase{"two_shows_to_one_goto", {{Show(1), 1}, {Goto, 0}, {Show(1), 3}, {Show(1), 4}, {Goto, 2}}, 0, 2, false},
        // The cycle of Cycle123 laid out from its SHOW 3 on at nodes 4..7.
        ClassCase{"same_cycle_entered_at_the_same_place",
                  With(Cycle123, {{Show(3), 5}, {Goto, 6}, {Show(1), 7}, {Show(2), 4}}), 0, 6, true},
        ClassCase{"same_cycle_entered_at_its_third_place",
                  With(Cycle123, {{Show(3), 5}, {Goto, 6}, {Show(1), 7}, {Show(2), 4}}), 2, 4, true},
        ClassCase{"same_cycle_entered_at_another_place",
                  With(Cycle123, {{Show(3), 5}, {Goto, 6}, {Show(1), 7}, {Show(2), 4}}), 0, 4, false},
        // Code in front of a cycle that runs as one of its nodes, classed
        // before the cycle (lower node numbers) and after it.
        ClassCase{"code_in_front_equal_to_a_cycle_node_classed_first", {{Show(1), 2}, {Show(1), 2}, {Show(2), 3}, {Goto, 1}}, 0, 1, true},
        ClassCase{"code_in_front_equal_to_a_cycle_node_classed_after", With(Cycle123, {{Show(1), 1}}), 4, 0, true},
        ClassCase{"longer_code_in_front_equal_to_a_cycle_node", With(Cycle123, {{Show(2), 5}, {Show(3), 6}, {Goto, 0}}), 4, 1, true},
        ClassCase{"code_in_front_of_a_cycle_written_out_twice",
                  {{Show(1), 1}, {Goto, 0}, {Show(1), 3}, {Goto, 4}, {Show(1), 5}, {Goto, 2}, {Show(2), 0}, {Show(2), 4}}, 6, 7, true},
        ClassCase{"code_in_front_equal_but_for_one_operand", With(Cycle123, {{Show(9), 1}}), 4, 0, false},
        // A GOTO to itself, and a GOTO to a GOTO to itself: GOTO for ever.
        ClassCase{"goto_to_a_goto_to_itself", {{Goto, 0}, {Goto, 2}, {Goto, 2}}, 0, 1, true},
        // The same instructions, the loop closing at another place.
        ClassCase{"same_instructions_other_loop_target", {{Show(1), 1}, {Show(2), 2}, {Goto, 0}, {Show(1), 4}, {Show(2), 5}, {Goto, 4}},
                  0, 3, false},
        ClassCase{"same_instructions_other_loop_target_seen_from_the_goto",
                  {{Show(1), 1}, {Show(2), 2}, {Goto, 0}, {Show(1), 4}, {Show(2), 5}, {Goto, 4}}, 2, 5, false},
        // A cycle whose length is no multiple of the other's: the runs part
        // only after both have gone round once.
        ClassCase{"cycles_of_two_and_three", {{Show(1), 1}, {Show(1), 0}, {Show(1), 3}, {Show(1), 4}, {Show(2), 2}}, 0, 2, false},
        ClassCase{"rotation_of_a_cycle_with_a_repeated_instruction",
                  {{Show(1), 1}, {Show(1), 2}, {Show(2), 0}, {Show(1), 4}, {Show(2), 5}, {Show(1), 3}}, 1, 3, true},
        ClassCase{"other_rotation_of_a_cycle_with_a_repeated_instruction",
                  {{Show(1), 1}, {Show(1), 2}, {Show(2), 0}, {Show(1), 4}, {Show(2), 5}, {Show(1), 3}}, 0, 3, false}),
    [](const testing::TestParamInfo<ClassCase>& info) { return info.param.what; });

// Against the plain definition on random code: two nodes share a class
// exactly when their runs agree for as many steps as the graph has nodes
// twice over (runs that agree that long agree for ever).
TEST(CodeGraph, RandomCodeIsClassedAsItsRunsCompare)
{
    std::mt19937 random(4711);
    for (int round = 0; round < 300; ++round) {
        const std::size_t count = 1 + random() % 24;
        std::vector<Instruction> code;
        for (std::size_t i = 0; i < count; ++i)
            code.push_back({random() % 3 == 0 ? Goto : Show(static_cast<std::uint32_t>(random() % 2)),
                            static_cast<NodeId>(random() % count)});
        const CodeGraph graph = Classified(code);
        for (NodeId a = 0; a < static_cast<NodeId>(count); ++a) {
            for (NodeId b = 0; b < a; ++b) {
                bool agree = true;
                for (NodeId x = a, y = b, step = 0; agree && step < static_cast<NodeId>(2 * count); ++step) {
                    agree = code[x].key == code[y].key;
                    x = code[x].next;
                    y = code[y].next;
                }
                ASSERT_EQ(graph.nodes[a].codeClass == graph.nodes[b].codeClass, agree)
                    << "round " << round << ", nodes " << a << " and " << b;
            }
        }
    }
}

}  // namespace
}  // namespace zelt
