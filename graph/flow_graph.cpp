#include "flow_graph.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include "code_reach.hpp"
#include "script_defs.hpp"

namespace zelt {

namespace {

// By line: the label line of the block that an instruction line belongs
// to, NoIndex for every other line.
std::vector<std::uint32_t> BlocksOfLines(const SourceModel& model)
{
    std::vector<std::uint32_t> blockOf(model.lines.size(), NoIndex);
    std::uint32_t block = NoIndex;
    for (std::uint32_t line = 0; line < model.lines.size(); ++line) {
        const ModelLine& at = model.lines[line];
        if (at.kind == LineKind::BlockLabel) block = line;
        if (at.section != Section::Events) block = NoIndex;
        if (at.kind == LineKind::Instruction) blockOf[line] = block;
    }
    return blockOf;
}

// Follows the code from each start, each line once over all starts
// (`seen`), and hands every block and every edge to the callbacks as it
// meets them for the first time.
template <typename OnBlock, typename OnEdge>
void WalkBlocks(const SourceModel& model, const std::vector<std::uint32_t>& blockOf, std::vector<bool>& seen,
                const std::vector<std::uint32_t>& starts, OnBlock onBlock, OnEdge onEdge)
{
    for (std::uint32_t line : starts) {
        if (line == NoIndex || blockOf[line] == NoIndex || seen[line]) continue;
        onBlock(blockOf[line]);
        while (line != NoIndex && blockOf[line] != NoIndex && !seen[line]) {
            seen[line] = true;
            const std::uint32_t next = SuccessorOf(model, line);
            const bool jump = model.lines[line].op == GotoOpcode;
            if (next != NoIndex && blockOf[next] != NoIndex && (jump || blockOf[next] != blockOf[line])) {
                onEdge(FlowEdge{blockOf[line], blockOf[next], jump});
                if (!seen[next]) onBlock(blockOf[next]);
            }
            line = next;
        }
    }
}

}  // namespace

std::vector<EventRun> EventRunsOf(const SourceModel& model)
{
    // The events of each program, by the program's label.
    std::vector<std::vector<EventRun>> programEvents(model.labels.size());
    for (const ModelLine& line : model.lines)
        if (line.kind == LineKind::EventLine && line.program != NoIndex && line.number >= 0)
            programEvents[line.program].push_back({GlobalRun, line.number, BlockStart(model, line.label)});

    std::vector<EventRun> runs;
    for (const ModelLine& line : model.lines) {
        if (line.kind != LineKind::UnitLine || line.number < 0 || line.label == NoIndex) continue;
        for (EventRun run : programEvents[line.label]) {
            run.unit = line.number;
            runs.push_back(run);
        }
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const EventRun& a, const EventRun& b) { return a.unit != b.unit ? a.unit < b.unit : a.slot < b.slot; });
    const std::array<std::uint32_t, 3> globals = GlobalEventStarts(model);
    for (int global = 0; global < static_cast<int>(globals.size()); ++global)
        runs.push_back({GlobalRun, global, globals[static_cast<std::size_t>(global)]});
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const EventRun& run) { return run.start == NoIndex; }),
               runs.end());
    return runs;
}

EventFlow FlowFrom(const SourceModel& model, const std::vector<std::uint32_t>& starts)
{
    const std::vector<std::uint32_t> blockOf = BlocksOfLines(model);
    std::vector<bool> seen(model.lines.size());
    EventFlow flow;
    WalkBlocks(model, blockOf, seen, starts, [&](std::uint32_t block) { flow.blocks.push_back(block); },
               [&](const FlowEdge& edge) { flow.edges.push_back(edge); });
    std::sort(flow.blocks.begin(), flow.blocks.end());
    flow.blocks.erase(std::unique(flow.blocks.begin(), flow.blocks.end()), flow.blocks.end());
    // A block has one way out, so its edge is found by the block it leaves.
    std::sort(flow.edges.begin(), flow.edges.end(),
              [](const FlowEdge& a, const FlowEdge& b) { return a.from < b.from; });
    return flow;
}

