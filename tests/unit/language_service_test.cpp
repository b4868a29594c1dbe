#include <gtest/gtest.h>

#include <algorithm>

#include "code_reach.hpp"
#include "diagnostics.hpp"
#include "language_fixture.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

// The outline as an editor nests it, from the symbols in the order that
// the server hands them on.
std::vector<DocumentSymbol> NestedOutline(const SourceModel& model)
{
    std::vector<DocumentSymbol> sections;
    VisitOutline(model, [&sections](const DocumentSymbol& symbol) {
        if (symbol.kind == SymbolKind::Section)
            sections.push_back(symbol);
        else if (!sections.empty())
            sections.back().children.push_back(symbol);
    });
    return sections;
}

std::vector<std::uint8_t> ImageOf(std::string_view source)
{
    TextOutput out;
    return AssembleSource(source, out).image;
}

TEST(LanguageDiagnostics, ACleanSourceHasNone)
{
    const SourceModel model = AnalyzeSource(SmallSource());
    EXPECT_TRUE(model.assembles);
    EXPECT_TRUE(model.diagnostics.empty()) << model.diagnostics.front().message;
}

// One faulty line in the EVENTS section (line 167): zeltmake's message,
// with its note on the next line, on the word it is about.
TEST(LanguageDiagnostics, TheFirstErrorIsZeltmakesOnTheWordItIsAbout)
{
    struct Case {
        std::string_view line;
        std::string_view message;
        std::string_view covered;
    };
    const Case cases[] = {
        {"\tGOTO\tNowhere ; away",
         "Error: Label Nowhere: not found.\nno label line defines Nowhere, which line 167 names; define it with a label "
         "line \"Nowhere:\" in the EVENTS section",
         "Nowhere"},
        {"\tWAIT\t300", "Error: parameter invalid.\nWAIT takes one operand from 0 to 255; 300 is above 255", "300"},
        // A missing operand: the place behind the last word, where it belongs.
        {"\tWALK_SHOW\t1",
         "Error: parameter expected.\nWALK_SHOW takes two operands from 0 to 255, apart by a comma; the second is missing",
         ""},
        {"\tSHOW", "Error: parameter expected.\nSHOW takes one operand from 0 to 255; no operand is written", ""},
        {"\tJUMP\t1", "Error: Invalid command.\nJUMP names no command; man zeltmake lists the commands, each under three names",
         "JUMP"},
        {"\twiat\t1", "Error: Invalid command.\nwiat names no command; did you mean WAIT?", "wiat"},
        {"Two Words:", "Error: no spaces allowed in label.", "Two Words:"},
        {"EXTRA:", "Error: duplicate label: EXTRA", "EXTRA"},
        // A merge's conflict left in the source: the marker is underlined.
        {"<<<<<<< OURS",
         "Error: a merge conflict is not resolved.\na merge left a conflict here: keep the lines of one side, and delete "
         "the other sides and the four marker lines <<<<<<<, |||||||, ======= and >>>>>>>",
         "<<<<<<<"},
    };
    for (const Case& c : cases) {
        const std::string source = SmallSource(std::string(IdleEvent) + "Extra:\n\tWAIT\t1\n" + std::string(c.line) + "\n");
        const SourceModel model = AnalyzeSource(source);
        ASSERT_FALSE(model.diagnostics.empty()) << c.line;
        const Diagnostic& first = model.diagnostics.front();
        EXPECT_EQ(first.severity, Severity::Error) << c.line;
        EXPECT_EQ(first.message, c.message) << c.line;
        EXPECT_EQ(first.range.start.line, LineHolding(source, c.line)) << c.line;
        EXPECT_EQ(TextIn(model, first.range), c.covered) << c.line;
    }
}

