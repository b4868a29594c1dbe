#include "event_flow.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "script_defs.hpp"
#include "text_output.hpp"

namespace zelt {

namespace {

// The block of the instruction at `place`, or NoPlace.
std::uint32_t BlockAt(const FlowCode& code, std::uint32_t place)
{
    return place < code.blockOf.size() ? code.blockOf[place] : NoPlace;
}

// Follows the code from each start, each place once over all starts
// (`seen`), and hands every block and every edge to the callbacks as it
// meets them for the first time.
template <typename OnBlock, typename OnEdge>
void WalkBlocks(const FlowCode& code, std::vector<bool>& seen, const std::vector<std::uint32_t>& starts, OnBlock onBlock,
                OnEdge onEdge)
{
    for (std::uint32_t place : starts) {
        if (BlockAt(code, place) == NoPlace || seen[place]) continue;
        onBlock(code.blockOf[place]);
        while (BlockAt(code, place) != NoPlace && !seen[place]) {
            seen[place] = true;
            const std::uint32_t next = code.successors[place];
            const bool jump = code.jumps[place];
            if (BlockAt(code, next) != NoPlace && (jump || code.blockOf[next] != code.blockOf[place])) {
                onEdge(FlowEdge{code.blockOf[place], code.blockOf[next], jump});
                if (!seen[next]) onBlock(code.blockOf[next]);
            }
            place = next;
        }
    }
}

}  // namespace

EventFlow FlowFrom(const FlowCode& code, const std::vector<std::uint32_t>& starts)
{
    std::vector<bool> seen(code.blockOf.size());
    EventFlow flow;
    WalkBlocks(code, seen, starts, [&](std::uint32_t block) { flow.blocks.push_back(block); },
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

std::string DotNodeName(std::string_view name)
{
    std::string node;
    for (char c : name) {
        if (c == '\\') node += "\\\\";
        else if (IsControlCharacter(c)) node += ControlCharacterText(c);
        else node += c;
    }
    return node;
}

std::string DotArrowName(const DrawnArrow& arrow) { return DotNodeName(arrow.from) + "->" + DotNodeName(arrow.to); }

namespace {

// Text in quotes, which Graphviz takes as it stands but for \" (a quote):
// a node's name, or a font's.
std::string InQuotes(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A node's or the graph's name in quotes, so that the node is named as
// DotNodeName says.
std::string DotQuoted(std::string_view name) { return InQuotes(DotNodeName(name)); }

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
        else if (IsControlCharacter(c)) label += '\\' + ControlCharacterText(c);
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
    std::uint32_t namedStart = NoPlace;
    int namedUnit = GlobalRun;
    std::string sharedHeading;
};

// The index in `code.blocks` of the block at a place.
std::size_t BlockIndex(const FlowCode& code, std::uint32_t block)
{
    const auto at = std::lower_bound(code.blocks.begin(), code.blocks.end(), block,
                                     [](const FlowBlock& a, std::uint32_t place) { return a.place < place; });
    return static_cast<std::size_t>(at - code.blocks.begin());
}

const std::string& BlockName(const FlowCode& code, std::uint32_t block) { return code.blocks[BlockIndex(code, block)].name; }

// The code from one instruction: the runs that start there, or none.
GraphParts StartParts(const FlowCode& code, const std::vector<EventRun>& runs, std::uint32_t start)
{
    GraphParts parts;
    for (const EventRun& run : runs)
        if (run.start == start) parts.shown.push_back(run);
    parts.namedStart = start;
    parts.sharedHeading = "also run by ";
    const std::uint32_t block = BlockAt(code, start);
    const std::string name = block == NoPlace ? "EVENTS" : BlockName(code, block);
    parts.title = parts.shown.empty() ? name + ": run by no event" : name + ": " + WrappedLines("run by ", RunWords(parts.shown));
    return parts;
}

GraphParts PartsOf(const FlowCode& code, const std::vector<EventRun>& runs, const GraphChoice& choice)
{
    GraphParts parts;
    if (choice.start) return StartParts(code, runs, *choice.start);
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

StartRuns GroupByStart(const FlowCode& code, const std::vector<EventRun>& runs)
{
    StartRuns grouped;
    std::vector<std::uint32_t> indexOfLine(code.blockOf.size(), NoPlace);
    for (const EventRun& run : runs) {
        if (indexOfLine[run.start] == NoPlace) {
            indexOfLine[run.start] = static_cast<std::uint32_t>(grouped.starts.size());
            grouped.starts.push_back(run.start);
            grouped.runs.emplace_back();
        }
        grouped.runs[indexOfLine[run.start]].push_back(run);
    }
    return grouped;
}

// By block: the block that runs after it, or NoPlace.
std::vector<std::uint32_t> NextBlocks(const FlowCode& code)
{
    std::vector<std::uint32_t> next(code.blockOf.size(), NoPlace);
    std::vector<bool> begun(code.blockOf.size());
    for (std::uint32_t first = 0; first < code.blockOf.size(); ++first) {
        const std::uint32_t block = code.blockOf[first];
        if (block == NoPlace || begun[block]) continue;
        begun[block] = true;  // at the block's first instruction
        std::uint32_t place = first;
        for (; BlockAt(code, place) == block; place = code.successors[place])
            if (code.jumps[place]) {
                place = code.successors[place];
                break;
            }
        next[block] = BlockAt(code, place);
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
std::vector<std::vector<std::uint32_t>> StartsOfBlocks(const FlowCode& code, const std::vector<std::uint32_t>& starts)
{
    const std::vector<std::uint32_t> next = NextBlocks(code);
    std::vector<std::vector<std::uint32_t>> reachedBy(code.blockOf.size());
    for (std::uint32_t index = 0; index < starts.size(); ++index) {
        for (std::uint32_t block = BlockAt(code, starts[index]); block != NoPlace; block = next[block]) {
            std::vector<std::uint32_t>& reaching = reachedBy[block];
            if (reaching.size() > NamedStarts || (!reaching.empty() && reaching.back() == index)) break;
            reaching.push_back(index);
        }
    }
    return reachedBy;
}

// The label and the instructions of a block, one to a line: the places
// from the block's own up to the next block's.
std::string BlockText(const FlowCode& code, std::uint32_t block)
{
    const std::size_t index = BlockIndex(code, block);
    const std::size_t end = index + 1 < code.blocks.size() ? code.blocks[index + 1].place : code.blockOf.size();
    std::string text = code.blocks[index].name + ":\n";
    for (std::size_t place = block; place < end; ++place)
        if (code.blockOf[place] == block) text += "  " + code.instructions[place] + '\n';
    return text;
}

}  // namespace

namespace {

std::string GraphHead(const GraphParts& parts, std::string_view name, std::string_view font)
{
    const std::string title = parts.title.find('\n') == std::string::npos ? parts.title + '\n' : parts.title;
    return "digraph " + DotQuoted(name) + " {\n  label=" + Label(title) +
           ";\n  labelloc=t;\n  labeljust=l;\n  node [shape=box, fontname=" + InQuotes(font) + "];\n";
}

constexpr std::array<std::string_view, 4> ArrowStyles = {" [style=bold]", " [label=\"GOTO\"]", " [style=dashed]",
                                                         " [style=dotted]"};

// An arrow into the graph's list and its statement into the DOT. An
// entry's name needs no quotes.
void AddArrow(FlowGraph& graph, DrawnArrow arrow)
{
    const std::string from = arrow.kind == ArrowKind::Entry ? arrow.from : DotQuoted(arrow.from);
    graph.dot += "  " + from + " -> " + DotQuoted(arrow.to) + std::string(ArrowStyles[static_cast<std::size_t>(arrow.kind)]) +
                 ";\n";
    graph.arrows.push_back(std::move(arrow));
}

// A node without a box for each start the graph shows, naming its runs,
// with an arrow into the start's block.
void AddEntries(FlowGraph& graph, const FlowCode& code, const GraphParts& parts, const StartRuns& shown)
{
    for (std::size_t entry = 0; entry < shown.starts.size(); ++entry) {
        if (shown.runs[entry].empty()) continue;  // code that no event runs
        std::string text;
        if (parts.eventsOnly) {
            for (const EventRun& run : shown.runs[entry]) text += EventName(run.slot) + '\n';
        } else {
            text = WrappedLines("", RunWords(shown.runs[entry]));
        }
        const std::string id = "entry" + std::to_string(entry);
        graph.dot += "  " + id + " [shape=plaintext, label=" + Label(text) + "];\n";
        AddArrow(graph, {id, BlockName(code, code.blockOf[shown.starts[entry]]), ArrowKind::Entry});
    }
}

}  // namespace

namespace {

// The starts that a graph walks from and the runs of each: a start that no
// event runs stands alone.
StartRuns ShownStarts(const FlowCode& code, const GraphParts& parts, const GraphChoice& choice)
{
    StartRuns shown = GroupByStart(code, parts.shown);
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

std::string BlocksText(std::size_t count) { return CountedText(count, "more block"); }

// The part of a large graph to draw: near the block asked for, else near
// the block where the graph starts.
std::vector<std::uint32_t> NearDrawn(const EventFlow& flow, const FlowCode& code, const StartRuns& shown,
                                     const NearPart& near)
{
    std::vector<std::uint32_t> drawn = BlocksNearBreadthFirst(flow, near.block, near.most);
    if (drawn.empty() && !shown.starts.empty())
        drawn = BlocksNearBreadthFirst(flow, code.blockOf[shown.starts.front()], near.most);
    return drawn;
}

// The centre of a part: the block asked for when the part holds it.
std::uint32_t CentreOf(const std::vector<std::uint32_t>& drawn, const FlowCode& code, const StartRuns& shown,
                       std::uint32_t asked)
{
    if (std::binary_search(drawn.begin(), drawn.end(), asked)) return asked;
    return code.blockOf[shown.starts.front()];
}

// The starts whose block a part draws.
StartRuns StartsIn(const StartRuns& shown, const FlowCode& code, const std::vector<std::uint32_t>& drawn)
{
    StartRuns in;
    for (std::size_t at = 0; at < shown.starts.size(); ++at)
        if (std::binary_search(drawn.begin(), drawn.end(), code.blockOf[shown.starts[at]])) {
            in.starts.push_back(shown.starts[at]);
            in.runs.push_back(shown.runs[at]);
        }
    return in;
}

// The edges of a part that lead out of it or into it from outside, each
// to a marker of its own: one after a block for the block it runs on to,
// one before a block for all the blocks outside that run into it.
void AddMarkers(FlowGraph& graph, const FlowCode& code, const EventFlow& flow)
{
    const std::vector<std::uint32_t>& drawn = graph.drawn;
    const auto isDrawn = [&](std::uint32_t block) { return std::binary_search(drawn.begin(), drawn.end(), block); };
    std::vector<std::uint32_t> comingIn(code.blockOf.size());
    for (const FlowEdge& edge : flow.edges) {
        if (isDrawn(edge.from) && !isDrawn(edge.to)) {
            const std::string marker = "on " + BlockName(code, edge.from);
            graph.dot += "  " + DotQuoted(marker) + " [shape=plaintext, label=" +
                         Label(BlocksText(1) + ": " + BlockName(code, edge.to)) + "];\n";
            AddArrow(graph, {BlockName(code, edge.from), marker, ArrowKind::Marker});
        }
        if (!isDrawn(edge.from) && isDrawn(edge.to)) ++comingIn[edge.to];
    }
    for (std::uint32_t block : drawn) {
        if (comingIn[block] == 0) continue;
        const std::string marker = "into " + BlockName(code, block);
        graph.dot += "  " + DotQuoted(marker) + " [shape=plaintext, label=" + Label(BlocksText(comingIn[block])) + "];\n";
        AddArrow(graph, {marker, BlockName(code, block), ArrowKind::Marker});
    }
}

}  // namespace

bool ChoiceFits(const FlowCode& code, const GraphChoice& choice)
{
    if (choice.start) return BlockAt(code, *choice.start) != NoPlace && !choice.unit && !choice.slot;
    if (!choice.unit) return !choice.slot;
    if (*choice.unit < 0 || *choice.unit >= UnitCount) return false;
    return !choice.slot || (*choice.slot >= 0 && *choice.slot < EventCounts[static_cast<std::size_t>(*choice.unit)]);
}

std::vector<std::uint32_t> ReachedBlocks(const FlowCode& code, const GraphChoice& choice)
{
    if (!ChoiceFits(code, choice)) return {};
    const GraphParts parts = PartsOf(code, code.runs, choice);
    return FlowFrom(code, ShownStarts(code, parts, choice).starts).blocks;
}

FlowGraph DrawFlowGraph(const FlowCode& code, const GraphChoice& choice, std::size_t largest, const NearPart& near,
                        std::string_view font)
{
    if (!ChoiceFits(code, choice)) return {};
    const std::vector<EventRun>& runs = code.runs;
    GraphParts parts = PartsOf(code, runs, choice);
    const StartRuns shown = ShownStarts(code, parts, choice);
    const EventFlow flow = FlowFrom(code, shown.starts);
    FlowGraph graph{OneLine(parts.title), parts.title.substr(0, parts.title.find(':')), flow.blocks, flow.blocks,
                    NoPlace, {}, {}};
    const bool part = graph.blocks.size() > largest;
    if (part) {
        graph.drawn = near.most == 0 ? std::vector<std::uint32_t>{} : NearDrawn(flow, code, shown, near);
        if (graph.drawn.empty()) return graph;
        // Said on a line of its own, so that nothing reads as the whole.
        graph.centre = CentreOf(graph.drawn, code, shown, near.block);
        const std::string which = "blocks near " + BlockName(code, graph.centre) +
                                  ": " + CountText(graph.drawn.size()) + " of " + CountText(graph.blocks.size());
        graph.title += "; " + which;
        if (parts.title.find('\n') == std::string::npos) parts.title += '\n';
        parts.title += which + '\n';
    }
    const StartRuns all = GroupByStart(code, runs);
    const std::vector<std::vector<std::uint32_t>> reachedBy = StartsOfBlocks(code, all.starts);

    graph.dot = GraphHead(parts, graph.name, font);
    AddEntries(graph, code, parts, part ? StartsIn(shown, code, graph.drawn) : shown);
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
        std::string text = BlockText(code, block);
        if (shared) text += WrappedLines(parts.sharedHeading, words);
        graph.dot += "  " + DotQuoted(BlockName(code, block)) + " [label=" + Label(text) +
                     (shared ? ", style=filled, fillcolor=\"#fff3c4\"" : "") + "];\n";
    }
    const auto isDrawn = [&](std::uint32_t block) {
        return !part || std::binary_search(graph.drawn.begin(), graph.drawn.end(), block);
    };
    for (const FlowEdge& edge : flow.edges)
        if (isDrawn(edge.from) && isDrawn(edge.to))
            AddArrow(graph, {BlockName(code, edge.from), BlockName(code, edge.to),
                             edge.jump ? ArrowKind::Jump : ArrowKind::FallThrough});
    if (part) AddMarkers(graph, code, flow);
    graph.dot += "}\n";
    return graph;
}

std::optional<std::string> LayoutWarning(const FlowGraph& graph)
{
    if (graph.blocks.size() <= LargestDotLayout) return std::nullopt;
    return "the graph has " + CountText(graph.blocks.size()) + " blocks, more than the " + CountText(LargestDotLayout) +
           " that Graphviz's dot lays out in a few seconds: its layout may take minutes, or fail";
}

}  // namespace zelt