std::vector<std::uint32_t> BlocksNearBreadthFirst(const EventFlow& flow, std::uint32_t centre, std::size_t most)
{
    const auto indexOf = [&](std::uint32_t block) {
        const auto at = std::lower_bound(flow.blocks.begin(), flow.blocks.end(), block);
        return at != flow.blocks.end() && *at == block ? static_cast<std::size_t>(at - flow.blocks.begin()) : flow.blocks.size();
    };
    const std::size_t start = indexOf(centre);
    if (start == flow.blocks.size() || most == 0) return {};
    // Each block's neighbours, both ways, as ranges of one array.
    std::vector<std::size_t> first(flow.blocks.size() + 1);
    std::vector<std::pair<std::size_t, std::size_t>> ends;
    for (const FlowEdge& edge : flow.edges) {
        const std::size_t from = indexOf(edge.from), to = indexOf(edge.to);
        if (from == flow.blocks.size() || to == flow.blocks.size()) continue;
        ends.emplace_back(from, to);
        ends.emplace_back(to, from);
    }
    for (const auto& end : ends) ++first[end.first + 1];
    for (std::size_t at = 1; at < first.size(); ++at) first[at] += first[at - 1];
    std::vector<std::size_t> neighbours(ends.size());
    std::vector<std::size_t> filled(first.begin(), first.end() - 1);
    for (const auto& end : ends) neighbours[filled[end.first]++] = end.second;

    std::vector<bool> met(flow.blocks.size());
    std::vector<std::size_t> queue{start};
    met[start] = true;
    for (std::size_t at = 0; at < queue.size() && queue.size() < most; ++at)
        for (std::size_t edge = first[queue[at]]; edge < first[queue[at] + 1] && queue.size() < most; ++edge)
            if (!met[neighbours[edge]]) {
                met[neighbours[edge]] = true;
                queue.push_back(neighbours[edge]);
            }
    std::sort(queue.begin(), queue.end());
    std::vector<std::uint32_t> near;
    for (std::size_t index : queue) near.push_back(flow.blocks[index]);
    return near;
}

namespace {

// A control character, which Graphviz would copy into its SVG as it is,
// where no XML reader takes it; the tab between an instruction's words
// is drawn as a blank.
bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

// "x01": a control character as the text that stands for it.
std::string ControlText(char c)
{
    constexpr std::string_view Digits = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    return {'x', Digits[byte >> 4], Digits[byte & 0xF]};
}

}  // namespace

std::string DotNodeName(std::string_view name)
{
    std::string node;
    for (char c : name) {
        if (c == '\\') node += "\\\\";
        else if (IsControl(c)) node += '\\' + ControlText(c);
        else node += c;
    }
    return node;
}

namespace {

// A node's or the graph's name in quotes. Graphviz takes the text between
// the quotes as it stands but for \" (a quote), so that the node is named
// as DotNodeName says.
std::string Quoted(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : DotNodeName(name)) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A label in quotes, drawn as its text is written, each line of the text
// ending in a line feed drawn left-aligned. In a label Graphviz reads a
// backslash as the start of an escape (\l and \n break the line, \N is the
// node's name), so each is doubled; a control character is drawn as the
// text \xNN.
std::string Label(std::string_view text)
{
    std::string label = "\"";
    for (char c : text) {
        if (c == '\n') label += "\\l";
        else if (c == '"' || c == '\\') label += {'\\', c};
        else if (IsControl(c)) label += "\\\\" + ControlText(c);
        else label += c;
    }
    return label + '"';
}

std::string EventName(int slot) { return "E" + std::to_string(slot) + " " + std::string(EventNames[static_cast<std::size_t>(slot)][1]); }

// "U0-U104 E0": the runs of one slot by consecutive units, or "global 2".
std::vector<std::string> RunWords(std::vector<EventRun> runs)
{
    std::sort(runs.begin(), runs.end(), [](const EventRun& a, const EventRun& b) {
        const bool aGlobal = a.unit == GlobalRun, bGlobal = b.unit == GlobalRun;
        if (aGlobal != bGlobal) return bGlobal;
        return a.slot != b.slot ? a.slot < b.slot : a.unit < b.unit;
    });
    std::vector<std::string> words;
    for (std::size_t at = 0; at < runs.size();) {
        const EventRun first = runs[at];
        if (first.unit == GlobalRun) {
            words.push_back("global " + std::to_string(first.slot + 1));
            ++at;
            continue;
        }
        std::size_t last = at;
        while (last + 1 < runs.size() && runs[last + 1].unit == runs[last].unit + 1 && runs[last + 1].slot == first.slot)
            ++last;
        std::string word = "U" + std::to_string(first.unit);
        if (last > at) word += "-U" + std::to_string(runs[last].unit);
        words.push_back(word + " E" + std::to_string(first.slot));
        at = last + 1;
    }
    return words;
}

// The words after a heading, a few to a line, each line left-aligned.
std::string WrappedLines(std::string heading, const std::vector<std::string>& words)
{
    constexpr std::size_t WordsPerLine = 4;
    std::string text = std::move(heading);
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (at > 0) text += at % WordsPerLine == 0 ? ",\n  " : ", ";
        text += words[at];
    }
    return text + '\n';
}