// The errors of one run of zeltmake, in the order in which it ranks them
// (an unknown command before wrong operands above it), up to the cap: the
// first line of each, zeltmake's message.
TEST(LanguageDiagnostics, FurtherErrorsAreThoseOfTheSameRun)
{
    std::string twelveBad;
    for (int line = 1; line <= 12; ++line) twelveBad += "\tWAIT\t999\n";
    struct Case {
        std::string events;
        std::vector<std::string> errors;  // each with its line under More:
    };
    const Case cases[] = {
        {"\tWAIT\t999\n\tGOTO\tNowhere\n\tSHOW\t-1\n",
         {"Error: parameter invalid. @1", "Error: Label Nowhere: not found. @2", "Error: parameter invalid. @3"}},
        {"\tBOGUS\n\tWAIT\t999\n", {"Error: Invalid command. @1", "Error: parameter invalid. @2"}},
        {"\tWAIT\t999\n\tBOGUS\n\tGOTO\tMore\n\tJUMP\n",
         {"Error: Invalid command. @2", "Error: Invalid command. @4", "Error: parameter invalid. @1"}},
        {twelveBad, {"Error: parameter invalid. @1", "Error: parameter invalid. @2", "Error: parameter invalid. @3",
                     "Error: parameter invalid. @4", "Error: parameter invalid. @5", "Error: parameter invalid. @6",
                     "Error: parameter invalid. @7", "Error: parameter invalid. @8", "Error: parameter invalid. @9",
                     "Error: parameter invalid. @10"}},
    };
    for (const Case& c : cases) {
        const std::string source = SmallSource(std::string(IdleEvent) + "More:\n" + c.events);
        const SourceModel model = AnalyzeSource(source);
        std::vector<std::string> errors;
        for (const Diagnostic& diagnostic : model.diagnostics)
            if (diagnostic.severity == Severity::Error)
                errors.push_back(diagnostic.message.substr(0, diagnostic.message.find('\n')) + " @" +
                                 std::to_string(diagnostic.range.start.line - LineHolding(source, "More:")));
        EXPECT_EQ(errors, c.errors) << c.events;
    }
}

// zeltmake stops at a merge's first conflict; the editor still shows each
// conflict on its first marker line, with that message, and a marker that
// only looks like one (six signs, a word right behind) is none.
TEST(LanguageDiagnostics, EveryConflictOfAMergeIsAnErrorOnItsFirstMarker)
{
    const std::string conflict = "<<<<<<< OURS\n\tWAIT\t1\n||||||| BASE\n\tWAIT\t2\n=======\n\tWAIT\t3\n>>>>>>> THEIRS\n";
    const std::string source =
        SmallSource(std::string(IdleEvent) + "First:\n" + conflict + "\tGOTO\tFirst\n<<<<<<\n<<<<<<<x\nSecond:\n" + conflict +
                    "\tGOTO\tSecond\n");
    const SourceModel model = AnalyzeSource(source);
    std::vector<std::pair<std::uint32_t, std::string>> errors;
    for (const Diagnostic& diagnostic : model.diagnostics)
        if (diagnostic.severity == Severity::Error)
            errors.emplace_back(diagnostic.range.start.line, diagnostic.message.substr(0, diagnostic.message.find('\n')));
    const std::string message = "Error: a merge conflict is not resolved.";
    const std::vector<std::pair<std::uint32_t, std::string>> expected{
        {LineHolding(source, "First:") + 1, message}, {LineHolding(source, "Second:") + 1, message}};
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(TextIn(model, model.diagnostics.back().range), "<<<<<<< OURS");
}

TEST(LanguageDiagnostics, ALabelLineErrorEndsTheList)
{
    const SourceModel model = AnalyzeSource(SmallSource(std::string(IdleEvent) + "A B:\n\tWAIT\t999\n"));
    std::vector<std::string> errors;
    for (const Diagnostic& diagnostic : model.diagnostics)
        if (diagnostic.severity == Severity::Error) errors.push_back(diagnostic.message);
    EXPECT_EQ(errors, std::vector<std::string>{"Error: no spaces allowed in label."});
}