struct GraphParts {
    std::string title;
    std::vector<EventRun> shown;  // the runs that get an entry
    bool eventsOnly = false;      // entries name the events, the title the unit
    bool everyEvent = false;
    // A block is marked with the runs that reach it other than those the
    // title or an entry names already: of one event, the runs of its start;
    // of a unit, the unit's runs. In the graph of every event, a block is
    // marked with all its runs where more than one start reaches it.
    std::uint32_t namedStart = NoIndex;
    int namedUnit = GlobalRun;
    std::string sharedHeading;
};

std::string BlockName(const SourceModel& model, std::uint32_t block)
{
    return model.labels[model.lines[block].label].name;
}

// The label line of the block that a line of the EVENTS section belongs
// to, or NoIndex.
std::uint32_t BlockOfLine(const SourceModel& model, std::uint32_t line)
{
    for (;; --line) {
        const ModelLine& at = model.lines[line];
        if (at.section != Section::Events) return NoIndex;
        if (at.kind == LineKind::BlockLabel) return line;
        if (line == 0) return NoIndex;
    }
}

// The code from one instruction line: the runs that start there, or none.
GraphParts StartParts(const SourceModel& model, const std::vector<EventRun>& runs, std::uint32_t start)
{
    GraphParts parts;
    for (const EventRun& run : runs)
        if (run.start == start) parts.shown.push_back(run);
    parts.namedStart = start;
    parts.sharedHeading = "also run by ";
    const std::uint32_t block = BlockOfLine(model, start);
    const std::string name = block == NoIndex ? "EVENTS" : BlockName(model, block);
    parts.title = parts.shown.empty() ? name + ": run by no event" : name + ": " + WrappedLines("run by ", RunWords(parts.shown));
    return parts;
}

GraphParts PartsOf(const SourceModel& model, const std::vector<EventRun>& runs, const GraphChoice& choice)
{
    GraphParts parts;
    if (choice.start) return StartParts(model, runs, *choice.start);
    if (!choice.unit) {
        parts.title = "every event";
        parts.shown = runs;
        parts.everyEvent = true;
        parts.sharedHeading = "run by ";
        return parts;
    }
    const int unit = *choice.unit;
    for (const EventRun& run : runs)
        if (run.unit == unit && (!choice.slot || run.slot == *choice.slot)) parts.shown.push_back(run);
    parts.eventsOnly = true;
    parts.sharedHeading = "also run by ";
    const std::string unitName = "U" + std::to_string(unit) + " " + std::string(UnitNames[static_cast<std::size_t>(unit)]);
    if (!choice.slot || parts.shown.empty()) {
        parts.title = unitName;
        parts.namedUnit = unit;
        return parts;
    }
    parts.namedStart = parts.shown.front().start;
    std::vector<EventRun> runners;
    for (const EventRun& run : runs)
        if (run.start == parts.shown.front().start) runners.push_back(run);
    parts.title = unitName + ", " + EventName(*choice.slot) + ": " + WrappedLines("run by ", RunWords(runners));
    return parts;
}