// The range starts where `covered` last stands: at the text's end for the
// missing EVENTS:, where it would be written.
TEST(LanguageDiagnostics, AnErrorWithoutALineStandsWhereItsUnitOrLabelIsWritten)
{
    struct Case {
        std::string cut;
        std::string putInstead;
        std::string message;
        std::string covered;
    };
    const std::string eventsSection = "EVENTS:\n" + std::string(IdleEvent) + std::string(GlobalEvents);
    // zeltmake keeps a message's first 255 characters, which hold only the
    // start of a long label's name: the error still stands on its line.
    const std::string longLabel = std::string(240, 'L') + "_Undefined";
    const Case cases[] = {
        {"\tE2\tEvent_Idle\nEVENTS:", "EVENTS:",
         "Error: Wrong number of events for unit 110.\n3 events were expected, but 2 defined.\n"
         "unit 110 runs Prog_Three, whose event lines follow its label line, line 157",
         "U110\tProg_Three"},
        {"\tE0\tEvent_Idle", "\tE0\tEvent_Gone",
         "Error: Label Event_Gone has zero value.\nno label line defines Event_Gone, which line 143 names; define it "
         "with a label line \"Event_Gone:\" in the EVENTS section",
         "Event_Gone"},
        // The note names the label whole.
        {"\tE0\tEvent_Idle", "\tE0\t" + longLabel,
         "Error: Label " + std::string(240, 'L') + "_U\nno label line defines " + longLabel +
             ", which line 143 names; define it with a label line \"" + longLabel + ":\" in the EVENTS section",
         longLabel},
        {eventsSection, "", "Error: cannot find EVENTS: label.", ""},
    };
    for (const Case& c : cases) {
        std::string source = SmallSource();
        source.replace(source.find(c.cut), c.cut.size(), c.putInstead);
        const SourceModel model = AnalyzeSource(source);
        ASSERT_FALSE(model.diagnostics.empty()) << c.message;
        EXPECT_EQ(model.diagnostics[0].message, c.message);
        EXPECT_EQ(TextIn(model, model.diagnostics[0].range), c.covered) << c.message;
        EXPECT_EQ(OffsetOf(model, model.diagnostics[0].range.start), source.rfind(c.covered)) << c.message;
    }
}

TEST(LanguageDiagnostics, WarningsForUnreachedBlocksUnusedLabelsAndMisplacedGlobalEvents)
{
    // Alias and a blank line stand at the start of an event: Alias is used.
    // Orphan jumps to itself: used, and still reached by no event.
    const std::string events = "Alias:\n\nEvent_Idle:\n\tWAIT\t5\nSpare:\n\tGOTO\tEvent_Idle\nLost:\n\tSOUND 5\n\tGOTO\tEvent_Idle\n"
                               "Orphan:\n\tWAIT\t1\n\tGOTO\tOrphan\n";
    const SourceModel model = AnalyzeSource(SmallSource(events));
    std::vector<std::string> warnings;
    for (const Diagnostic& diagnostic : model.diagnostics) {
        EXPECT_EQ(diagnostic.severity, Severity::Warning);
        warnings.push_back(std::string(TextIn(model, diagnostic.range)) + ": " + diagnostic.message);
    }
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "5: SOUND takes no operand; \"5\" behind it is ignored, at line 169: \tSOUND 5",
                            "Lost: Block Lost is reached by no event: zeltlist will not list it again.",
                            "Orphan: Block Orphan is reached by no event: zeltlist will not list it again.",
                            "Spare: Label Spare is defined but never used.",
                            "Lost: Label Lost is defined but never used.",
                        }));

    const SourceModel misplaced = AnalyzeSource(SmallSource(IdleEvent, std::string(GlobalEvents) + "Tail:\n\tGOTO\tTail\n"));
    ASSERT_FALSE(misplaced.diagnostics.empty());
    EXPECT_EQ(TextIn(misplaced, misplaced.diagnostics[0].range), "EVENTS:");
    EXPECT_TRUE(misplaced.diagnostics[0].message.starts_with("the global events are not at their places"));
}

// zeltmake's warning on a GOTO that leads into a program's event pointers
// stands on the GOTO's operand, where the modder mends it.
TEST(LanguageDiagnostics, GotoToAProgramLabelIsWarnedOfOnItsOperand)
{
    const std::string source = SmallSource("Event_Idle:\n\tWAIT\t5\n\tGOTO\tProg_Three\n");
    const SourceModel model = AnalyzeSource(source);
    const auto stray = std::find_if(model.diagnostics.begin(), model.diagnostics.end(), [](const Diagnostic& d) {
        return d.message.starts_with("GOTO Prog_Three leads to ");
    });
    ASSERT_NE(stray, model.diagnostics.end());
    EXPECT_EQ(stray->severity, Severity::Warning);
    EXPECT_EQ(TextIn(model, stray->range), "Prog_Three");
    EXPECT_EQ(stray->range.start.line, LineHolding(source, "\tGOTO\tProg_Three"));
}