// The distinct starts of the runs in the order of the runs, and the runs
// of each.
struct StartRuns {
    std::vector<std::uint32_t> starts;
    std::vector<std::vector<EventRun>> runs;
};

StartRuns GroupByStart(const SourceModel& model, const std::vector<EventRun>& runs)
{
    StartRuns grouped;
    std::vector<std::uint32_t> indexOfLine(model.lines.size(), NoIndex);
    for (const EventRun& run : runs) {
        if (indexOfLine[run.start] == NoIndex) {
            indexOfLine[run.start] = static_cast<std::uint32_t>(grouped.starts.size());
            grouped.starts.push_back(run.start);
            grouped.runs.emplace_back();
        }
        grouped.runs[indexOfLine[run.start]].push_back(run);
    }
    return grouped;
}

// By block: the block that runs after it, or NoIndex.
std::vector<std::uint32_t> NextBlocks(const SourceModel& model, const std::vector<std::uint32_t>& blockOf)
{
    std::vector<std::uint32_t> next(model.lines.size(), NoIndex);
    for (std::uint32_t block = 0; block < model.lines.size(); ++block) {
        if (model.lines[block].kind != LineKind::BlockLabel) continue;
        std::uint32_t line = FirstInstructionFrom(model, block);
        if (line == NoIndex || blockOf[line] != block) continue;
        for (; line != NoIndex && blockOf[line] == block; line = SuccessorOf(model, line))
            if (model.lines[line].op == GotoOpcode) {
                line = SuccessorOf(model, line);
                break;
            }
        if (line != NoIndex) next[block] = blockOf[line];
    }
    return next;
}

// A mark names the runs of this many starts at most, and says that there
// are more: beyond that, a name is no help in reading the graph.
constexpr std::size_t NamedStarts = 8;

// By block: the first starts, as indexes into `starts`, whose code reaches
// it, up to one more than a mark names. A block has one way out, so the
// blocks after a block that has them all have them all too: a walk stops
// there, and no block is visited more often than that.
std::vector<std::vector<std::uint32_t>> StartsOfBlocks(const SourceModel& model, const std::vector<std::uint32_t>& blockOf,
                                                       const std::vector<std::uint32_t>& starts)
{
    const std::vector<std::uint32_t> next = NextBlocks(model, blockOf);
    std::vector<std::vector<std::uint32_t>> reachedBy(model.lines.size());
    for (std::uint32_t index = 0; index < starts.size(); ++index) {
        for (std::uint32_t block = blockOf[starts[index]]; block != NoIndex; block = next[block]) {
            std::vector<std::uint32_t>& reaching = reachedBy[block];
            if (reaching.size() > NamedStarts || (!reaching.empty() && reaching.back() == index)) break;
            reaching.push_back(index);
        }
    }
    return reachedBy;
}

// The label line and the instruction lines of a block, as the listing
// prints them.
std::string BlockText(const SourceModel& model, std::uint32_t block)
{
    std::string text = BlockName(model, block) + ":\n";
    for (std::uint32_t line = block + 1; line < model.lines.size(); ++line) {
        const ModelLine& at = model.lines[line];
        if (at.kind == LineKind::BlockLabel || at.section != Section::Events) break;
        if (at.kind == LineKind::Instruction) text += "  " + std::string(TextOf(model, at.code)) + '\n';
    }
    return text;
}

}  // namespace

namespace {

std::string GraphHead(const GraphParts& parts)
{
    const std::string title = parts.title.find('\n') == std::string::npos ? parts.title + '\n' : parts.title;
    return "digraph " + Quoted(parts.title.substr(0, parts.title.find(':'))) + " {\n  label=" + Label(title) +
           ";\n  labelloc=t;\n  labeljust=l;\n  node [shape=box, fontname=\"monospace\"];\n";
}

// A node without a box for each start the graph shows, naming its runs,
// with an edge into the start's block.
std::string EntryNodes(const SourceModel& model, const std::vector<std::uint32_t>& blockOf, const GraphParts& parts,
                       const StartRuns& shown)
{
    std::string dot;
    for (std::size_t entry = 0; entry < shown.starts.size(); ++entry) {
        if (shown.runs[entry].empty()) continue;  // code that no event runs
        std::string text;
        if (parts.eventsOnly) {
            for (const EventRun& run : shown.runs[entry]) text += EventName(run.slot) + '\n';
        } else {
            text = WrappedLines("", RunWords(shown.runs[entry]));
        }
        const std::string id = "entry" + std::to_string(entry);
        dot += "  " + id + " [shape=plaintext, label=" + Label(text) + "];\n";
        dot += "  " + id + " -> " + Quoted(BlockName(model, blockOf[shown.starts[entry]])) + " [style=bold];\n";
    }
    return dot;
}

}  // namespace

namespace {

// Whether a choice names what the model has: a unit and one of its
// events, or an instruction line of the EVENTS section.
bool ChoiceFits(const SourceModel& model, const GraphChoice& choice)
{
    if (choice.start) {
        const std::uint32_t start = *choice.start;
        return start < model.lines.size() && model.lines[start].kind == LineKind::Instruction &&
               BlockOfLine(model, start) != NoIndex && !choice.unit && !choice.slot;
    }
    if (!choice.unit) return !choice.slot;
    if (*choice.unit < 0 || *choice.unit >= UnitCount) return false;
    return !choice.slot || (*choice.slot >= 0 && *choice.slot < EventCounts[static_cast<std::size_t>(*choice.unit)]);
}

// The starts that a graph walks from and the runs of each: a start that no
// event runs stands alone.
StartRuns ShownStarts(const SourceModel& model, const GraphParts& parts, const GraphChoice& choice)
{
    StartRuns shown = GroupByStart(model, parts.shown);
    if (choice.start && shown.starts.empty()) {
        shown.starts.push_back(*choice.start);
        shown.runs.emplace_back();
    }
    return shown;
}

// The title without the line breaks of the picture.
std::string OneLine(std::string_view title)
{
    std::string line;
    for (std::size_t at = 0; at < title.size(); ++at) {
        if (title[at] != '\n') {
            line += title[at];
        } else if (title.compare(at + 1, 2, "  ") == 0) {
            line += ' ';
            at += 2;
        }
    }
    return line;
}

}  // namespace