// What runs after a GOTO is what the image runs: a program's label that
// stands at the first instruction (a program of no events) leads there,
// one at its event pointers leads to no line.
TEST(LanguageReach, AGotoLeadsWhereTheImageRunsOn)
{
    struct Case {
        std::string_view target;
        std::string_view next;  // empty: none
    };
    const Case cases[] = {
        {"Loop", "\tSOUND"},
        {"Event_Idle", "\tWAIT\t5"},
        {"Prog_Spare", "\tWAIT\t5"},
        {"Prog_Three", ""},
    };
    for (const Case& c : cases) {
        std::string source =
            SmallSource("Event_Idle:\n\tWAIT\t5\n\tGOTO\tLoop\nLoop:\n\tSOUND\n\tGOTO\t" + std::string(c.target) + "\n");
        source.replace(source.find("EVENTS:"), 0, "Prog_Spare:\n");
        const SourceModel model = AnalyzeSource(source);
        ASSERT_TRUE(model.assembles) << c.target;
        const std::uint32_t jump = LineHolding(source, "\tSOUND") + 1;
        EXPECT_EQ(SuccessorOf(model, jump), c.next.empty() ? NoIndex : LineHolding(source, c.next)) << c.target;
    }
}

TEST(LanguageNavigation, DefinitionAndReferencesOfALabel)
{
    // zeltmake refuses the second Twice:, so its first one is the label.
    const std::string source = SmallSource(std::string(IdleEvent) + "Twice:\n\tWAIT\t1\ntwice:\n\tGOTO\tTwice\n");
    const SourceModel model = AnalyzeSource(source);
    struct Case {
        std::string_view onLine;
        std::uint32_t column;
        std::string_view definitionLine;  // empty: none
        std::string_view name;
    };
    const Case cases[] = {
        {"\tGOTO\tEvent_Idle", 8, "Event_Idle:", "Event_Idle"},
        {"\tGOTO\tEvent_Idle", 16, "Event_Idle:", "Event_Idle"},  // the caret right behind the name
        {"\tGOTO\tTwice", 8, "Twice:", "Twice"},
        {"twice:", 2, "Twice:", "Twice"},
        {"\tWAIT\t5", 2, "", ""},
    };
    for (const Case& c : cases) {
        const std::optional<TextRange> definition = FindDefinition(model, {LineHolding(source, c.onLine), c.column});
        if (c.definitionLine.empty()) {
            EXPECT_FALSE(definition) << c.onLine;
            continue;
        }
        ASSERT_TRUE(definition) << c.onLine << " " << c.column;
        EXPECT_EQ(definition->start.line, LineHolding(source, c.definitionLine)) << c.onLine;
        EXPECT_EQ(TextIn(model, *definition), c.name) << c.onLine;
    }
    // 16 event lines, 4 GOTOs and the definition; names match ignoring case.
    const TextPosition onJump{LineHolding(source, "\tGOTO\tEvent_Idle"), 8};
    EXPECT_EQ(FindReferences(model, onJump, true).size(), 21u);
    EXPECT_EQ(FindReferences(model, onJump, false).size(), 20u);
}

TEST(LanguageNavigation, RenameChangesEveryMentionAndKeepsTheImage)
{
    const std::string source = SmallSource();
    const SourceModel model = AnalyzeSource(source);
    const TextPosition onProgram{LineHolding(source, "\tU0\t"), 5};
    const RenameTarget target = PrepareRename(model, onProgram);
    EXPECT_EQ(target.refusal, "");
    EXPECT_EQ(target.name, "Prog_Seven");
    const RenameEdits rename = RenameLabel(model, onProgram, "prog_troops");
    ASSERT_EQ(rename.refusal, "");
    EXPECT_EQ(rename.edits.size(), 106u);  // 105 unit lines and the label line
    const std::string renamed = WithEdits(model, rename.edits);
    EXPECT_EQ(renamed.find("Prog_Seven"), std::string::npos);
    EXPECT_EQ(ImageOf(renamed), ImageOf(source));
}

TEST(LanguageNavigation, RenameIsRefusedWithAReason)
{
    const std::string source = SmallSource();
    const SourceModel model = AnalyzeSource(source);
    const TextPosition onProgram{LineHolding(source, "\tU0\t"), 5};
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "A label needs a name."},
        {"two words", "A label name is one word of printable ASCII characters without ':' or ';'."},
        {"a:b", "A label name is one word of printable ASCII characters without ':' or ';'."},
        {"events", "A label cannot be named EVENTS."},
        {"PROG_SIX", "Label PROG_SIX exists already."},
        {"PROG_SEVEN", ""},  // its own name in other case: no other label
        {std::string_view("x\0y", 3), "A label name is one word of printable ASCII characters without ':' or ';'."},
    };
    for (const auto& [name, refusal] : cases) EXPECT_EQ(RenameLabel(model, onProgram, name).refusal, refusal) << name;
    EXPECT_EQ(RenameLabel(model, onProgram, std::string(300, 'x')).refusal.substr(0, 20), "The new name would m");
    EXPECT_EQ(PrepareRename(model, {LineHolding(source, "\tWAIT"), 2}).refusal, "Only a label can be renamed.");
}

TEST(LanguageOutline, SectionsWithUnitsProgramsAndBlocks)
{
    // Alias: has no line of its own; the blank line behind the GOTO ends
    // Event_Idle's block before it.
    const std::string source = SmallSource("Alias:\n" + std::string(IdleEvent) + "\n");
    const SourceModel model = AnalyzeSource(source);
    const std::vector<DocumentSymbol> sections = NestedOutline(model);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "UNITS:");
    ASSERT_EQ(sections[0].children.size(), 139u);
    const DocumentSymbol& grunt = sections[0].children[1];
    EXPECT_EQ(grunt.name, "U1 Grunt");
    EXPECT_EQ(grunt.detail, "Prog_Seven");
    EXPECT_EQ(TextIn(model, grunt.selection), "U1\tProg_Seven");
    ASSERT_EQ(sections[1].children.size(), 3u);
    const DocumentSymbol& six = sections[1].children[1];
    EXPECT_EQ(six.name, "Prog_Six");
    EXPECT_EQ(six.detail, "Corpse, Unit106, Unit107, Unit108, Unit109");
    EXPECT_EQ(TextIn(model, six.selection), "Prog_Six");
    EXPECT_EQ(TextIn(model, six.range), "Prog_Six:\n\tE0\tEvent_Idle\n\tE1\tEvent_Idle\n\tE2\tEvent_Idle\n"
                                         "\tE3\tEvent_Idle\n\tE4\tEvent_Idle\n\tE5\tEvent_Idle");
    std::vector<std::string> blocks;
    for (const DocumentSymbol& block : sections[2].children)
        blocks.push_back(block.name + " " + block.detail + " [" + std::string(TextIn(model, block.selection)) + "]");
    // Programs begin at $011C: 16 event pointers of two bytes each.
    EXPECT_EQ(blocks, (std::vector<std::string>{"Alias $013C [Alias]", "Event_Idle $013C [Event_Idle]",
                                                "Global_A $0141 [Global_A]", "Global_B $0147 [Global_B]",
                                                "Global_C $014B [Global_C]"}));
    EXPECT_EQ(TextIn(model, sections[2].children[1].range), "Event_Idle:\n\tWAIT\t5\n\tGOTO\tEvent_Idle");

    // Line 0 UNITS:, 140 PROGRAMS:, 160 EVENTS:, 161 Alias:, 165 the blank
    // line; no fold of one line.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> folds;
    for (const FoldingLines& fold : FoldingRanges(model)) folds.emplace_back(fold.first, fold.last);
    EXPECT_EQ(folds, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 139},
                                                                           {140, 159},
                                                                           {141, 148},
                                                                           {149, 155},
                                                                           {156, 159},
                                                                           {160, 174},
                                                                           {162, 164},
                                                                           {166, 168},
                                                                           {169, 171},
                                                                           {172, 174}}));
}

// A unit runs the program of its first line (zeltmake refuses a second):
// a program's units are named once, however often their lines repeat.
TEST(LanguageOutline, AProgramNamesEachUnitOnceAsItsFirstLineAssignsIt)
{
    std::string source = SmallSource();
    source.insert(source.find("\tU107\t"), "\tU106\tProg_Six\n\tU106\tProg_Three\n\tU106\tProg_Six\n");
    const std::vector<DocumentSymbol> sections = NestedOutline(AnalyzeSource(source));
    ASSERT_EQ(sections.size(), 3u);
    ASSERT_EQ(sections[1].children.size(), 3u);
    EXPECT_EQ(sections[1].children[1].detail, "Corpse, Unit106, Unit107, Unit108, Unit109");
    EXPECT_EQ(sections[1].children[2].detail.find("Unit106"), std::string::npos);
}