namespace {

// "20,894": a count as the page and the title print it.
std::string CountText(std::size_t count)
{
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string BlocksText(std::size_t count) { return CountText(count) + (count == 1 ? " more block" : " more blocks"); }

// The part of a large graph to draw: near the block asked for, else near
// the block where the graph starts.
std::vector<std::uint32_t> NearDrawn(const EventFlow& flow, const std::vector<std::uint32_t>& blockOf,
                                     const StartRuns& shown, const NearPart& near)
{
    std::vector<std::uint32_t> drawn = BlocksNearBreadthFirst(flow, near.block, near.most);
    if (drawn.empty() && !shown.starts.empty())
        drawn = BlocksNearBreadthFirst(flow, blockOf[shown.starts.front()], near.most);
    return drawn;
}

// The centre of a part: the block asked for when the part holds it.
std::uint32_t CentreOf(const std::vector<std::uint32_t>& drawn, const std::vector<std::uint32_t>& blockOf,
                       const StartRuns& shown, std::uint32_t asked)
{
    if (std::binary_search(drawn.begin(), drawn.end(), asked)) return asked;
    return blockOf[shown.starts.front()];
}

// The starts whose block a part draws.
StartRuns StartsIn(const StartRuns& shown, const std::vector<std::uint32_t>& blockOf, const std::vector<std::uint32_t>& drawn)
{
    StartRuns in;
    for (std::size_t at = 0; at < shown.starts.size(); ++at)
        if (std::binary_search(drawn.begin(), drawn.end(), blockOf[shown.starts[at]])) {
            in.starts.push_back(shown.starts[at]);
            in.runs.push_back(shown.runs[at]);
        }
    return in;
}

// The edges of a part that lead out of it or into it from outside, each
// to a marker of its own: one after a block for the block it runs on to,
// one before a block for all the blocks outside that run into it.
std::string MarkerEdges(const SourceModel& model, const EventFlow& flow, const std::vector<std::uint32_t>& drawn)
{
    const auto isDrawn = [&](std::uint32_t block) { return std::binary_search(drawn.begin(), drawn.end(), block); };
    std::vector<std::uint32_t> comingIn(model.lines.size());
    std::string dot;
    for (const FlowEdge& edge : flow.edges) {
        if (isDrawn(edge.from) && !isDrawn(edge.to)) {
            const std::string marker = Quoted("on " + BlockName(model, edge.from));
            dot += "  " + marker + " [shape=plaintext, label=" + Label(BlocksText(1) + ": " + BlockName(model, edge.to)) +
                   "];\n  " + Quoted(BlockName(model, edge.from)) + " -> " + marker + " [style=dotted];\n";
        }
        if (!isDrawn(edge.from) && isDrawn(edge.to)) ++comingIn[edge.to];
    }
    for (std::uint32_t block : drawn) {
        if (comingIn[block] == 0) continue;
        const std::string marker = Quoted("into " + BlockName(model, block));
        dot += "  " + marker + " [shape=plaintext, label=" + Label(BlocksText(comingIn[block])) + "];\n  " + marker +
               " -> " + Quoted(BlockName(model, block)) + " [style=dotted];\n";
    }
    return dot;
}

}  // namespace

FlowGraph EventFlowGraph(const SourceModel& model, const GraphChoice& choice, std::size_t largest, const NearPart& near)
{
    if (!ChoiceFits(model, choice)) return {};
    const std::vector<EventRun> runs = EventRunsOf(model);
    GraphParts parts = PartsOf(model, runs, choice);
    const std::vector<std::uint32_t> blockOf = BlocksOfLines(model);
    const StartRuns shown = ShownStarts(model, parts, choice);
    const EventFlow flow = FlowFrom(model, shown.starts);
    FlowGraph graph{OneLine(parts.title), flow.blocks, flow.blocks, NoIndex, {}};
    const bool part = graph.blocks.size() > largest;
    if (part) {
        graph.drawn = near.most == 0 ? std::vector<std::uint32_t>{} : NearDrawn(flow, blockOf, shown, near);
        if (graph.drawn.empty()) return graph;
        // Said on a line of its own, so that nothing reads as the whole.
        graph.centre = CentreOf(graph.drawn, blockOf, shown, near.block);
        const std::string which = "blocks near " + BlockName(model, graph.centre) +
                                  ": " + CountText(graph.drawn.size()) + " of " + CountText(graph.blocks.size());
        graph.title += "; " + which;
        if (parts.title.find('\n') == std::string::npos) parts.title += '\n';
        parts.title += which + '\n';
    }
    const StartRuns all = GroupByStart(model, runs);
    const std::vector<std::vector<std::uint32_t>> reachedBy = StartsOfBlocks(model, blockOf, all.starts);

    std::string dot = GraphHead(parts);
    dot += EntryNodes(model, blockOf, parts, part ? StartsIn(shown, blockOf, graph.drawn) : shown);
    for (std::uint32_t block : graph.drawn) {
        const std::vector<std::uint32_t>& reaching = reachedBy[block];
        std::vector<EventRun> others;
        for (std::size_t at = 0; at < reaching.size() && at < NamedStarts; ++at) {
            if (all.starts[reaching[at]] == parts.namedStart) continue;
            for (const EventRun& run : all.runs[reaching[at]])
                if (run.unit != parts.namedUnit || run.unit == GlobalRun) others.push_back(run);
        }
        const bool more = reaching.size() > NamedStarts;
        const bool shared = (more || !others.empty()) && (!parts.everyEvent || reaching.size() > 1);
        std::vector<std::string> words = RunWords(others);
        if (more) words.push_back("and more");
        std::string text = BlockText(model, block);
        if (shared) text += WrappedLines(parts.sharedHeading, words);
        dot += "  " + Quoted(BlockName(model, block)) + " [label=" + Label(text) +
               (shared ? ", style=filled, fillcolor=\"#fff3c4\"" : "") + "];\n";
    }
    const auto isDrawn = [&](std::uint32_t block) {
        return !part || std::binary_search(graph.drawn.begin(), graph.drawn.end(), block);
    };
    for (const FlowEdge& edge : flow.edges)
        if (isDrawn(edge.from) && isDrawn(edge.to))
            dot += "  " + Quoted(BlockName(model, edge.from)) + " -> " + Quoted(BlockName(model, edge.to)) +
                   (edge.jump ? " [label=\"GOTO\"];\n" : " [style=dashed];\n");
    if (part) dot += MarkerEdges(model, flow, graph.drawn);
    graph.dot = dot + "}\n";
    return graph;
}

std::optional<std::string> LayoutWarning(const FlowGraph& graph)
{
    if (graph.blocks.size() <= LargestDotLayout) return std::nullopt;
    return "the graph has " + CountText(graph.blocks.size()) + " blocks, more than the " + CountText(LargestDotLayout) +
           " that Graphviz's dot lays out in a few seconds: its layout may take minutes, or fail";
}

std::string EventFlowDot(const SourceModel& model, const GraphChoice& choice)
{
    return EventFlowGraph(model, choice, std::numeric_limits<std::size_t>::max()).dot;
}

namespace {

// The unit of lowest number whose unit line names the program, or none.
std::optional<int> FirstUnitOf(const SourceModel& model, std::uint32_t program)
{
    std::optional<int> first;
    for (const ModelLine& line : model.lines)
        if (line.kind == LineKind::UnitLine && line.number >= 0 && line.label == program && (!first || line.number < *first))
            first = line.number;
    return first;
}

// The first run, by unit and slot and then the global events, that
// reaches an instruction line; the line's own code when none does.
GraphChoice FirstRunReaching(const SourceModel& model, std::uint32_t line)
{
    const std::vector<std::uint32_t> starts = StartsReaching(model, line);
    for (const EventRun& run : EventRunsOf(model)) {
        if (!std::binary_search(starts.begin(), starts.end(), run.start)) continue;
        if (run.unit == GlobalRun) return {std::nullopt, std::nullopt, run.start};
        return {run.unit, run.slot, std::nullopt};
    }
    return {std::nullopt, std::nullopt, line};
}

}  // namespace

LineGraph GraphAtLine(const SourceModel& model, std::uint32_t line, const std::optional<GraphChoice>& shown)
{
    LineGraph at;
    if (line >= model.lines.size()) return at;
    const ModelLine& here = model.lines[line];
    if (here.kind == LineKind::UnitLine && here.number >= 0 && here.label != NoIndex) {
        at.choice = GraphChoice{here.number, std::nullopt, std::nullopt};
        return at;
    }
    if (here.kind == LineKind::EventLine && here.program != NoIndex && here.number >= 0) {
        if (const std::optional<int> unit = FirstUnitOf(model, here.program)) {
            at.choice = GraphChoice{unit, here.number, std::nullopt};
            if (!ChoiceFits(model, *at.choice)) at.choice.reset();
        } else if (const std::uint32_t start = BlockStart(model, here.label); start != NoIndex) {
            at.choice = GraphChoice{std::nullopt, std::nullopt, start};
        }
        return at;
    }
    if (here.section != Section::Events || BlockOfLine(model, line) == NoIndex) return at;
    // A label with no instruction line under it names the block below it.
    const std::uint32_t first = FirstInstructionFrom(model, BlockOfLine(model, line));
    if (first == NoIndex) return at;
    at.block = BlockOfLine(model, first);
    if (shown) {
        const std::vector<std::uint32_t> blocks = EventFlowGraph(model, *shown, 0).blocks;
        if (std::binary_search(blocks.begin(), blocks.end(), at.block)) {
            at.choice = shown;
            return at;
        }
    }
    at.choice = FirstRunReaching(model, first);
    return at;
}

}  // namespace zelt