TEST(LanguageHover, CommandsLabelsAndUnits)
{
    const std::string source = SmallSource();
    const SourceModel model = AnalyzeSource(source);
    const auto hover = [&](std::string_view part, std::uint32_t column, HoverFormat format = HoverFormat::Markdown) {
        const std::optional<HoverText> text = HoverAt(model, {LineHolding(source, part), column}, format);
        return text ? text->text : std::string("(none)");
    };
    EXPECT_EQ(hover("\tWAIT\t5", 2), "`WAIT`, also `WAIT1` and `CMD_1`: opcode 1, 1 operand byte, each 0 to 255.");
    EXPECT_EQ(hover("\tWAIT\t5", 2, HoverFormat::PlainText), "WAIT, also WAIT1 and CMD_1: opcode 1, 1 operand byte, each 0 to 255.");
    EXPECT_EQ(hover("\tTASK_WAIT", 3), "`TASK_WAIT`, also `RESET` and `CMD_0`: opcode 0, no operand bytes.");
    EXPECT_EQ(hover("\tGOTO\tEvent_Idle", 2),
              "`GOTO`, also `GOTO` and `CMD_3`: opcode 3, 2 operand bytes: the offset of the label it jumps to.");
    EXPECT_EQ(hover("\tU22\t", 2), "Unit 22: `Kurdan and Sky'ree`");
    const std::string idle = hover("Event_Idle:", 3);
    EXPECT_TRUE(idle.starts_with("Label `Event_Idle`: offset $013C when assembled now.\n\nRun by: Footman (U0) AfterDie (E0), "))
        << idle;
    // 105 units run Prog_Seven's 7 event lines, 5 Prog_Six's 6 and 29
    // Prog_Three's 3, all at Event_Idle, and the three global events jump
    // to it: 855 in all, of which 12 are named.
    EXPECT_TRUE(idle.ends_with(", Death Knight (U11) AfterDie (E0) and 843 more.")) << idle;
    EXPECT_EQ(hover("Global_B:", 3), "Label `Global_B`: offset $0147 when assembled now.\n\nRun by: the global event at $0147.");
    EXPECT_EQ(hover("\tE0\t", 8).substr(0, 30), "Label `Event_Idle`: offset $01");
}

// A name holding backticks stays whole in its code span: the fence is
// longer than any run of backticks in it, padded where it starts or ends
// with one; plain text shows it as it is.
TEST(LanguageHover, NamesAsWritten)
{
    const std::pair<std::string_view, std::string_view> names[] = {
        {"Plain", "`Plain`"},
        {"a`b", "``a`b``"},
        {"a``b`c", "```a``b`c```"},
        {"`ab", "`` `ab ``"},
        {"ab`", "`` ab` ``"},
        {"``", "``` `` ```"},
    };
    for (const auto& [name, span] : names) {
        const std::string events = std::string(name) + ":\n\tWAIT\t5\n\tGOTO\t" + std::string(name) + "\n";
        const std::string source = SmallSource(std::string(IdleEvent) + events);
        const SourceModel model = AnalyzeSource(source);
        const TextPosition at{LineHolding(source, "\tGOTO\t" + std::string(name)), 7};
        const std::optional<HoverText> markdown = HoverAt(model, at, HoverFormat::Markdown);
        const std::optional<HoverText> plain = HoverAt(model, at, HoverFormat::PlainText);
        ASSERT_TRUE(markdown && plain) << name;
        EXPECT_TRUE(markdown->text.starts_with("Label " + std::string(span) + ": offset $")) << markdown->text;
        EXPECT_TRUE(plain->text.starts_with("Label " + std::string(name) + ": offset $")) << plain->text;
    }
}

TEST(LanguageCompletion, CommandsAtTheStartAndLabelsWhereALabelGoes)
{
    // Last, a jump being typed: no target yet, and in lower case.
    const std::string source = SmallSource(IdleEvent, std::string(GlobalEvents) + "\tgoto \n");
    const SourceModel model = AnalyzeSource(source);
    const auto names = [&](TextPosition position) {
        std::string list;
        for (const Completion& item : CompleteAt(model, position)) list += item.label + "|" + item.detail + " ";
        return list;
    };
    const std::string commands = names({LineHolding(source, "\tWAIT\t5"), 1});
    EXPECT_NE(commands.find("WAIT|opcode 1, 1 operand bytes "), std::string::npos) << commands;
    EXPECT_NE(commands.find("GOTO|opcode 3, 2 operand bytes (a label) "), std::string::npos);
    EXPECT_EQ(commands.find("GOTO|", commands.find("GOTO|") + 1), std::string::npos) << "GOTO offered twice";
    EXPECT_EQ(names({LineHolding(source, "\tGOTO\tEvent_Idle"), 6}),
              "Event_Idle|$013C Global_A|$0141 Global_B|$0147 Global_C|$014B ");
    EXPECT_EQ(names({LineHolding(source, "\tgoto "), 6}), "Event_Idle|$013C Global_A|$0141 Global_B|$0147 Global_C|$014B ");
    EXPECT_EQ(names({LineHolding(source, "\tU0\t"), 5}), "Prog_Seven|$011C Prog_Six|$012A Prog_Three|$0136 ");
    EXPECT_EQ(names({LineHolding(source, "\tU0\t"), 1}), "");
}

TEST(LanguageFormatting, LinesTakeTheListingsLayoutAndTheImageStays)
{
    const std::string events =
        "Event_Idle:   ; idles\n; of idling\n   wait 5\n  Spot:\n  goto   Event_Idle;back\n \t \n   ; indented\n";
    const std::string source = SmallSource(events, "Global_A:\n walk_f 1,2\n\tGOTO\tEvent_Idle\nGlobal_B:\n"
                                                   "cmd_0\n\tGOTO\tEvent_Idle\nGlobal_C:\n\tWALK_SHOW\t1,2\n\tGOTO\tEvent_Idle\n");
    const SourceModel model = AnalyzeSource(source);
    ASSERT_TRUE(model.assembles);
    const std::string formatted = WithEdits(model, FormatSource(model));
    EXPECT_NE(formatted.find("EVENTS:\nEvent_Idle:\t; idles\n; of idling\n\tWAIT        5\nSpot:\n"
                             "\tGOTO        Event_Idle\t;back\n\n   ; indented\n"),
              std::string::npos)
        << formatted;
    EXPECT_NE(formatted.find("\tWALK_SHOW   1,2\n"), std::string::npos);
    EXPECT_NE(formatted.find("\tTASK_WAIT   \n"), std::string::npos);
    EXPECT_EQ(ImageOf(formatted), ImageOf(source));
    EXPECT_TRUE(FormatSource(AnalyzeSource(formatted)).empty());
}

TEST(LanguageFormatting, LinesZeltmakeCannotReadStayAsTheyAre)
{
    const std::string events = std::string(IdleEvent) + "  bogus  1\n  " + std::string(300, 'x') + "\n";
    const std::string source = SmallSource(events);
    const SourceModel model = AnalyzeSource(source);
    for (const TextEdit& edit : FormatSource(model)) {
        EXPECT_NE(edit.range.start.line, LineHolding(source, "bogus"));
        EXPECT_NE(edit.range.start.line, LineHolding(source, "xxx"));
    }
}

// zeltmake reads 255 characters of a line: a line is laid out when both
// it and its layout fit.
TEST(LanguageFormatting, LinesUpToTheLengthZeltmakeReadsAreLaidOut)
{
    const std::pair<std::string, std::string> cases[] = {
        {std::string(8, ' ') + "wait 5 ;" + std::string(239, 'x'), "\tWAIT        5\t;" + std::string(239, 'x')},
        {std::string(9, ' ') + "wait 5 ;" + std::string(239, 'x'), "(none)"},
        {"wait 5;" + std::string(240, 'x'), "(none)"},  // laid out it would take 256
    };
    for (const auto& [line, laidOut] : cases) {
        const std::string source = SmallSource(std::string(IdleEvent) + line + "\n");
        const SourceModel model = AnalyzeSource(source);
        std::string edit = "(none)";
        for (const TextEdit& each : FormatSource(model))
            if (each.range.start.line == LineHolding(source, line)) edit = each.newText;
        EXPECT_EQ(edit, laidOut) << line.size();
    }
}

TEST(LanguageModel, ADocumentBeyondAnySourceGetsOneDiagnostic)
{
    const SourceModel model = AnalyzeSource(std::string(LargestDocument + 1, ' '));
    ASSERT_EQ(model.diagnostics.size(), 1u);
    EXPECT_EQ(model.diagnostics[0].message, "The document is larger than any script source (8 MB); it is not read.");
    EXPECT_TRUE(model.lines.empty());
}

}  // namespace
}  // namespace zelt
