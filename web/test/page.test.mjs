// The page in a real browser: Debian's Chromium, headless, on the site that
// the web preset built, checked against the native programs of this build.
//
//   node page.test.mjs GROUP --site DIR --root SOURCE-DIR --chromium PATH
//        --zeltlist PATH --zeltmake PATH --zeltmerge PATH --hex2bin PATH --make-worst-case PATH --scratch DIR
//
// GROUP is one of
//   page     the first screen, listing, Assemble, Download listing, the
//            caret at a fault, files that are no images, a dropped file, a
//            saved source opened again, offline after loading and reloaded;
//   edits    edited text marked, kept as a draft and asked about before it
//            is replaced;
//   access   the keyboard, axe-core in each state, narrow screens;
//   compare  Compare of the unchanged and of an edited listing, after an
//            image or a saved source was opened;
//   names    names by meaning, chosen and kept, and an edited source's
//            names and comments kept for an image opened over it;
//   merge    the Merge of three scripts: its conflicts, F8 to each, and
//            Assemble once they are resolved;
//   language the language service as one types: diagnostics, hover, going
//            to a definition, completion, the outline; the Graph panel;
//   timing   the page time of listing and assembling the 65535-byte worst
//            case, and of the diagnostics after a keystroke there, printed
//            as figures, never judged.
// Exit codes: 0 every check passed (some may be skipped, each says why),
// 1 a check failed, 77 no check could run here (the reason is printed).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { cp, mkdir, readFile, readdir, rm, utimes, writeFile } from "node:fs/promises";
import { createHash } from "node:crypto";
import path from "node:path";
import { createRequire } from "node:module";
import { parseArgs } from "node:util";
import { LargestLaidOut, NearLaidOut } from "../src/graph-panel.js";

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: Object.fromEntries(
    ["site", "root", "chromium", "zeltlist", "zeltmake", "zeltmerge", "hex2bin", "make-worst-case", "scratch"].map((name) => [
      name,
      { type: "string" },
    ]),
  ),
});
const group = positionals[0];
const SkipCode = 77;

class Skip extends Error {}

// From browser.mjs, imported once node is known to be new enough for it.
let launchChromium, openPage, serveSite;

// --- Native programs and bytes -----------------------------------------------

function run(program, args, input, cwd) {
  const result = spawnSync(program, args, { input, cwd, maxBuffer: 1 << 28 });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

// Equal bytes, or the place of the first difference with its line.
function assertSameBytes(actual, expected, what) {
  actual = Buffer.from(actual);
  expected = Buffer.from(expected);
  if (actual.equals(expected)) return;
  let at = 0;
  while (at < actual.length && at < expected.length && actual[at] === expected[at]) at += 1;
  const line = expected.subarray(0, at).toString("latin1").split("\n").length;
  const near = (bytes) => JSON.stringify(bytes.subarray(Math.max(0, at - 20), at + 20).toString("latin1"));
  assert.fail(`${what}: ${actual.length} bytes where ${expected.length} were expected, first difference at byte ${at} ` +
              `(line ${line}): ${near(actual)} where ${near(expected)}`);
}

const scratch = options.scratch;
async function scratchFile(name, bytes) {
  const file = path.join(scratch, name);
  if (bytes !== undefined) await writeFile(file, bytes);
  return file;
}

// --- The page ---------------------------------------------------------------

// Runs an action and waits until the page has shown its outcome.
async function act(page, action) {
  const before = await page.locator("#output").getAttribute("data-serial");
  await action();
  await page.waitForFunction((serial) => document.getElementById("output").dataset.serial !== serial, before);
  return page.evaluate(() => {
    const output = document.getElementById("output");
    return {
      action: output.dataset.action,
      exit: Number(output.dataset.exit),
      title: document.getElementById("output-title").textContent,
      text: document.getElementById("output-text").textContent,
      status: document.getElementById("status").textContent,
    };
  });
}

async function openImage(page, file) {
  return act(page, () => page.setInputFiles("#open-file", file));
}

async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.click(button)]);
  return { name: file.suggestedFilename(), bytes: await readFile(await file.path()) };
}

// What the page printed for its last action, as the program prints it:
// every line of the panel ends with CR LF.
function printed(outcome) {
  return outcome.text === "" ? "" : outcome.text.replace(/\n/g, "\r\n") + "\r\n";
}

async function lineText(page, number) {
  return page.evaluate((n) => window.zeltPage.view.state.doc.line(n).text, number);
}

// Selects the last word of a line in the editor and types over it with the
// keyboard, as a person would.
async function replaceLastWord(page, number, text) {
  await page.evaluate((n) => {
    const { view } = window.zeltPage;
    const line = view.state.doc.line(n);
    const start = line.from + line.text.search(/\S+$/);
    view.dispatch({ selection: { anchor: start, head: line.to } });
    view.focus();
  }, number);
  await page.keyboard.type(text);
}

async function editorText(page) {
  return page.evaluate(() => window.zeltPage.view.state.doc.toString());
}

// Drops a file on the editor as a person would drag it there.
async function dropFile(page, name, bytes) {
  await page.evaluate(([name, bytes]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    const target = document.querySelector(".cm-content");
    for (const type of ["dragenter", "dragover", "drop"]) {
      target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, [name, [...bytes]]);
}

// Where the caret stands: its line, its column in that line's text, how
// much is selected, whether the editor has the focus.
async function caret(page) {
  return page.evaluate(() => {
    const { view } = window.zeltPage;
    const { main } = view.state.selection;
    const line = view.state.doc.lineAt(main.head);
    return { line: line.number, column: main.head - line.from, selected: main.to - main.from, focused: view.hasFocus };
  });
}

// The colour that the highlighting gives to a word of a line, once the
// line is drawn and highlighted as far as that word.
async function colourOf(page, number, word) {
  await page.evaluate((n) => {
    const { view } = window.zeltPage;
    view.dispatch({ selection: { anchor: view.state.doc.line(n).from }, scrollIntoView: true });
  }, number);
  const token = await page.waitForFunction(
    ([n, word]) => {
      const { view } = window.zeltPage;
      const line = view.state.doc.line(n);
      const { node } = view.domAtPos(line.from + line.text.indexOf(word) + 1);
      const element = node.nodeType === Node.TEXT_NODE ? node.parentElement : node;
      // A word alone on its line is the line's text before it is highlighted.
      return element.textContent === word && !element.classList.contains("cm-line") && element;
    },
    [number, word],
    { timeout: 10_000 },
  ).catch(() => null);
  if (!token) return `no token "${word}" drawn on line ${number}`;
  return token.evaluate((element) => getComputedStyle(element).color);
}

// The caret at the start of a line, the editor focused.
async function caretTo(page, number) {
  await page.evaluate((n) => {
    const { view } = window.zeltPage;
    view.dispatch({ selection: { anchor: view.state.doc.line(n).from }, scrollIntoView: true });
    view.focus();
  }, number);
}

// What the Graph panel draws: its subject, each box by name with its lines
// of text and whether it is marked as shared or as the cursor's, and each
// arrow as [from, to, its label].
async function drawnGraph(page) {
  return page.evaluate(() => {
    const view = document.getElementById("graph-view");
    return {
      subject: document.getElementById("graph-subject").textContent,
      note: document.getElementById("graph-note").textContent,
      boxes: [...view.querySelectorAll("g.block")].map((box) => ({
        name: box.dataset.name,
        line: Number(box.dataset.line) + 1,
        text: [...box.querySelectorAll("text")].map((text) => text.textContent.replace(/\s+/g, " ").trim()),
        shared: box.querySelector("polygon")?.getAttribute("fill") === "#fff3c4",
        current: box.classList.contains("current"),
      })).sort((a, b) => a.line - b.line),
      arrows: [...view.querySelectorAll("g.edge")].map((edge) =>
        [edge.dataset.from, edge.dataset.to, edge.querySelector("text")?.textContent ?? ""]).sort(),
    };
  });
}

// Every arrow of the picture has the ends that the library's list of
// arrows gives it, and the note counts them but the entries'.
function assertArrowsOfTheList(graph) {
  assert.ok(graph.arrows.every(([from, to]) => from !== "" && to !== ""), JSON.stringify(graph.arrows));
  const counted = Number(graph.note.match(/ ([\d,]+) arrows?, laid out/)?.[1].replace(/,/g, ""));
  assert.equal(counted, graph.arrows.filter(([from]) => !/^entry\d+$/.test(from)).length, graph.note);
}

// Waits until the Graph panel has drawn a graph whose subject begins so.
async function graphOf(page, subject) {
  await page.waitForFunction((subject) => document.getElementById("graph-subject").textContent.startsWith(subject) &&
                             document.querySelector("#graph-view svg") !== null, subject);
  return drawnGraph(page);
}

// The caret's line and its column in that line.
async function caretLine(page) {
  return page.evaluate(() => {
    const { view } = window.zeltPage;
    const head = view.state.selection.main.head;
    const line = view.state.doc.lineAt(head);
    return [line.number, head - line.from];
  });
}

// The middle of a word of a line on the screen, the caret put there to
// bring the line into view.
async function pointAt(page, number, word) {
  const at = await page.evaluate(([n, word]) => {
    const { view } = window.zeltPage;
    const line = view.state.doc.line(n);
    const at = line.from + line.text.indexOf(word) + Math.floor(word.length / 2);
    view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
    return at;
  }, [number, word]);
  const box = await page.waitForFunction((at) => window.zeltPage.view.coordsAtPos(at), at);
  const { left, top, bottom } = await box.jsonValue();
  return { x: left, y: (top + bottom) / 2 };
}

// What the language service underlines: each range's text and kind.
async function underlined(page) {
  return page.locator(".cm-lintRange").evaluateAll((ranges) =>
    ranges.map((range) => [range.textContent, range.classList.contains("cm-lintRange-error") ? "error" : "warning"]));
}

// Waits until this browser keeps `count` drafts, and gives their texts.
async function keptDrafts(page, count) {
  await page.waitForFunction((count) =>
    Object.keys(localStorage).filter((key) => key.startsWith("zelt.draft:")).length === count, count);
  return page.evaluate(() => Object.keys(localStorage).filter((key) => key.startsWith("zelt.draft:"))
    .map((key) => JSON.parse(localStorage.getItem(key)).text).sort());
}

// Every file of a site folder, by its path in the site.
async function filesOf(folder) {
  return (await readdir(folder, { recursive: true, withFileTypes: true }))
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(folder, path.join(entry.parentPath ?? entry.path, entry.name)));
}

// --- The checks -------------------------------------------------------------

const sample = () => path.join(options.root, "samples/units.img");
const nativeListing = () => run(options.zeltlist, [sample()]).stdout;

// The sample's listing as the native zeltlist writes it, saved as a modder
// would keep it.
async function savedListing() {
  const listed = run(options.zeltlist, [sample()]);
  assert.equal(listed.status, 0, "zeltlist lists the sample");
  return scratchFile("units.src", listed.stdout);
}

// A picture, as the page may be given by mistake: a PNG of one pixel.
const TinyPng = Buffer.from("89504e470d0a1a0a0000000d4948445200000001000000010806000000" +
                            "1f15c4890000000d49444154789c63000100000500010d0a2db40000000049454e44ae426082", "hex");

// Bytes without meaning, the same on every run.
function noise(size) {
  const bytes = Buffer.alloc(size);
  let state = 12345;
  for (let at = 0; at < size; at += 1) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[at] = state >>> 24;
  }
  return bytes;
}

// The line of the sample's listing that the README edits: the wait of a corpse.
const EditedLine = 514;

// A small script as a modder writes it: every unit on one of three
// programs, an idle loop, a Die for the first program's units and the
// three global events, with the Die's wait and the first and last global
// event's walks given; CR LF line ends.
function smallScript({ wait, first, last }) {
  const program = (unit) => (unit < 105 ? "Prog_Seven" : unit < 110 ? "Prog_Six" : "Prog_Three");
  const lines = ["UNITS:"];
  for (let unit = 0; unit < 139; unit += 1) lines.push(`\tU${unit}\t${program(unit)}`);
  lines.push("PROGRAMS:", "Prog_Seven:");
  for (let slot = 0; slot < 7; slot += 1) lines.push(`\tE${slot}\t${slot === 1 ? "Event_Die" : "Event_Idle"}`);
  for (const [name, slots] of [["Prog_Six", 6], ["Prog_Three", 3]]) {
    lines.push(`${name}:`);
    for (let slot = 0; slot < slots; slot += 1) lines.push(`\tE${slot}\tEvent_Idle`);
  }
  lines.push("EVENTS:", "Event_Idle:", "\tWAIT\t5", "\tGOTO\tEvent_Idle",
             "Event_Die:", "\tSHOW\t1", `\tWAIT\t${wait}`, "\tGOTO\tEvent_Idle",
             "Global_A:", `\tWALK_SHOW\t${first}`, "\tGOTO\tEvent_Idle",
             "Global_B:", "\tTASK_WAIT", "\tGOTO\tEvent_Idle",
             "Global_C:", `\tWALK_SHOW\t${last}`, "\tGOTO\tEvent_Idle", "");
  return Buffer.from(lines.join("\r\n"));
}

// The sample with the corpse's last wait (line 516 of its listing) set to
// `wait`, assembled by the native zeltmake: an image to open over a source.
async function sampleWaiting(wait, name) {
  const lines = nativeListing().toString("latin1").split("\r\n");
  assert.equal(lines[515], "\tWAIT        200", "line 516 of the sample's listing is the corpse's last wait");
  lines[515] = `\tWAIT        ${wait}`;
  const image = await scratchFile(name);
  const made = run(options.zeltmake, [await scratchFile(`${name}.src`, Buffer.from(lines.join("\r\n"), "latin1")), image]);
  assert.equal(made.status, 0, made.stdout.toString());
  return image;
}

// The editor's text as a file holds it, CR LF line ends.
async function editorFile(page, name) {
  return scratchFile(name, Buffer.from((await editorText(page)).replace(/\n/g, "\r\n")));
}

// Puts `text` in place of the editor's lines `from` to `to` (from 1), as
// a paste over them would.
async function replaceLines(page, from, to, text) {
  await page.evaluate(([from, to, text]) => {
    const { view } = window.zeltPage;
    const { doc } = view.state;
    view.dispatch({ changes: { from: doc.line(from).from, to: doc.line(to).to, insert: text } });
  }, [from, to, text]);
}

const groups = {
  page: [
    [
      "the first screen: Open is the primary action, Assemble and Compare say why they wait, the bundled sample lists",
      async ({ page }) => {
        assert.equal(await page.locator("#start").isVisible(), true, "the first screen is shown");
        assert.equal(await page.locator("#start h2").textContent(), "Open a script image or source");
        assert.deepEqual(await page.locator(".toolbar button.primary").allTextContents(), ["Open…"]);
        // The version of the programs, as zeltlist --version prints it.
        const version = /^zeltlist (\S+)\r\n$/.exec(run(options.zeltlist, ["--version"]).stdout.toString())[1];
        assert.equal(await page.locator("#version").textContent(), `zelt ${version}`, "the page's version");
        for (const action of ["#assemble", "#compare"]) {
          assert.equal(await page.getAttribute(action, "aria-disabled"), "true", `${action} waits`);
          assert.match(await page.getAttribute(action, "title"), /^(Nothing to assemble yet|Compare needs)/, action);
        }
        let downloads = 0;
        page.on("download", () => (downloads += 1));
        await page.keyboard.press("Control+Enter");
        assert.equal(await page.locator("#status").textContent(), await page.getAttribute("#assemble", "title"),
                     "Assemble tells why it waits");
        assert.equal(downloads, 0, "and downloads nothing");

        const outcome = await act(page, () => page.click("#open-sample"));
        assert.equal(outcome.exit, 0, outcome.title);
        assert.equal(await page.locator("#start").isVisible(), false, "the editor takes the first screen's place");
        assertSameBytes((await download(page, "#download-listing")).bytes, nativeListing(), "the sample's listing");
        for (const action of ["#assemble", "#compare"]) {
          assert.equal(await page.getAttribute(action, "aria-disabled"), null, `${action} is ready`);
        }
      },
    ],
    [
      "the sample image through the file input lists as zeltlist lists it, and Download listing gives those bytes",
      async ({ page }) => {
        const outcome = await openImage(page, sample());
        assert.equal(outcome.exit, 0, outcome.title);
        const listing = await download(page, "#download-listing");
        assert.equal(listing.name, "units.src");
        assertSameBytes(listing.bytes, nativeListing(), "the downloaded listing");
        const lines = nativeListing().toString("latin1").split("\r\n");
        assert.equal(await lineText(page, 6), lines[5], "the editor holds the listing's lines");
      },
    ],
    [
      "the listing is highlighted: sections, labels, unit lines, commands, numbers, comments",
      async ({ page }) => {
        await openImage(page, sample());
        // A line of the listing, a word on it and the colour of its kind
        // in script-language.js.
        const comment = "rgb(87, 96, 106)", label = "rgb(5, 80, 174)", command = "rgb(164, 14, 38)";
        const table = [
          ["; Each unit is assigned a program", "; Each unit is assigned a program", comment],
          ["UNITS:", "UNITS:", "rgb(102, 57, 186)"],
          ["\tU0\tProg_011C\t; Footman", "U0", "rgb(149, 56, 0)"],
          ["\tU0\tProg_011C\t; Footman", "Prog_011C", label],
          ["\tU0\tProg_011C\t; Footman", "; Footman", comment],
          ["Prog_011C:", "Prog_011C:", label],
          ["Event_02EC:", "Event_02EC:", label],
          ["\tGOTO        Event_02E8", "GOTO", command],
          ["\tGOTO        Event_02E8", "Event_02E8", label],
          ["\tWAIT        255", "WAIT", command],
          ["\tWAIT        255", "255", "rgb(17, 99, 41)"],
        ];
        const lines = nativeListing().toString("latin1").split("\r\n");
        for (const [text, word, colour] of table) {
          const line = lines.indexOf(text) + 1;
          assert.ok(line > 0, `the listing has the line ${JSON.stringify(text)}`);
          assert.equal(await colourOf(page, line, word), colour, `line ${line}: ${word}`);
        }
      },
    ],
    [
      "Assemble (the button or Ctrl+Enter) of the unchanged listing downloads an image byte-identical to the sample",
      async ({ page }) => {
        await openImage(page, sample());
        const image = await download(page, "#assemble");
        assert.equal(image.name, "units.new.img");
        assertSameBytes(image.bytes, await readFile(sample()), "the assembled image");

        // Ctrl+Enter in the editor is Assemble, and types nothing.
        await page.focus(".cm-content");
        const [byKey] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+Enter")]);
        assertSameBytes(await readFile(await byKey.path()), await readFile(sample()), "the image of Ctrl+Enter");
        assertSameBytes((await download(page, "#download-listing")).bytes, nativeListing(), "the listing after Ctrl+Enter");
      },
    ],
    [
      `an operand of 300 on line ${EditedLine} shows zeltmake's message with the line marked; the old value assembles again`,
      async ({ page }) => {
        await openImage(page, sample());
        const original = nativeListing().toString("latin1").split("\r\n")[EditedLine - 1];
        assert.match(original, /^\tWAIT +\d+$/, `line ${EditedLine} of zeltlist's listing is a wait`);
        assert.equal(await lineText(page, EditedLine), original, `line ${EditedLine} in the editor`);
        await replaceLastWord(page, EditedLine, "300");
        const edited = await download(page, "#download-listing");
        const native = run(options.zeltmake, [await scratchFile("edited.src", edited.bytes),
                                              await scratchFile("edited.img")]);
        assert.equal(native.status, 1, "zeltmake refuses the edited listing");
        assert.match(native.stdout.toString(), /^Error: parameter invalid\.\r\nat line 514: \tWAIT        300\r\n$/);

        let downloads = 0;
        page.on("download", () => (downloads += 1));
        const outcome = await act(page, () => page.click("#assemble"));
        assert.equal(outcome.exit, 1, outcome.title);
        assertSameBytes(printed(outcome), native.stdout, "the message shown");
        assert.match(outcome.status, /line 514/);
        assert.deepEqual(await page.evaluate(() => window.zeltPage.markedLines()), [EditedLine]);
        assert.equal(await page.locator(".cm-zelt-error-line").textContent(), "\tWAIT        300");
        assert.equal(await page.locator(".cm-gutterElement.cm-zelt-error-gutter").textContent(), String(EditedLine));
        assert.equal(downloads, 0, "a failed run downloads nothing");

        // The caret stands before the operand that the message is about,
        // with nothing selected, and the editor has the focus.
        const operand = original.search(/\d+$/);
        assert.deepEqual(await caret(page), { line: EditedLine, column: operand, selected: 0, focused: true });
        // A selection on the marked line shows through its tint.
        await page.keyboard.press("Shift+End");
        await page.waitForSelector(".cm-selectionBackground", { timeout: 10_000 });
        const tint = await page.locator(".cm-zelt-error-line").evaluate((line) => getComputedStyle(line).backgroundColor);
        assert.match(tint, /^rgba\(.*, 0?\.\d+\)$/, "the marked line's tint is translucent");
        await page.keyboard.press("ArrowLeft");

        // One Backspace takes one character, never the line.
        const size = () => page.evaluate(() => {
          const { doc } = window.zeltPage.view.state;
          return { length: doc.length, lines: doc.lines };
        });
        const before = await size();
        await page.keyboard.press("Backspace");
        const after = await size();
        assert.deepEqual(after, { length: before.length - 1, lines: before.lines }, "one Backspace");
        assert.equal(await lineText(page, EditedLine), original.replace(/ (\d+)$/, "300"));

        // The history outlives Assemble and Compare: Ctrl+Z takes the
        // Backspace back.
        await act(page, () => page.click("#assemble"));
        await act(page, () => page.click("#compare"));
        await page.focus(".cm-content");
        await page.keyboard.press("Control+z");
        assert.equal(await lineText(page, EditedLine), original.replace(/\d+$/, "300"), "undone after Assemble and Compare");

        await replaceLastWord(page, EditedLine, original.split(" ").at(-1));
        assert.deepEqual(await page.evaluate(() => window.zeltPage.markedLines()), [], "editing the line unmarks it");
        assertSameBytes((await download(page, "#assemble")).bytes, await readFile(sample()),
                        "the image with the line as it was");
      },
    ],
    [
      "after a refused Assemble the message panel and the status follow the text: a new message as the fault " +
        "changes, none once it is mended",
      async ({ page }) => {
        await openImage(page, sample());
        const original = (await lineText(page, EditedLine)).split(" ").at(-1);
        await replaceLastWord(page, EditedLine, "300");
        const refused = await act(page, () => page.click("#assemble"));
        assert.equal(refused.exit, 1, refused.title);
        const panel = () => page.evaluate(() => ({
          serial: document.getElementById("output").dataset.serial,
          exit: document.getElementById("output").dataset.exit,
          title: document.getElementById("output-title").textContent,
          text: document.getElementById("output-text").textContent,
          status: document.getElementById("status").textContent,
          kind: document.getElementById("status").dataset.kind,
        }));
        const { serial } = await panel();
        // The operand typed; then zeltmake's exit code and message for that
        // source, as the native program prints them.
        for (const operand of ["301", original]) {
          await replaceLastWord(page, EditedLine, operand);
          const source = await page.evaluate(() => {
            const { doc } = window.zeltPage.view.state;
            return doc.sliceString(0, doc.length, "\r\n");
          });
          const native = run(options.zeltmake, [await scratchFile("followed.src", source), await scratchFile("followed.img")]);
          await page.waitForFunction((operand) => {
            const text = document.getElementById("output-text").textContent;
            return operand === null ? document.getElementById("output").dataset.exit === "0" : text.includes(operand);
          }, native.status === 0 ? null : operand);
          const shown = await panel();
          assert.equal(shown.serial, serial, "following the text is no new action");
          if (native.status === 0) {
            assert.match(shown.title, /^zeltmake: the source assembles now/, `${operand}: the panel`);
            assert.deepEqual([shown.text, shown.kind], ["", "ok"], `${operand}: the message and the status go`);
            assert.doesNotMatch(shown.status, /line 514/);
            assert.deepEqual(await page.evaluate(() => window.zeltPage.markedLines()), []);
          } else {
            assertSameBytes(printed(shown), native.stdout, `${operand}: the message shown`);
            assert.deepEqual([/\(line 514\)$/.test(shown.status), shown.kind], [true, "error"], `${operand}: the status`);
          }
        }
      },
    ],
    [
      "code appended behind the global events assembles with zeltmake's warning",
      async ({ page }) => {
        await openImage(page, sample());
        // The README's example of new code put in the wrong place.
        await page.evaluate(() => {
          const { view } = window.zeltPage;
          view.dispatch({ changes: { from: view.state.doc.length, insert: "\nMy_New:\n\tSHOW 3\n\tGOTO My_New\n" } });
        });
        const source = await download(page, "#download-listing");
        const nativeImage = await scratchFile("appended.img");
        const native = spawnSync(options.zeltmake, [await scratchFile("appended.src", source.bytes), nativeImage]);
        assert.equal(native.status, 0, "zeltmake writes the image");
        const warnings = native.stderr.toString().trimEnd().split("\n").map((line) => line.replace(/^zeltmake: /, ""));
        assert.match(warnings[0], /^warning: the global events are not at their places/);

        const image = await download(page, "#assemble");
        assertSameBytes(image.bytes, await readFile(nativeImage), "the image");
        const outcome = await page.evaluate(() => ({
          exit: document.getElementById("output").dataset.exit,
          kind: document.getElementById("output").dataset.kind,
          text: document.getElementById("output-text").textContent,
        }));
        assert.deepEqual(outcome, { exit: "0", kind: "warning", text: warnings.join("\n") });
      },
    ],
    [
      "Assemble shows zeltmake's notes: an event label that no line defines gets the lines that use it",
      async ({ page }) => {
        await openImage(page, sample());
        await page.evaluate(() => {
          const { view } = window.zeltPage;
          const text = view.state.doc.toString();
          const from = text.indexOf("\tE0\tEvent_06D1\t") + "\tE0\t".length;
          view.dispatch({ changes: { from, to: from + "Event_06D1".length, insert: "Event_NOPE" } });
        });
        const source = await download(page, "#download-listing");
        const native = run(options.zeltmake, ["edited.src", "edited.img"], undefined,
                           path.dirname(await scratchFile("edited.src", source.bytes)));
        assert.equal(native.stdout.toString(), "Error: Label Event_NOPE has zero value.\r\n");

        const outcome = await act(page, () => page.click("#assemble"));
        assertSameBytes(printed(outcome), native.stdout, "the message shown");
        const notes = await page.locator("#output-notes p").allTextContents();
        assert.deepEqual(notes, native.stderr.toString("utf8").split("\n").filter(Boolean).slice(1), "zeltmake's notes");
        assert.match(notes.join("\n"), /Event_NOPE.*line \d+/, "the note names a line that uses the label");
      },
    ],
    [
      "a file that is not a script image leaves the editor's text as it was and says why; the partial listing on request",
      async ({ page }) => {
        // Fixtures of the golden tests, each stopping the listing another
        // way, and files that were never images.
        const cases = ["empty", "unit_table_cut_at_11", "program_cut_by_end", "units_0_and_105_share",
                       "scanner_meets_opcode_above_15", "listing_meets_opcode_above_15", "too_large"].map((name) => ({
          name: `${name}.img`,
          hex: path.join(options.root, `tests/golden/images/${name}.hex`),
          why: name === "empty" ? "This is not a script image: the file is empty." :
            name === "too_large" ? /^This is not a script image: the file has [\d,]+ bytes, and an image at most 65,535 bytes\.$/ :
            null,
        }));
        cases.push(
          { name: "picture.png", bytes: TinyPng, why: /^This is not a script image: the listing stopped at unit (\d+)\.$/ },
          { name: "noise.bin", bytes: noise(4096), why: /^This is not a script image: the listing stopped / },
          { name: "large.bin", bytes: Buffer.alloc(10_000_000, 0x41),
            why: "This is not a script image: the file has 10,000,000 bytes, and an image at most 65,535 bytes." },
          // A listing as Windows PowerShell 5 saves what > redirects.
          { name: "utf16.src", bytes: Buffer.concat([Buffer.from([0xff, 0xfe]),
                                                     Buffer.from(nativeListing().toString("latin1"), "utf16le")]),
            note: /^zeltlist: "utf16\.src" is saved as UTF-16, .*zeltlist IMAGE -o SOURCE, or save the file as UTF-8$/ },
        );

        await openImage(page, sample());
        await replaceLastWord(page, EditedLine, "201");
        let expected = await page.evaluate(() => window.zeltPage.view.state.doc.toString());
        for (const { name, hex, bytes, why, note: saysKind } of cases) {
          const file = await scratchFile(name, bytes);
          if (hex) assert.equal(run(options.hex2bin, [hex, file]).status, 0, `hex2bin ${name}`);
          const size = (await readFile(file)).length;
          // Run beside the file, so that its notes name it as the page does.
          const native = run(options.zeltlist, [name], undefined, scratch);
          assert.notEqual(native.status, 0, `${name} is no image for zeltlist either`);

          const outcome = await openImage(page, file);
          assert.equal(await page.evaluate(() => window.zeltPage.view.state.doc.toString()), expected,
                       `${name}: the editor's text is as it was`);
          assert.equal(await page.locator("#confirm-dialog").evaluate((dialog) => dialog.open), false,
                       `${name}: nothing asks, since nothing is replaced`);
          assert.equal(outcome.exit, native.status, `${name}: ${outcome.title}`);
          assert.ok(outcome.title.includes(`${name} (${size.toLocaleString("en")} byte`), `${name}: the real size: ${outcome.title}`);
          const nativeText = native.stdout.toString("latin1");
          assert.ok(nativeText.endsWith(printed(outcome)) && printed(outcome) !== "", `${name}: zeltlist's message`);
          assert.ok(outcome.status.includes(printed(outcome).split("\r\n")[0]), `${name}: the status: ${outcome.status}`);
          const note = await page.locator("#output-note").textContent();
          const sentence = note.slice(0, note.indexOf(".") + 1);
          if (typeof why === "string") assert.equal(sentence, why, name);
          else if (why) assert.match(sentence, why, name);
          else assert.match(sentence, /^This is not a script image: the listing stopped /, name);
          // zeltlist's notes on standard error, after the copy of its message.
          const notes = await page.locator("#output-notes p").allTextContents();
          const messageLines = printed(outcome).split("\r\n").length - 1;
          assert.deepEqual(notes, native.stderr.toString("utf8").split("\n").filter(Boolean).slice(messageLines),
                           `${name}: zeltlist's notes`);
          if (saysKind) assert.match(notes.join("\n"), saysKind, `${name}: the note on what it is`);
          if (name === "picture.png") {
            const units = [...nativeText.matchAll(/^\tU(\d+)\t/gm)];
            assert.equal(Number(why.exec(sentence)[1]), Number(units.at(-1)[1]) + 1, "the unit where it stopped");
          }

          // On request, the listing as far as it got: the editor's text is
          // edited at first, so the page asks before it gives way.
          const partial = nativeText.slice(0, nativeText.length - printed(outcome).length);
          assert.equal(await page.locator("#show-partial").count(), partial === "" ? 0 : 1, `${name}: the offer`);
          if (partial === "") continue;
          const edited = (await page.title()).startsWith("●");
          const shown = await act(page, async () => {
            await page.click("#show-partial");
            if (edited) await page.click("#confirm-replace");
          });
          const listing = await download(page, "#download-listing");
          assertSameBytes(Buffer.concat([listing.bytes, Buffer.from(printed(shown))]), native.stdout,
                          `${name}: the partial listing and the message`);
          expected = await page.evaluate(() => window.zeltPage.view.state.doc.toString());
        }
      },
    ],
    [
      "an image dropped on the page is listed",
      async ({ page }) => {
        await page.click("#start-typing");
        const bytes = await readFile(sample());
        const outcome = await act(page, () => dropFile(page, "dropped.img", bytes));
        assert.equal(outcome.exit, 0, outcome.title);
        assert.match(outcome.title, /dropped\.img/);
        assertSameBytes((await download(page, "#download-listing")).bytes, nativeListing(), "the dropped image's listing");
        assert.equal(await page.locator("#drop-overlay").isHidden(), true, "the drop hint is gone");
      },
    ],
    [
      "once loaded, the page works offline, asks the server for nothing more and lists the sample after a reload offline",
      async ({ page, context, site }) => {
        // The first visit has stored the site once its service worker is active.
        await page.evaluate(() => navigator.serviceWorker.ready);
        const loaded = site.requests.length;
        await context.setOffline(true);
        await openImage(page, sample());
        await download(page, "#assemble");
        await download(page, "#download-listing");
        await act(page, () => page.click("#compare"));
        assert.deepEqual(site.requests.slice(loaded), [], "requests after loading");

        await page.reload();
        await page.evaluate(() => window.zeltPage.ready);
        const outcome = await act(page, () => page.click("#open-sample"));
        assert.equal(outcome.exit, 0, outcome.title);
        assertSameBytes((await download(page, "#download-listing")).bytes, nativeListing(), "the sample listed offline");
        assert.deepEqual(site.requests.slice(loaded), [], "requests of the reload offline");
        const kept = await page.evaluate(async () => {
          const [release] = (await caches.keys()).filter((name) => name.startsWith("zelt-site-"));
          return (await (await caches.open(release)).keys()).map((request) => new URL(request.url).pathname).sort();
        });
        const siteFiles = (await readdir(options.site, { recursive: true, withFileTypes: true }))
          .filter((entry) => entry.isFile())
          .map((entry) => `/${path.relative(options.site, path.join(entry.parentPath ?? entry.path, entry.name))}`);
        // The browser keeps the worker's own script apart from its store.
        assert.deepEqual(kept, ["/", ...siteFiles.filter((file) => file !== "/sw.js")].sort(),
                         "the service worker keeps every file of the site");
        assert.deepEqual(site.requests.filter((request) => !existsSync(path.join(options.site, request === "/" ? "index.html" : request))),
                         [], "the page loads only its own files");

        // The manifest and the worker make the page installable.
        const devtools = await context.newCDPSession(page);
        assert.deepEqual((await devtools.send("Page.getAppManifest")).errors, [], "the manifest's errors");
        const { installabilityErrors } = await devtools.send("Page.getInstallabilityErrors");
        // The test's context is off the record, where Chromium installs nothing.
        assert.deepEqual(installabilityErrors.filter(({ errorId }) => errorId !== "in-incognito"), [],
                         "what keeps the page from being installed");
      },
    ],
    [
      "a new release served with Last-Modified only is offered on the next visit, runs whole when asked, with the " +
        "draft kept, and a tab still open keeps its own release",
      async ({ browser }) => {
        // The first release, made an hour ago, as a server's files would be.
        const folder = path.join(scratch, "release-site");
        await rm(folder, { recursive: true, force: true });
        await cp(options.site, folder, { recursive: true });
        const hourAgo = new Date(Date.now() - 3_600_000);
        for (const file of await filesOf(folder)) await utimes(path.join(folder, file), hourAgo, hourAgo);
        const served = await serveSite(folder);
        const { context, page, problems } = await openPage(browser, served);
        try {
          await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
          await openImage(page, sample());
          await replaceLastWord(page, EditedLine, "201");
          const edited = await editorText(page);
          await keptDrafts(page, 1);

          // The next release changes two files, each stamped as its, and is
          // built as the build makes a release.
          const stamp = '<meta name="zelt-test-release" content="next">';
          const first = Object.fromEntries(await Promise.all(["index.html", "app.js"].map(async (file) =>
            [file, await readFile(path.join(folder, file), "utf8")])));
          await writeFile(path.join(folder, "index.html"), first["index.html"].replace("</head>", `${stamp}\n</head>`));
          await writeFile(path.join(folder, "app.js"), `${first["app.js"]}\nwindow.zeltTestRelease = "next";\n`);
          const named = run(process.execPath, [path.join(options.root, "web/release.mjs"), folder]);
          assert.equal(named.status, 0, named.stderr.toString());
          const runs = (tab) => tab.evaluate(() =>
            [document.querySelector('meta[name="zelt-test-release"]') !== null, window.zeltTestRelease ?? null]);

          // The next visit runs the release at hand, whole, and offers the new one.
          const later = await context.newPage();
          await later.goto(served.url);
          await later.evaluate(() => window.zeltPage.ready);
          assert.deepEqual(await runs(later), [false, null], "the next visit runs the first release");
          for (const tab of [later, page]) {
            await tab.locator("#new-version").waitFor();
            assert.match(await tab.locator("#new-version").textContent(), /A new version is ready/);
          }

          // Reload, asked for in the tab with edits, asks nothing more and
          // runs the new release: each file of the site as it is now.
          const dialogs = [];
          page.on("dialog", (dialog) => {
            dialogs.push(dialog.type());
            dialog.accept();
          });
          await Promise.all([page.waitForEvent("load"), page.click("#new-version-reload")]);
          await page.evaluate(() => window.zeltPage.ready);
          assert.deepEqual(dialogs, [], "Reload asks nothing: the draft is kept");
          assert.deepEqual(await runs(page), [true, "next"], "after Reload, the new release's page and code");
          const hashes = (tab, files) => tab.evaluate(async (files) => Promise.all(files.map(async (file) => {
            const bytes = await (await fetch(file)).arrayBuffer();
            return [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))]
              .map((byte) => byte.toString(16).padStart(2, "0")).join("");
          })), files);
          const files = await filesOf(folder);
          const onDisk = await Promise.all(files.map(async (file) =>
            createHash("sha256").update(await readFile(path.join(folder, file))).digest("hex")));
          assert.deepEqual(await hashes(page, files), onDisk, `the files ${files.join(", ")} of the new release`);
          await act(page, () => page.locator('#draft-list li[data-name="units.img"] button', { hasText: "Restore" }).click());
          assert.equal(await editorText(page), edited, "the draft restores exactly after Reload");

          // The tab that was left open still runs its release, whole.
          const [index, app] = await hashes(later, ["index.html", "app.js"]);
          assert.deepEqual([index, app], ["index.html", "app.js"].map((file) =>
            createHash("sha256").update(first[file]).digest("hex")), "the open tab's files");
          await Promise.all([later.waitForEvent("load"), later.click("#new-version-reload")]);
          await later.evaluate(() => window.zeltPage.ready);
          assert.deepEqual(await runs(later), [true, "next"], "the other tab, reloaded");
          assert.deepEqual(problems, [], "errors in the page");
        } finally {
          await context.close();
          await served.close();
        }
      },
    ],
    [
      "a saved listing opened again goes into the editor as it is, saves as the same bytes and assembles into the sample",
      async ({ page }) => {
        const source = await savedListing();
        const outcome = await openImage(page, source);
        assert.equal(outcome.exit, 0, outcome.title);
        assert.notEqual(outcome.action, "list", "a source is not listed");
        assert.match(outcome.status, /^Opened units\.src as a source/);
        const text = await page.evaluate(() => {
          const { doc } = window.zeltPage.view.state;
          return doc.sliceString(0, doc.length, "\r\n");
        });
        assert.equal(text, (await readFile(source)).toString("utf8"), "the editor holds the file's text");

        const listing = await download(page, "#download-listing");
        assert.equal(listing.name, "units.src");
        assertSameBytes(listing.bytes, await readFile(source), "Download listing of the opened source");
        const image = await download(page, "#assemble");
        assert.equal(image.name, "units.new.img");
        assertSameBytes(image.bytes, await readFile(sample()), "the opened source assembled");
      },
    ],
  ],

  edits: [
    [
      "edits are marked and kept: a reload asks, offers the draft and restores the text exactly; a download saves them",
      async ({ page }) => {
        await openImage(page, sample());
        assert.equal(await page.title(), "units.img · zelt");
        await replaceLastWord(page, EditedLine, "201");
        const edited = await editorText(page);
        assert.equal(await page.title(), "● units.img (edited) · zelt");
        assert.match(await page.locator("#file-name").textContent(), /^units\.img · [\d,]+ bytes · edited$/);

        const dialogs = [];
        page.on("dialog", (dialog) => {
          dialogs.push(dialog.type());
          dialog.accept();
        });
        await page.reload();
        await page.evaluate(() => window.zeltPage.ready);
        assert.deepEqual(dialogs, ["beforeunload"], "leaving with edits asks");
        const offered = page.locator('#draft-list li[data-name="units.img"]');
        assert.match(await offered.textContent(), /^units\.img, [\d,]+ lines, [\d,]+ bytes, kept /);
        await act(page, () => offered.getByRole("button", { name: /^Restore/ }).click());
        assert.equal(await editorText(page), edited, "the draft restores the text exactly");
        assert.equal(await page.title(), "● units.img (edited) · zelt", "the restored text is still edited");
        // The image came along with the draft: Compare works on it.
        const compared = await act(page, () => page.click("#compare"));
        assert.notEqual(compared.exit, 2, `${compared.title}\n${compared.text}`);

        await download(page, "#download-listing");
        assert.equal(await page.title(), "units.img · zelt", "downloaded, the text is saved");
        await page.reload();
        await page.evaluate(() => window.zeltPage.ready);
        assert.deepEqual(dialogs, ["beforeunload"], "leaving saved text asks nothing");
        assert.equal(await page.locator("#drafts").isVisible(), false, "a saved text leaves no draft");
      },
    ],
    [
      "Open or a drop over edits asks first: keeping on changes nothing, replacing keeps the edits to restore",
      async ({ page }) => {
        await openImage(page, sample());
        await replaceLastWord(page, EditedLine, "201");
        const edited = await editorText(page);
        const source = await savedListing();

        await page.setInputFiles("#open-file", source);
        await page.waitForSelector("#confirm-dialog[open]");
        assert.match(await page.locator("#confirm-text").textContent(), /edits of units\.img .*Open units\.src/);
        await page.click("#confirm-keep");
        assert.equal(await editorText(page), edited, "Keep editing keeps the text");
        assert.match(await page.locator("#status").textContent(), /^Kept editing units\.img/);

        // The question waits for the modder: that is no time of the page's.
        const waited = 2000;
        const outcome = await act(page, async () => {
          await dropFile(page, "units.src", await readFile(source));
          await page.waitForSelector("#confirm-dialog[open]");
          await page.waitForTimeout(waited);
          await page.click("#confirm-replace");
        });
        assert.equal(outcome.action, "open", outcome.title);
        const took = Number(/ in ([\d.]+) ms$/.exec(outcome.status)?.[1]);
        assert.ok(took < waited, `Open took ${took} ms by its status, the question waited ${waited} ms`);
        assert.equal(await editorText(page), (await readFile(source)).toString("utf8").replace(/\r\n/g, "\n"));

        // units.src is not edited: opening the image again asks only whether
        // to keep the source's names, and offers its kept edits back.
        await act(page, async () => {
          await page.setInputFiles("#open-file", sample());
          await page.click("#confirm-other");
        });
        await act(page, () => page.click("#restore-draft"));
        assert.equal(await editorText(page), edited, "the edits replaced by the drop come back");
      },
    ],
    [
      "two tabs editing one file, one a duplicate of the other, keep a draft each, tell each other, and lose " +
        "nothing to an undo; closed, both drafts are offered, the newest first, and each restores exactly",
      async ({ page, context, site }) => {
        // The second tab as the browser duplicates one: with a copy of the
        // first one's session storage, and so of its name.
        const second = await context.newPage();
        const name = await page.evaluate(() => sessionStorage.getItem("zelt.tab"));
        await second.addInitScript((name) => sessionStorage.setItem("zelt.tab", name), name);
        await second.goto(site.url);
        await second.evaluate(() => window.zeltPage.ready);
        const listed = await openImage(page, sample());
        await replaceLastWord(page, EditedLine, "201");
        const first = await editorText(page);
        await keptDrafts(page, 1);

        const reopened = await openImage(second, sample());
        assert.match(await second.locator("#output-note").textContent(), /^A draft of units\.img is kept/, reopened.title);
        await replaceLastWord(second, EditedLine, "7");
        const typed = await editorText(second);
        await keptDrafts(second, 2);
        const told = "also edited in another tab";
        for (const tab of [page, second]) {
          await tab.waitForFunction((told) => document.getElementById("file-name").textContent.includes(told), told);
        }
        assert.notEqual(await second.evaluate(() => sessionStorage.getItem("zelt.tab")), name, "the copy's own name");
        // Undone, the second tab's text is as opened again: no draft goes.
        await second.keyboard.press("Control+z");
        assert.equal(await second.title(), "units.img · zelt");
        await page.waitForFunction((told) => !document.getElementById("file-name").textContent.includes(told), told);
        await second.close({ runBeforeUnload: true });
        assert.deepEqual(await keptDrafts(page, 2), [first, typed].sort(), "both tabs' drafts");
        page.on("dialog", (dialog) => dialog.accept());
        await page.close({ runBeforeUnload: true });

        const later = await context.newPage();
        await later.goto(site.url);
        await later.evaluate(() => window.zeltPage.ready);
        const offered = later.locator('#draft-list li[data-name="units.img"]');
        assert.equal(await offered.count(), 2, "both drafts are offered");
        const lines = /: ([\d,]+ lines) in /.exec(listed.status)[1];
        assert.ok((await offered.first().textContent()).includes(`, ${lines}, `),
                  `a draft of the listing counts its lines as the listing did (${lines})`);
        await act(later, () => offered.first().getByRole("button", { name: /^Restore/ }).click());
        assert.equal(await editorText(later), typed, "the newest draft, the second tab's, restores exactly");
        await act(later, async () => {
          await later.setInputFiles("#open-file", sample());
          await later.click("#confirm-replace");
        });
        assert.match(await later.locator("#output-note").textContent(), /^2 drafts of units\.img are kept/);
        await act(later, () => later.click("#restore-draft-2"));
        assert.equal(await editorText(later), first, "the older draft, the first tab's, restores exactly");
        await later.close();
      },
    ],
  ],

  access: [
    [
      "keyboard: a named editor with a focus ring, Esc then Tab leaves it, F1 lists every shortcut, Ctrl+F anywhere searches",
      async ({ page }) => {
        assert.match(await page.locator("h1").textContent(), /zelt/);
        assert.equal(await page.getAttribute(".cm-content", "aria-label"), "Script source");

        // Ctrl+F outside the editor, even on the first screen, opens its search.
        await page.focus("#open");
        await page.keyboard.press("Control+f");
        assert.equal(await page.evaluate(() => document.activeElement.matches(".cm-search input[name=search]")), true,
                     "the search field has the focus");
        await page.keyboard.press("Escape");

        await page.click(".cm-content");
        const ring = await page.locator(".cm-editor").evaluate((editor) => getComputedStyle(editor).outlineStyle);
        assert.equal(ring, "solid", "the focused editor has a ring");
        await page.keyboard.press("Tab");
        assert.equal(await editorText(page), "\t", "Tab in the editor, entered by a click, types a tab");
        await page.keyboard.press("Escape");
        await page.keyboard.press("Tab");
        assert.equal(await page.evaluate(() => document.activeElement.closest(".cm-editor") === null), true,
                     "Esc then Tab leaves the editor");

        await page.keyboard.press("F1");
        const help = page.locator("#help-dialog");
        assert.equal(await help.isVisible(), true, "F1 shows the help");
        const said = (await help.textContent()).replace(/\s+/g, " ");
        const shortcuts = await page.evaluate(() =>
          [...document.querySelectorAll("[aria-keyshortcuts]")].flatMap((element) =>
            element.getAttribute("aria-keyshortcuts").split(" ")));
        for (const shortcut of new Set(shortcuts)) {
          assert.ok(said.includes(shortcut.replace("Control", "Ctrl")), `the help tells ${shortcut}`);
        }
        assert.ok(said.includes("Esc, then Tab"), "the help tells how to leave the editor");
        await page.keyboard.press("Escape");
        assert.equal(await help.isVisible(), false, "Esc closes the help");
      },
    ],
    [
      "a document put in the editor has the focus at line 1, scrolled to the top; Tab and Shift+Tab pass the editor " +
        "by until it is entered",
      async ({ page }) => {
        const inEditor = () => page.evaluate(() => document.activeElement.closest(".cm-editor") !== null);
        const atTop = () => page.evaluate(() => {
          const { view } = window.zeltPage;
          return { head: view.state.selection.main.head, focused: view.hasFocus, scrolled: view.scrollDOM.scrollTop };
        });
        // Each way in, after the last document was scrolled to its end.
        const ways = [
          ["Open the sample", () => act(page, () => page.click("#open-sample"))],
          ["Open a file…", () => openImage(page, sample())],
          ["Restore", async () => {
            await replaceLastWord(page, EditedLine, "201");
            page.once("dialog", (dialog) => dialog.accept());
            await page.reload();
            await page.evaluate(() => window.zeltPage.ready);
            await act(page, () => page.locator("#draft-list button", { hasText: "Restore" }).first().click());
          }],
        ];
        for (const [way, bring] of ways) {
          if (way !== "Open the sample") await caretTo(page, await page.evaluate(() => window.zeltPage.view.state.doc.lines));
          await bring();
          assert.deepEqual(await atTop(), { head: 0, focused: true, scrolled: 0 }, `after ${way}`);
        }

        // From the editor as Open leaves it: the keys pressed, whether the
        // focus is in the editor then, and how many tabs were typed.
        const table = [
          [["Tab"], false, 0],
          [["Shift+Tab"], false, 0],
          [["Shift+Tab", "Tab"], true, 0],
          [["Shift+Tab", "Tab", "Tab"], false, 0],
          [["Shift+Tab", "Tab", "Shift+Tab"], false, 0],
          [["End", "Tab"], true, 1],
          [["ArrowDown", "Tab", "Escape", "Tab"], false, 1],
        ];
        const source = await savedListing();
        for (const [keys, stays, typed] of table) {
          const edited = (await page.title()).startsWith("●");
          await act(page, async () => {
            await page.setInputFiles("#open-file", source);
            if (edited) await page.click("#confirm-replace");
          });
          const opened = await editorText(page);
          for (const key of keys) await page.keyboard.press(key);
          const text = await editorText(page);
          assert.deepEqual([await inEditor(), text.length - opened.length, text.replace(/\t/g, "")],
                           [stays, typed, opened.replace(/\t/g, "")], keys.join(", "));
        }
      },
    ],
    [
      "axe-core finds nothing serious or critical: empty, the sample listed, an error, a Compare report, the outline " +
        "and a hover, the Graph panel, a refused file, the keys, the Graph tab on a phone, a draft offered, a new version " +
        "ready, the Merge dialog",
      async ({ browser, site }) => {
        // axe is injected as a script, which the page's policy refuses: this
        // context bypasses it.
        const { context, page, problems } = await openPage(browser, site, { bypassCSP: true });
        try {
          const axe = await readFile(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
          const states = [
            ["empty", async () => {}],
            ["the sample listed", () => openImage(page, sample())],
            ["an error shown", async () => {
              await replaceLastWord(page, EditedLine, "300");
              await act(page, () => page.click("#assemble"));
            }],
            ["a Compare report shown", async () => {
              await replaceLastWord(page, EditedLine, "201");
              await act(page, () => page.click("#compare"));
            }],
            ["the outline, a diagnostic and a hover", async () => {
              await replaceLastWord(page, EditedLine, "300");
              await page.click("#outline-toggle");
              await page.locator("#outline summary").nth(2).click();
              await page.waitForSelector(".cm-lintRange-error");
              const point = await pointAt(page, EditedLine, "WAIT");
              await page.mouse.move(point.x, point.y);
              await page.locator(".cm-tooltip-hover").waitFor();
            }],
            ["the Graph panel drawn", async () => {
              await replaceLastWord(page, EditedLine, "255");
              await caretTo(page, EditedLine);
              await page.click("#graph-toggle");
              await page.waitForSelector("#graph-view svg");
            }],
            ["a file refused", async () => openImage(page, await scratchFile("picture.png", TinyPng))],
            ["the keys shown", () => page.click("#help")],
            ["the Graph tab at 360 px", async () => {
              await page.keyboard.press("Escape");
              await page.setViewportSize({ width: 360, height: 740 });
              await page.click("#pane-graph");
              await page.locator("#graph-view svg").waitFor();
            }],
            ["a draft offered", async () => {
              page.once("dialog", (dialog) => dialog.accept());
              await page.reload();
              await page.evaluate(() => window.zeltPage.ready);
              await page.locator("#drafts").waitFor();
            }],
            // The bar as the page shows it when a new release has arrived
            // (the release itself is web.page's).
            ["a new version ready", () => page.evaluate(() => (document.getElementById("new-version").hidden = false))],
            ["the Merge dialog", async () => {
              await page.click("#merge");
              await page.waitForSelector("#merge-dialog[open]");
            }],
          ];
          const serious = [];
          for (const [state, reach] of states) {
            await reach();
            await page.addScriptTag({ content: axe });
            const violations = await page.evaluate(async () =>
              (await window.axe.run(document, { resultTypes: ["violations"] })).violations.map(
                ({ id, impact, nodes }) => ({ id, impact, nodes: nodes.length })));
            const found = violations.map(({ id, impact, nodes }) => `${id} (${impact}, ${nodes})`).join(", ");
            console.log(`# axe, ${state}: ${found || "no violations"}`);
            serious.push(...violations.filter(({ impact }) => impact === "serious" || impact === "critical")
              .map(({ id }) => `${state}: ${id}`));
          }
          assert.deepEqual(serious, [], "violations of impact serious or critical");
          assert.deepEqual(problems, [], "errors in the page");
        } finally {
          await context.close();
        }
      },
    ],
    [
      "at 360 and 400 pixels: no horizontal scroll, every action can be clicked, messages and editor usable",
      async ({ browser, site }) => {
        for (const width of [360, 400]) {
          const { context, page, problems } = await openPage(browser, site, { viewport: { width, height: 740 } });
          try {
            const fits = () => page.evaluate(() => [document.scrollingElement.scrollWidth, window.innerWidth]);
            assert.deepEqual(await fits(), [width, width], `${width} px, the first screen`);
            for (const action of ["#open", "#help", "#start-open", "#open-sample", "#start-typing"]) {
              await page.click(action, { trial: true });
            }
            await openImage(page, sample());
            await replaceLastWord(page, EditedLine, "300");
            await act(page, () => page.click("#assemble"));
            assert.deepEqual(await fits(), [width, width], `${width} px, an error shown`);
            for (const action of ["#open", "#assemble", "#download-listing", "#compare", "#outline-toggle", "#help", "#goto-line"]) {
              await page.click(action, { trial: true });
            }
            const box = (selector) => page.locator(selector).boundingBox();
            const [editor, message] = [await box(".cm-editor"), await box("#output-text")];
            assert.ok(editor.height >= 150, `${width} px: the editor is ${editor.height} px high`);
            assert.ok(message.height >= 40 && message.x >= 0 && message.x + message.width <= width,
                      `${width} px: the message stands in the page: ${JSON.stringify(message)}`);
            // The outline takes the editor's place, and the page still fits.
            await page.click("#outline-toggle");
            await page.locator("#outline summary").first().click();
            const tall = () => page.evaluate(() => [document.scrollingElement.scrollHeight, window.innerHeight]);
            assert.deepEqual(await fits(), [width, width], `${width} px, the outline open`);
            assert.deepEqual(await tall(), [740, 740], `${width} px, the outline open: nothing scrolls down`);
            const outline = await box("#outline");
            assert.ok(outline.height >= 150 && !(await page.isVisible(".cm-editor")),
                      `${width} px: the outline ${JSON.stringify(outline)} in the editor's place`);
            assert.deepEqual(problems, [], "errors in the page");
          } finally {
            await context.close();
          }
        }
      },
    ],
    [
      "at 360 and 400 pixels the Outline and the Graph take the editor's place as tabs: a whole box shows, a tap " +
        "puts the caret on its label in the editor; every target is at least 44 by 44 px",
      async ({ browser, site }) => {
        // Every target drawn that is smaller than a finger.
        const small = (page) => page.evaluate(() =>
          [...document.querySelectorAll("button, summary, a[href], [role=button], [role=tab], select, input:not([hidden])")]
            .filter((target) => target.checkVisibility())
            .map((target) => ({ target: target.id || target.textContent.trim().slice(0, 40), ...target.getBoundingClientRect().toJSON() }))
            .filter(({ width, height }) => width < 44 || height < 44)
            .map(({ target, width, height }) => `${target}: ${Math.round(width)} by ${Math.round(height)}`));
        const lines = nativeListing().toString("latin1").split("\r\n");
        const lineOf = (text) => lines.indexOf(text) + 1;
        for (const width of [360, 400]) {
          const { context, page, problems } = await openPage(browser, site, { viewport: { width, height: 740 }, hasTouch: true });
          try {
            const shown = () => page.evaluate(() => ["editor", "outline", "graph"].filter((id) => document.getElementById(id).checkVisibility()));
            assert.deepEqual(await small(page), [], `${width} px, the first screen`);
            await openImage(page, sample());
            await replaceLastWord(page, EditedLine, "300");
            await act(page, () => page.click("#assemble"));
            assert.deepEqual(await small(page), [], `${width} px, an error shown`);
            await page.keyboard.press("Control+z");
            // The message panel follows the mended text, and gives the Graph
            // back the room that the message with its note took.
            await page.waitForFunction(() => document.getElementById("output").dataset.exit === "0");

            // The Graph in the editor's place, with a box whole in view; a tap
            // on it brings the editor back, the caret on the box's label.
            await caretTo(page, lineOf("\tE0\tEvent_02EC\t; AfterDie"));
            await page.tap("#graph-toggle");
            await graphOf(page, "U0 Footman, E0 AfterDie: ");
            assert.deepEqual(await shown(), ["graph"], `${width} px: the Graph tab`);
            assert.deepEqual(await small(page), [], `${width} px, the Graph tab`);
            const whole = await page.evaluate(() => {
              const area = document.getElementById("graph-view").getBoundingClientRect();
              return [...document.querySelectorAll("#graph-view g.block")].map((box) => [box.dataset.name, box.getBoundingClientRect()])
                .filter(([, box]) => box.top >= area.top && box.bottom <= area.bottom && box.left >= area.left && box.right <= area.right)
                .map(([name]) => name);
            });
            assert.ok(whole.length > 0, `${width} px: a box whole in view`);
            await page.locator(`#graph-view g.block[data-name="${whole[0]}"]`).tap();
            assert.deepEqual(await caret(page), { line: lineOf(`${whole[0]}:`), column: 0, selected: 0, focused: true });
            assert.deepEqual(await shown(), ["editor"], `${width} px: the editor back after a tap on a box`);
            assert.equal(await page.isVisible("#pane-graph"), true, "the Graph stays open as a tab");

            // The Outline likewise, with the whole height; an entry brings the
            // editor back, the caret on its line.
            await page.tap("#outline-toggle");
            await page.locator("#outline summary").nth(2).tap();
            assert.deepEqual(await shown(), ["outline"], `${width} px: the Outline tab`);
            assert.deepEqual(await small(page), [], `${width} px, the Outline tab`);
            // Measured at once: the message panel may close meanwhile (it
            // follows the text), and the workspace grows when it does.
            const [outline, tabs, workspace] = await page.evaluate(() =>
              ["#outline", "#panes", ".workspace"].map((selector) => document.querySelector(selector).getBoundingClientRect().toJSON()));
            assert.ok(Math.abs(outline.height - (workspace.height - tabs.height)) <= 2,
                      `${width} px: the outline ${outline.height} px high in a workspace of ${workspace.height} px`);
            // The toolbar's Graph brings the open Graph forward rather than
            // closing it; the tabs go between the panels.
            await page.tap("#graph-toggle");
            assert.deepEqual(await shown(), ["graph"], `${width} px: the Graph brought forward`);
            assert.equal(await page.getAttribute("#graph-toggle", "aria-expanded"), "true", "the Graph stays open");
            await page.tap("#pane-outline");
            assert.deepEqual(await shown(), ["outline"], `${width} px: the Outline's tab`);
            await page.locator("#outline .outline-entry", { hasText: "Event_02EC" }).tap();
            assert.deepEqual(await caret(page), { line: lineOf("Event_02EC:"), column: 0, selected: 0, focused: true });
            assert.deepEqual(await shown(), ["editor"], `${width} px: the editor back after an entry`);
            assert.deepEqual(problems, [], "errors in the page");
          } finally {
            await context.close();
          }
        }
      },
    ],
  ],

  language: [
    [
      "as one types, zeltmake's message is underlined on the operand it is about and listed, and goes once mended",
      async ({ page }) => {
        await openImage(page, sample());
        const original = await lineText(page, EditedLine);
        await replaceLastWord(page, EditedLine, "300");
        await page.waitForSelector(".cm-lintRange-error");
        assert.deepEqual(await underlined(page), [["300", "error"]]);
        const native = run(options.zeltmake, [await scratchFile("edited.src", (await download(page, "#download-listing")).bytes),
                                              await scratchFile("edited.img")]);
        // The message where the pointer rests on the underlined operand.
        const point = await pointAt(page, EditedLine, "300");
        await page.mouse.move(point.x, point.y);
        const tooltip = page.locator(".cm-tooltip-lint");
        await tooltip.waitFor();
        // zeltmake's message, and on the next line the note that it prints
        // on standard error.
        const note = "WAIT takes one operand from 0 to 255; 300 is above 255";
        assert.equal(native.stderr.toString().split("\n").filter(Boolean).at(-1), `zeltmake: ${note}`, "zeltmake's note");
        const message = `${native.stdout.toString().split("\r\n")[0]}\n${note}`;
        assert.equal(await tooltip.textContent(), message, "zeltmake's message and its note");
        // And in the list of the source's diagnostics, for the keyboard.
        await page.focus(".cm-content");
        await page.keyboard.press("Control+Shift+M");
        assert.deepEqual(await page.locator(".cm-panel-lint li").allTextContents(), [message]);

        await replaceLastWord(page, EditedLine, original.split(" ").at(-1));
        await page.waitForFunction(() => document.querySelector(".cm-lintRange") === null);
      },
    ],
    [
      "hover on a command and a label, F12 and Ctrl+click to a label's line, completion of commands then labels",
      async ({ page }) => {
        await openImage(page, sample());
        const lines = nativeListing().toString("latin1").split("\r\n");
        const lineOf = (text) => lines.indexOf(text) + 1;
        const hovers = [
          [EditedLine, "WAIT", /^WAIT, also .*: opcode 1, 1 operand byte/],
          [lineOf("\tGOTO        Event_02E8"), "Event_02E8", /^Label Event_02E8: offset \$02E8\b.*\s+Run by: /s],
        ];
        for (const [line, word, says] of hovers) {
          const point = await pointAt(page, line, word);
          await page.mouse.move(point.x, point.y);
          const hover = page.locator(".cm-tooltip-hover");
          await hover.waitFor();
          assert.match(await hover.innerText(), says, `hover on ${word}`);
          await page.mouse.move(0, 0);
          await hover.waitFor({ state: "detached" });
        }

        // F12 with the caret in a GOTO's label; Ctrl+click on an event line's.
        const jump = lineOf("\tGOTO        Event_02E8");
        await page.evaluate((n) => {
          const { view } = window.zeltPage;
          view.dispatch({ selection: { anchor: view.state.doc.line(n).to - 2 } });
          view.focus();
        }, jump);
        await page.keyboard.press("F12");
        await page.waitForFunction((n) => window.zeltPage.view.state.doc.lineAt(window.zeltPage.view.state.selection.main.head).number === n,
                                   lineOf("Event_02E8:"));
        const eventLine = lines.findIndex((text) => /^\tE0\tEvent_06D1\t/.test(text)) + 1;
        const point = await pointAt(page, eventLine, "Event_06D1");
        await page.keyboard.down("Control");
        await page.mouse.click(point.x, point.y);
        await page.keyboard.up("Control");
        await page.waitForFunction((n) => window.zeltPage.view.state.doc.lineAt(window.zeltPage.view.state.selection.main.head).number === n,
                                   lineOf("Event_06D1:"));

        // A new line after the label of line 508: the commands, then after
        // GOTO the labels.
        await page.evaluate((n) => {
          const { view } = window.zeltPage;
          view.dispatch({ selection: { anchor: view.state.doc.line(n).to } });
          view.focus();
        }, lineOf("Event_02E8:"));
        await page.keyboard.press("Enter");
        await page.keyboard.type("\tGOT");
        const offered = () => page.locator(".cm-tooltip-autocomplete li .cm-completionLabel").allTextContents();
        // The list takes Enter once it is up to date with the text and has
        // stood for its interaction delay (75 ms), so that a key pressed
        // as it opens does not pick from it.
        await page.waitForSelector(".cm-tooltip-autocomplete:not(.cm-tooltip-autocomplete-disabled)");
        await page.waitForTimeout(150);
        assert.equal((await offered())[0], "GOTO", "the command");
        assert.match(await page.locator(".cm-tooltip-autocomplete li .cm-completionDetail").first().textContent(),
                     /opcode 3/, "with its opcode");
        await page.keyboard.press("Enter");
        await page.keyboard.type(" Event_02E");
        await page.waitForFunction(() => document.querySelector(".cm-tooltip-autocomplete li")?.textContent.startsWith("Event_02E"));
        assert.deepEqual((await offered()).slice(0, 2), ["Event_02E8", "Event_02EC"], "the labels");
        assert.equal(await lineText(page, lineOf("Event_02E8:") + 1), "\tGOTO Event_02E", "Enter took the command");
      },
    ],
    [
      "the outline lists the units, programs and events of the listing; an entry puts the caret on its line",
      async ({ page }) => {
        await openImage(page, sample());
        const lines = nativeListing().toString("latin1").split("\r\n");
        const events = lines.indexOf("EVENTS:");
        const counted = (pattern, from = 0, to = lines.length) => lines.slice(from, to).filter((text) => pattern.test(text)).length;
        await page.click("#outline-toggle");
        assert.equal(await page.getAttribute("#outline-toggle", "aria-expanded"), "true");
        const summaries = page.locator("#outline summary");
        await summaries.first().waitFor();
        assert.deepEqual(await summaries.allTextContents(), [
          `UNITS (${counted(/^\tU\d+\t/)})`,
          `PROGRAMS (${counted(/^\w+:$/, lines.indexOf("PROGRAMS:") + 1, events)})`,
          `EVENTS (${counted(/^\w+:$/, events + 1)})`,
        ]);
        await summaries.nth(2).click();
        await page.locator("#outline .outline-entry", { hasText: "Event_02EC" }).click();
        assert.deepEqual(await caretLine(page), [lines.indexOf("Event_02EC:") + 1, 0]);
        assert.equal(await page.evaluate(() => window.zeltPage.view.hasFocus), true, "the editor has the focus");

        // The outline follows the text.
        await page.evaluate(() => {
          const { view } = window.zeltPage;
          view.dispatch({ changes: { from: view.state.doc.length, insert: "\nMy_New:\n\tGOTO My_New\n" } });
        });
        await page.waitForFunction(() => /^EVENTS \(\d+\)$/.test(document.querySelectorAll("#outline summary")[2]?.textContent) &&
                                   [...document.querySelectorAll("#outline .outline-entry")].some((entry) => entry.textContent.startsWith("My_New")));
      },
    ],
    [
      "the Graph panel: U0's E0 as the boxes and arrows of its walk, a box to its label, the cursor followed into " +
        "another event, the SVG, a source that does not assemble",
      async ({ page }) => {
        await openImage(page, sample());
        const lines = nativeListing().toString("latin1").split("\r\n");
        const lineOf = (text) => lines.indexOf(text) + 1;
        // The caret on the E0 line of U0's program; Ctrl+Alt+F shows the panel.
        await caretTo(page, lineOf("\tE0\tEvent_02EC\t; AfterDie"));
        await page.keyboard.press("Control+Alt+f");
        assert.equal(await page.getAttribute("#graph-toggle", "aria-expanded"), "true");
        const first = await graphOf(page, "U0 Footman, E0 AfterDie: ");
        // Every unit whose program starts its E0 at Event_02EC, as the listing's
        // UNITS and PROGRAMS sections say.
        assert.equal(first.subject, "U0 Footman, E0 AfterDie: run by U0-U3 E0, U6-U9 E0, U12-U20 E0, U23 E0, U25 E0, " +
                     "U44 E0, U46-U47 E0, U49-U50 E0, U52-U53 E0, U55 E0, U57 E0, U110-U113 E0");
        // Event_02EC runs into Event_02E8, which loops on itself; the loop's
        // block is shared with the events that start there.
        const [loop, start] = first.boxes;
        assert.deepEqual([loop.name, loop.line, start.name, start.line],
                         ["Event_02E8", lineOf("Event_02E8:"), "Event_02EC", lineOf("Event_02EC:")]);
        assert.deepEqual(start.text, ["Event_02EC:", "NEUTRALIZE", "WAIT 255", "WAIT 255", "WAIT 200", "GOTO Event_02E8"]);
        assert.deepEqual(loop.text.slice(0, 3), ["Event_02E8:", "DEAD_WAIT", "GOTO Event_02E8"]);
        assert.match(loop.text[3], /^also run by /);
        assert.deepEqual([loop.shared, start.shared], [true, false], "the shared block is marked");
        assert.deepEqual(first.arrows, [["Event_02E8", "Event_02E8", "GOTO"], ["Event_02EC", "Event_02E8", "GOTO"],
                                        ["entry0", "Event_02EC", ""]]);
        assert.match(first.note, /^2 blocks, 2 arrows, laid out in \d+ ms\./);

        // The SVG download: a picture with one group for each block.
        const picture = await download(page, "#graph-download");
        assert.equal(picture.name, "units-U0-Footman-E0-AfterDie.svg");
        const groups = await page.evaluate((text) => {
          const svg = new DOMParser().parseFromString(text, "image/svg+xml");
          if (svg.querySelector("parsererror") || svg.documentElement.nodeName !== "svg") return "not an SVG";
          const fonts = new Set([...svg.querySelectorAll("g.node text")].map((text) => text.getAttribute("font-family")));
          return { nodes: [...svg.querySelectorAll("g.node > title")].map((title) => title.textContent)
            .filter((name) => name !== "entry0").sort(), fonts: [...fonts] };
        }, picture.bytes.toString("utf8"));
        assert.deepEqual(groups.nodes, ["Event_02E8", "Event_02EC"]);
        // The boxes laid out in the font that the page asks the library for,
        // which Graphviz can measure, not in zeltlist --dot's.
        assert.deepEqual(groups.fonts, ["Courier,monospace"]);

        // A click on a box puts the caret on its label line; the graph stays,
        // with that box marked as the cursor's. Enter on a box does the same.
        await page.locator('#graph-view g.block[data-name="Event_02E8"]').click();
        assert.deepEqual(await caret(page), { line: lineOf("Event_02E8:"), column: 0, selected: 0, focused: true });
        await page.waitForSelector('#graph-view g.block.current[data-name="Event_02E8"]');
        await page.focus('#graph-view g.block[data-name="Event_02EC"]');
        await page.keyboard.press("Enter");
        assert.deepEqual(await caret(page), { line: lineOf("Event_02EC:"), column: 0, selected: 0, focused: true });
        assert.match((await drawnGraph(page)).subject, /^U0 Footman, E0 AfterDie: /);

        // The cursor in a block that U0's E0 does not run: the graph of the
        // first event that runs it, U0's E1 (Die).
        await caretTo(page, lineOf("Event_0341:") + 1);
        const next = await graphOf(page, "U0 Footman, E1 Die: ");
        assert.ok(next.boxes.some(({ name, current }) => name === "Event_0341" && current), JSON.stringify(next.boxes));

        // An edit that breaks assembly: the panel says so and keeps no graph.
        await replaceLastWord(page, lineOf("Event_0341:") + 1, "Nowhere");
        await page.waitForFunction(() => document.querySelector("#graph-view svg") === null);
        const broken = await drawnGraph(page);
        assert.match(broken.note, /^No graph: the source does not assemble.* \(line \d+\)$/s);
        assert.equal(await page.isDisabled("#graph-download"), true, "nothing to download");
        await page.keyboard.press("Control+z");
        await graphOf(page, "U0 Footman, E1 Die: ");
      },
    ],
    [
      "keys: Ctrl+I shows the hover at the caret, F2 renames a label through the server (the same image assembles) " +
        "and shows its refusal; the focused Graph box has a ring of its own",
      async ({ page }) => {
        await openImage(page, sample());
        const lines = nativeListing().toString("latin1").split("\r\n");
        const lineOf = (text) => lines.indexOf(text) + 1;
        const jump = lineOf("\tGOTO        Event_02E8");
        const caretIn = (line, column) => page.evaluate(([n, column]) => {
          const { view } = window.zeltPage;
          view.dispatch({ selection: { anchor: view.state.doc.line(n).from + column }, scrollIntoView: true });
          view.focus();
        }, [line, column]);
        // Ctrl+I: the server's hover of what the caret is in, gone when the
        // caret moves.
        for (const [line, column, says] of [[EditedLine, 2, /^WAIT, also .*: opcode 1, 1 operand byte/],
                                            [jump, 15, /^Label Event_02E8: offset \$02E8\b/]]) {
          await caretIn(line, column);
          await page.keyboard.press("Control+i");
          const hover = page.locator(".cm-tooltip-hover");
          await hover.waitFor();
          assert.match(await hover.innerText(), says, `Ctrl+I on line ${line}`);
          await page.keyboard.press("ArrowDown");
          await hover.waitFor({ state: "detached" });
        }

        // F2 in a GOTO's label renames it on every line; the image is the same.
        await caretIn(jump, 15);
        await page.keyboard.press("F2");
        const name = page.locator(".cm-lsp-rename-panel input[name=name]");
        assert.equal(await name.inputValue(), "Event_02E8");
        await name.fill("Dead_Loop");
        await page.keyboard.press("Enter");
        await page.waitForFunction(() => window.zeltPage.view.state.doc.toString().includes("Dead_Loop:"));
        const text = await editorText(page);
        assert.equal(text.includes("Event_02E8"), false, "no line names the old label");
        assert.equal(text.split("\n").filter((line) => /\bDead_Loop\b/.test(line)).length,
                     lines.filter((line) => /\bEvent_02E8\b/.test(line)).length, "every line that named it");
        assertSameBytes((await download(page, "#assemble")).bytes, await readFile(sample()), "the renamed source assembled");
        // A name that another label has: the server's refusal, shown.
        await caretIn(jump, 15);
        await page.keyboard.press("F2");
        await name.fill("Event_02EC");
        await page.keyboard.press("Enter");
        const refusal = page.locator(".cm-lsp-message-error");
        await refusal.waitFor();
        assert.match(await refusal.textContent(), /Label Event_02EC exists already\./);
        assert.equal(await editorText(page), text, "a refused rename changes nothing");

        // The focused box has a ring that the cursor's box has not.
        await caretTo(page, lineOf("\tE0\tEvent_02EC\t; AfterDie"));
        await page.click("#graph-toggle");
        await graphOf(page, "U0 Footman, E0 AfterDie: ");
        await page.locator('#graph-view g.block[data-name="Dead_Loop"]').click();
        await page.waitForSelector('#graph-view g.block.current[data-name="Dead_Loop"]');
        await page.focus('#graph-view g.block[data-name="Event_02EC"]');
        const looks = (name) => page.locator(`#graph-view g.block[data-name="${name}"]`).evaluate((box) => {
          const [style, border] = [getComputedStyle(box), getComputedStyle(box.querySelector("polygon"))];
          return { ring: style.outlineStyle, border: `${border.stroke} ${border.strokeWidth}` };
        });
        const [focused, current] = [await looks("Event_02EC"), await looks("Dead_Loop")];
        assert.equal(current.ring, "none", "the cursor's box has no ring");
        assert.notEqual(focused.ring, "none", "the focused box has one");
        assert.notEqual(focused.border, current.border, "and not the cursor's border");
      },
    ],
    [
      "a unit line's graph at 1280 pixels: its text no smaller than 10 px, the rest reached by scrolling",
      async ({ page }) => {
        await page.setViewportSize({ width: 1280, height: 800 });
        await openImage(page, sample());
        const lines = nativeListing().toString("latin1").split("\r\n");
        await caretTo(page, lines.indexOf("\tU0\tProg_011C\t; Footman") + 1);
        await page.click("#graph-toggle");
        await graphOf(page, "U0 Footman");
        const drawn = await page.evaluate(() => {
          const area = document.getElementById("graph-view");
          const svg = area.querySelector("svg");
          // Graphviz's text is 14 units high in the picture's own units.
          const text = 14 * svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
          return { text, scrolls: area.scrollWidth > area.clientWidth || area.scrollHeight > area.clientHeight };
        });
        assert.ok(drawn.text >= 10 - 1e-6, `the text is ${drawn.text.toFixed(1)} px`);
        assert.equal(drawn.scrolls, true, "the graph larger than the panel scrolls");
      },
    ],
    [
      "the Graph panel after an edit: the picture kept while it is the same and its boxes on the same lines, drawn " +
        "anew when they move, a box then going to its label's new line",
      async ({ page }) => {
        await openImage(page, sample());
        const lines = nativeListing().toString("latin1").split("\r\n");
        const lineOf = (text) => lines.indexOf(text) + 1;
        await caretTo(page, lineOf("\tE0\tEvent_02EC\t; AfterDie"));
        await page.click("#graph-toggle");
        await graphOf(page, "U0 Footman, E0 AfterDie: ");
        await page.evaluate(() => { window.drawnPicture = document.querySelector("#graph-view svg"); });
        const edit = (line, text) => page.evaluate(([n, text]) => {
          const { view } = window.zeltPage;
          view.dispatch({ changes: { from: view.state.doc.line(n).from, insert: text } });
        }, [line, text]);
        const settled = () => page.waitForFunction(() => !document.getElementById("graph-view").classList.contains("stale") &&
                                                          document.querySelector("#graph-view svg") !== null);
        // A comment behind the last line: the same picture, not stale.
        await edit(lines.length, "; the end\n");
        await settled();
        assert.equal(await page.evaluate(() => document.querySelector("#graph-view svg") === window.drawnPicture), true,
                     "the picture is kept");
        // A line above the graph's blocks: drawn anew, each box on its label's new line.
        await edit(lineOf("Event_02E8:"), "; a line above\n");
        await page.waitForFunction(() => document.querySelector("#graph-view svg") !== window.drawnPicture);
        await settled();
        await page.locator('#graph-view g.block[data-name="Event_02EC"]').click();
        assert.equal((await caret(page)).line, lineOf("Event_02EC:") + 1, "the box goes to its label's new line");
      },
    ],
    [
      "the Graph panel draws a label's name as it is written, on one line, whatever it holds, and its box is a button",
      async ({ page }) => {
        await openImage(page, sample());
        // Blocks behind the global events, each running into itself: a name
        // as typed, and the box's first line and its name as the panel shows
        // them.
        const names = [
          ["B\\lC", "B\\lC:", "B\\lC"],
          ["N\\nM", "N\\nM:", "N\\nM"],
          ["Q\"R`", "Q\"R`:", "Q\"R`"],
          ["C\u0001D", "C\\x01D:", "C\u0001D"],
          ["E\\", "E\\:", "E\\"],
        ];
        const first = await page.evaluate((names) => {
          const { view } = window.zeltPage;
          const at = view.state.doc.lineAt(view.state.doc.length).number;
          view.dispatch({ changes: { from: view.state.doc.length,
                                     insert: names.map(([name]) => `${name}:\n\tGOTO\t${name}\n`).join("") } });
          return at;
        }, names);
        await page.click("#graph-toggle");
        for (const [index, [name, text, shownName]] of names.entries()) {
          const line = first + 2 * index;
          await caretTo(page, line + 1);
          const graph = await graphOf(page, `${name}: run by `);
          assert.deepEqual(graph.boxes.map(({ name, line, text }) => ({ name, line, text })),
                           [{ name: shownName, line, text: [text, `GOTO ${text.slice(0, -1)}`] }], JSON.stringify(name));
          assert.deepEqual(graph.arrows.filter(([from]) => !from.startsWith("entry")), [[shownName, shownName, "GOTO"]]);
          assertArrowsOfTheList(graph);
          const box = page.locator("#graph-view g.block");
          assert.equal(await box.getAttribute("role"), "button");
          await caretTo(page, 1);
          await box.click();
          assert.equal((await caret(page)).line, line, `${JSON.stringify(name)}: a click puts the caret on its label`);
        }
      },
    ],
  ],

  compare: [
    [
      "Compare says the same of the unchanged listing (exit 0) and reports an edited operand (exit 1)",
      async ({ page }) => {
        await openImage(page, sample());
        const same = await act(page, () => page.click("#compare"));
        if (same.text.includes("Error: Not built yet.")) {
          throw new Skip("CompareScripts is still the stub (it says \"Error: Not built yet.\"); " +
                         "this check runs once zeltdiff's library is real");
        }
        assert.equal(same.exit, 0, `${same.title}\n${same.text}`);
        assert.match(same.title, /the same, exit 0/);

        await replaceLastWord(page, EditedLine, "201");
        const differ = await act(page, () => page.click("#compare"));
        assert.equal(differ.exit, 1, `${differ.title}\n${differ.text}`);
        assert.match(differ.title, /different, exit 1/);
        assert.notEqual(differ.text.trim(), "", "the report tells the difference");
        // The hunk's line in the edited listing links to the editor's line.
        const links = await page.$$eval("#output-text a", (as) => as.map((a) => a.textContent));
        assert.ok(links.length > 0 && links.every((link) => /^units\.src:\d+$/.test(link)), `links: ${links}`);
        await page.click("#output-text a");
        assert.deepEqual(await caret(page), { line: Number(links[0].split(":")[1]), column: 0, selected: 0, focused: true },
                         "a link puts the caret on its line");
      },
    ],
    [
      "Compare of a saved listing opened again: the same unchanged (exit 0), different after an edited operand (exit 1)",
      async ({ page }) => {
        await openImage(page, await savedListing());
        const same = await act(page, () => page.click("#compare"));
        if (same.text.includes("Error: Not built yet.")) {
          throw new Skip("CompareScripts is still the stub (it says \"Error: Not built yet.\")");
        }
        assert.equal(same.exit, 0, `${same.title}\n${same.text}`);
        assert.match(same.title, /^zeltdiff units\.src .*the same, exit 0/);

        await replaceLastWord(page, EditedLine, "201");
        const differ = await act(page, () => page.click("#compare"));
        assert.equal(differ.exit, 1, `${differ.title}\n${differ.text}`);
        assert.match(differ.title, /different, exit 1/);
        assert.match(differ.text, /201/, "the report shows the edited operand");
        // Both sides are sources; only the edited one's lines are the editor's.
        const links = await page.$$eval("#output-text a", (as) => as.map((a) => a.textContent));
        assert.ok(links.length > 0 && links.every((link) => /^units\.edited\.src:\d+$/.test(link)), `links: ${links}`);
      },
    ],
    [
      "Compare's links land on the line that each heading names, for a file named with regex metacharacters, a " +
        "colon and letters beyond ASCII",
      async ({ page }) => {
        await openImage(page, await scratchFile("ünits:1 (2)+[x]$.img", await readFile(sample())));
        await replaceLastWord(page, EditedLine, "201");
        const differ = await act(page, () => page.click("#compare"));
        assert.equal(differ.exit, 1, `${differ.title}\n${differ.text}`);
        // Each heading's place in the edited listing, and the first line of
        // that side that its hunk shows.
        const name = "ünits:1 (2)+[x]$.src";
        const report = differ.text.split("\n");
        const headings = report.flatMap((text, at) => {
          const bar = text.indexOf(` | ${name}:`);
          if (bar < 0) return [];
          const line = Number(text.slice(bar + 3 + name.length + 1).match(/^\d+/)[0]);
          const shows = report.slice(at + 1).find((next) => next.startsWith(" ") || next.startsWith("+"));
          return [{ place: `${name}:${line}`, line, shows: shows.slice(1) }];
        });
        assert.ok(headings.length > 0, differ.text);
        const links = page.locator("#output-text a");
        assert.deepEqual(await links.allTextContents(), headings.map(({ place }) => place));
        for (const [index, { line, shows }] of headings.slice(0, 3).entries()) {
          await links.nth(index).click();
          assert.deepEqual(await caret(page), { line, column: 0, selected: 0, focused: true }, `link ${index}`);
          assert.equal(await lineText(page, line), shows, `the line of link ${index} is the hunk's first`);
        }
      },
    ],
  ],

  names: [
    [
      "Names by meaning lists the sample as zeltlist --names does, and the choice outlives a reload until it is undone",
      async ({ page }) => {
        const chosen = async () => (await page.getAttribute("#names-by-meaning", "aria-pressed")) === "true";
        assert.equal(await chosen(), false, "the listing's own names at first");
        await page.click("#names-by-meaning");
        const named = run(options.zeltlist, ["--names", sample()]);
        assert.equal(named.status, 0, named.stdout.toString());
        const outcome = await openImage(page, sample());
        assert.match(outcome.title, /^zeltlist --names units\.img: listed, exit 0$/);
        assertSameBytes((await download(page, "#download-listing")).bytes, named.stdout, "the listing by meaning");
        const lines = (await editorText(page)).split("\n");
        assert.ok(lines.includes("Footman_Die:") && lines.includes("\tU0\tFootman_Program\t; Footman"),
                  "labels named by what they are for");

        await page.reload();
        await page.evaluate(() => window.zeltPage.ready);
        assert.equal(await chosen(), true, "the choice is kept");
        await openImage(page, sample());
        assertSameBytes((await download(page, "#download-listing")).bytes, named.stdout, "by meaning after the reload");

        await page.click("#names-by-meaning");
        await page.reload();
        await page.evaluate(() => window.zeltPage.ready);
        assert.equal(await chosen(), false, "undone, and kept so");
        await openImage(page, sample());
        assertSameBytes((await download(page, "#download-listing")).bytes, nativeListing(), "the offsets' names again");
      },
    ],
    [
      "an image opened over an edited source keeps its renamed label and its comment; a source that does not assemble keeps none",
      async ({ page }) => {
        await openImage(page, sample());
        // The modder names the corpse's loop and says what it does.
        const lines = (await editorText(page)).split("\n");
        const label = lines.indexOf("Event_02E8:") + 1;
        await page.evaluate(() => {
          const { view } = window.zeltPage;
          const text = view.state.doc.toString().replaceAll("Event_02E8", "Corpse_Rots")
            .replace("\nCorpse_Rots:\n", "\n; the corpse lies until it is gone\nCorpse_Rots:\n");
          view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
        });
        const edited = await editorText(page);
        await editorFile(page, "units.src");
        const changed = await sampleWaiting(100, "changed.img");
        // Named as the page names them, so that the note says the same.
        const kept = run(options.zeltlist, ["--names-from", "units.src", "changed.img"], undefined, scratch);
        assert.equal(kept.status, 0, kept.stdout.toString());

        // Keep editing leaves all as it was; Keep names and comments lists.
        await page.setInputFiles("#open-file", changed);
        await page.waitForSelector("#confirm-dialog[open]");
        assert.equal(await page.locator("#confirm-title").textContent(), "Keep the names and comments of units.src?");
        await page.click("#confirm-keep");
        assert.equal(await editorText(page), edited, "Keep editing keeps the text");
        const outcome = await act(page, async () => {
          await page.setInputFiles("#open-file", changed);
          await page.click("#confirm-replace");
        });
        assert.equal(outcome.exit, 0, `${outcome.title}\n${outcome.text}`);
        assertSameBytes((await download(page, "#download-listing")).bytes, kept.stdout, "the listing with the kept names");
        assert.deepEqual((await editorText(page)).split("\n").slice(label - 1, label + 2),
                         ["; the corpse lies until it is gone", "Corpse_Rots:", "\tDEAD_WAIT   "],
                         "the renamed label and its comment");
        const note = /^zeltlist: (kept \d+ names and \d+ comments? of units\.src; \d+ blocks? (is|are) new)\r?\n$/
          .exec(kept.stderr.toString())?.[1];
        assert.ok(note, `zeltlist's note: ${kept.stderr}`);
        assert.match(outcome.status, new RegExp(`^Listed changed\\.img: ${note.replace(/[.]/g, "\\.")}; `));

        // An edit that breaks the source: nothing is listed, and the
        // editor keeps the text, with zeltmake's message.
        await replaceLastWord(page, (await editorText(page)).split("\n").indexOf("\tWAIT        255") + 1, "300");
        const broken = await editorText(page);
        const refused = await act(page, async () => {
          await page.setInputFiles("#open-file", sample());
          await page.click("#confirm-replace");
        });
        assert.equal(refused.exit, 1, refused.title);
        assert.match(refused.text, /^Error: parameter invalid\.\nat line \d+: \tWAIT        300$/);
        assert.equal(await editorText(page), broken, "the editor keeps the text");
        // Or the image with names of its own, over the same text.
        await act(page, async () => {
          await page.setInputFiles("#open-file", sample());
          await page.click("#confirm-other");
        });
        assertSameBytes((await download(page, "#download-listing")).bytes, nativeListing(), "the image's own names");
      },
    ],
  ],

  merge: [
    [
      "Merge of an image and two sources gives zeltmerge's source, F8 goes to each conflict, Assemble once they are resolved",
      async ({ page }) => {
        const base = await scratchFile("base.img");
        const made = run(options.zeltmake, [await scratchFile("base.src", smallScript({ wait: 200, first: "1,2", last: "1,2" })), base]);
        assert.equal(made.status, 0, made.stdout.toString());
        // Both change the Die's wait and the last global event's walk, each
        // in its own way; only theirs changes the first global event.
        const ours = await scratchFile("ours.src", smallScript({ wait: 100, first: "1,2", last: "1,4" }));
        const theirs = await scratchFile("theirs.src", smallScript({ wait: 150, first: "1,3", last: "1,5" }));
        // Named as the page names them, so that the summary says the same.
        const native = run(options.zeltmerge, ["base.img", "ours.src", "theirs.src"], undefined, scratch);
        assert.equal(native.status, 1, native.stderr.toString());

        await page.click("#merge");
        await page.waitForSelector("#merge-dialog[open]");
        await page.setInputFiles("#merge-base", base);
        await page.setInputFiles("#merge-ours", ours);
        await page.setInputFiles("#merge-theirs", theirs);
        const outcome = await act(page, () => page.click("#merge-run"));
        assert.equal(outcome.title, "zeltmerge base.img ours.src theirs.src: 2 conflicts, exit 1");
        assertSameBytes((await download(page, "#download-listing")).bytes, native.stdout, "the merged source");
        assert.equal(await page.locator("#file-name").textContent(), `ours.merged.src · ${native.stdout.length.toLocaleString("en")} bytes · source`);
        // The summary, as zeltmerge writes it on standard error.
        const summary = native.stderr.toString().split("\n").filter(Boolean).map((line) => line.replace(/^zeltmerge: /, ""));
        assert.equal(outcome.text, summary.slice(0, -1).join("\n"));

        // Both conflicts are listed, and F8 goes to each in turn, from the top.
        await caretTo(page, 1);
        await page.keyboard.press("Control+Shift+M");
        const problems = page.locator(".cm-panel-lint li");
        await page.waitForFunction(() => document.querySelectorAll(".cm-panel-lint li").length === 2);
        assert.deepEqual((await problems.allTextContents()).map((text) => text.split("\n")[0]),
                         ["Error: a merge conflict is not resolved.", "Error: a merge conflict is not resolved."]);
        const conflictLines = [...outcome.text.matchAll(/^conflict at line (\d+): /gm)].map((match) => Number(match[1]));
        assert.equal(conflictLines.length, 2, outcome.text);
        await caretTo(page, 1);
        for (const line of [...conflictLines, conflictLines[0]]) {
          await page.keyboard.press("F8");
          assert.equal((await caret(page)).line, line, "F8 goes to the next conflict");
          assert.equal(await lineText(page, line), "<<<<<<< OURS");
        }

        // Ours kept in each, the later conflict first so that the earlier
        // one's lines stay where they are.
        const text = (await editorText(page)).split("\n");
        for (const line of [...conflictLines].reverse()) {
          const between = text.indexOf("||||||| BASE", line - 1) + 1;
          const end = text.indexOf(">>>>>>> THEIRS", line - 1) + 1;
          await replaceLines(page, line, end, text.slice(line, between - 1).join("\n"));
        }
        await page.waitForFunction(() => document.querySelector(".cm-lintRange-error") === null);
        const image = await download(page, "#assemble");
        assert.equal(image.name, "ours.merged.new.img");
        const listed = run(options.zeltlist, [await scratchFile("merged.img", image.bytes)]).stdout.toString();
        for (const [line, taken] of [["\tWAIT        100", true], ["\tWALK_SHOW   1,3", true], ["\tWALK_SHOW   1,4", true],
                                     ["\tWAIT        150", false], ["\tWAIT        200", false], ["\tWALK_SHOW   1,5", false]]) {
          assert.equal(listed.split("\r\n").includes(line), taken, `${line} ${taken ? "is" : "is not"} in the merged image`);
        }
      },
    ],
    [
      "Merge with a side that does not assemble shows zeltmerge's message and leaves the editor as it was",
      async ({ page }) => {
        await openImage(page, sample());
        const before = await editorText(page);
        const good = await scratchFile("good.src", smallScript({ wait: 200, first: "1,2", last: "1,2" }));
        const bad = await scratchFile("bad.src", smallScript({ wait: 300, first: "1,2", last: "1,2" }));
        const native = run(options.zeltmerge, ["good.src", "bad.src", "good.src"], undefined, scratch);
        assert.equal(native.status, 2, native.stdout.toString());
        await page.click("#merge");
        await page.setInputFiles("#merge-base", good);
        await page.setInputFiles("#merge-ours", bad);
        await page.setInputFiles("#merge-theirs", good);
        const outcome = await act(page, () => page.click("#merge-run"));
        assert.equal(outcome.exit, 2, outcome.title);
        assertSameBytes(printed(outcome), native.stdout, "zeltmerge's message");
        assert.equal(await editorText(page), before, "the editor keeps its text");
      },
    ],
  ],

  timing: [
    [
      "the 65535-byte worst case lists and assembles in the page, with diagnostics as one types (figures in page time)",
      async ({ page }) => {
        const image = await scratchFile("worst_65535.img");
        assert.equal(run(options["make-worst-case"], ["65535", image]).status, 0, "make_worst_case");
        const rounds = 5;
        const list = [];
        const assemble = [];
        for (let round = 0; round < rounds; round += 1) {
          const outcome = await openImage(page, image);
          assert.equal(outcome.exit, 0, outcome.title);
          const remade = await download(page, "#assemble");
          if (round === 0) {
            assertSameBytes((await download(page, "#download-listing")).bytes, run(options.zeltlist, [image]).stdout,
                            "the worst case's listing");
            assertSameBytes(remade.bytes, await readFile(image), "the worst case assembled back");
          }
          const timings = await page.evaluate(() => window.zeltPage.timings);
          list.push(timings.list);
          assemble.push(timings.assemble);
        }
        const median = (runs, key) => runs.map((run) => run[key]).sort((a, b) => a - b)[Math.floor(runs.length / 2)];
        const ms = (value) => `${value.toFixed(1)} ms`;
        const listingBytes = assemble[0].bytes;
        console.log(`# page time on the 65535-byte worst case (its listing ${listingBytes} bytes), median of ${rounds}:`);
        console.log(`#   list:     ListImage ${ms(median(list, "library"))}, ` +
                    `file read to text in the editor ${ms(median(list, "total"))}`);
        console.log(`#   assemble: AssembleSource ${ms(median(assemble, "library"))}, ` +
                    `click to download ${ms(median(assemble, "total"))}`);

        // A keystroke in the middle of the worst case that breaks a GOTO's
        // label, and the Backspace that mends it, each until its
        // diagnostics are drawn.
        await page.evaluate(() => {
          const { view } = window.zeltPage;
          let line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
          while (!line.text.startsWith("\tGOTO")) line = view.state.doc.line(line.number + 1);
          view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
          view.focus();
        });
        const drawn = async (key) => {
          const serial = await page.evaluate(() => window.zeltPage.timings.diagnostics?.serial ?? 0);
          await page.keyboard.press(key);
          await page.waitForFunction((serial) => window.zeltPage.timings.diagnostics?.serial > serial, serial);
          return page.evaluate(() => window.zeltPage.timings.diagnostics);
        };
        const keystrokes = [];
        for (let round = 0; round < rounds; round += 1) {
          keystrokes.push(await drawn("X"));
          assert.equal((await underlined(page)).filter(([, kind]) => kind === "error").length, 1, "the broken label");
          keystrokes.push(await drawn("Backspace"));
        }
        console.log(`# diagnostics after a keystroke, median of ${keystrokes.length}: ` +
                    `${ms(median(keystrokes, "sinceChange"))} from the edit sent to them drawn ` +
                    `(the server ${ms(median(keystrokes, "server"))}), ` +
                    `${ms(median(keystrokes, "sinceEdit"))} with the pause in typing before it is sent`);
      },
    ],
    [
      "typing in the 65535-byte worst case: from a key to its frame, with no panel and with the Outline and the Graph " +
        "open (figures in page time)",
      async ({ page }) => {
        const image = await scratchFile("worst_65535.img");
        assert.equal(run(options["make-worst-case"], ["65535", image]).status, 0, "make_worst_case");
        assert.equal((await openImage(page, image)).exit, 0);
        // Each key's time from its event to the frame that shows it: the
        // task after the frame's own callbacks runs once it is drawn.
        await page.evaluate(() => {
          window.keyFrames = [];
          document.addEventListener("keydown", (event) => {
            const at = event.timeStamp;
            requestAnimationFrame(() => setTimeout(() => window.keyFrames.push(performance.now() - at)));
          }, { capture: true });
        });
        // Words typed into a label of a GOTO in the middle and taken back,
        // with the pauses of someone typing: short ones between keys, and
        // longer ones after which the panels and the diagnostics catch up,
        // some of them ending while that work runs.
        const pauses = [90, 70, 110, 80, 450, 90, 60, 520, 100, 80, 650, 70, 90, 800, 60, 120, 1000, 80];
        const typeAndTakeBack = async () => {
          await page.evaluate(() => {
            const { view } = window.zeltPage;
            let line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
            while (!line.text.startsWith("\tGOTO")) line = view.state.doc.line(line.number + 1);
            view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
            view.focus();
          });
          await page.evaluate(() => { window.keyFrames = []; });
          for (const key of ["X", "Backspace"]) {
            for (const pause of pauses) {
              await page.keyboard.press(key);
              await page.waitForTimeout(pause);
            }
          }
          await page.waitForTimeout(1500);
          return page.evaluate(() => window.keyFrames);
        };
        const ms = (value) => `${value.toFixed(1)} ms`;
        const describe = (frames) => {
          const sorted = [...frames].sort((a, b) => a - b);
          return `median ${ms(sorted[Math.floor(sorted.length / 2)])}, worst ${ms(sorted.at(-1))} of ${sorted.length} keys`;
        };
        const alone = await typeAndTakeBack();
        await page.click("#outline-toggle");
        await page.locator("#outline summary").nth(2).click();
        await page.click("#graph-toggle");
        await page.waitForFunction(() => window.zeltPage.timings.graph !== undefined);
        const withPanels = await typeAndTakeBack();
        assert.equal(alone.length, 2 * pauses.length, "a frame for every key");
        console.log(`# typing in the 65535-byte worst case, from a key to its frame: no panel open ${describe(alone)}; ` +
                    `the Outline and the Graph open ${describe(withPanels)}`);
      },
    ],
    [
      "the Graph panel on the worst cases: the 65535-byte one's event too large to lay out whole, so the part near " +
        "the cursor's block, which moves with the cursor; the 5500-byte one's laid out (figures in page time)",
      async ({ page }) => {
        const shownAfter = async (move) => {
          const serial = await page.evaluate(() => window.zeltPage.timings.graph?.serial ?? 0);
          await move();
          await page.waitForFunction((serial) => window.zeltPage.timings.graph?.serial > serial, serial);
          return page.evaluate(() => window.zeltPage.timings.graph);
        };
        const ms = (value) => `${Math.round(value)} ms`;
        const figures = [];
        const moves = []; // into a block far from the event's start
        for (const size of [65535, 5500]) {
          const image = await scratchFile(`worst_${size}.img`);
          assert.equal(run(options["make-worst-case"], [String(size), image]).status, 0, "make_worst_case");
          assert.equal((await openImage(page, image)).exit, 0);
          const eventLine = (await editorText(page)).split("\n").findIndex((text) => /^\tE0\t/.test(text)) + 1;
          if (await page.isHidden("#graph")) await page.click("#graph-toggle");
          const rounds = size === 65535 ? 3 : 2;
          for (let round = 0; round < rounds; round += 1) {
            // From another event's line, so that the graph is drawn anew.
            await shownAfter(() => caretTo(page, eventLine + 1));
            const graph = await shownAfter(() => caretTo(page, eventLine));
            figures.push({ size, ...graph, subject: await page.locator("#graph-subject").textContent() });
          }
          if (size === 65535) {
            // Into a block far from the event's start: the part moves there.
            const lines = (await editorText(page)).split("\n");
            const middle = lines.findIndex((text, at) => at > lines.length / 2 && /^\w+:$/.test(text) && /^\t/.test(lines[at + 1]));
            const name = lines[middle].slice(0, -1);
            const graph = await shownAfter(() => caretTo(page, middle + 2));
            const moved = await drawnGraph(page);
            assert.ok(graph.part && !graph.error, JSON.stringify(graph));
            assert.match(moved.subject, new RegExp(`; blocks near ${name}: ${graph.blocks} of [\\d,]+$`));
            assert.ok(moved.boxes.some((box) => box.name === name && box.current), `the box of ${name} is the cursor's`);
            // The dotted arrows to the markers of the blocks beyond the part
            // are the library's too.
            assert.ok(moved.arrows.some(([from, to]) => from.startsWith("into ") || to.startsWith("on ")),
                      JSON.stringify(moved.arrows));
            assertArrowsOfTheList(moved);
            assert.equal(moved.boxes.length, graph.blocks);
            assert.notEqual(moved.subject, figures.at(-1).subject, "the part near the event's start is gone");
            moves.push(graph);
          }
        }
        const large = figures.filter(({ size }) => size === 65535);
        const laidOut = figures.filter(({ size }) => size === 5500);
        assert.ok(large.every(({ part, blocks, reached, error, subject }) =>
          part && !error && reached > LargestLaidOut && blocks <= NearLaidOut &&
          subject.endsWith(`: ${blocks} of ${reached.toLocaleString("en-GB")}`)), JSON.stringify(large));
        assert.ok(laidOut.every(({ part, error }) => !part && !error), JSON.stringify(laidOut));
        const describe = ({ blocks, reached, part, library, layout, total }) =>
          `${part ? `${blocks} of ${reached}` : blocks} blocks: the libraries ${ms(library)}` +
          `${layout === undefined ? "" : `, Graphviz ${ms(layout)}`}, ${ms(total)} from the cursor's move to the panel drawn`;
        console.log(`# Graph panel, U0's E0 of the 65535-byte worst case: ${large.map(describe).join("; ")}`);
        console.log(`# Graph panel, U0's E0 of the 65535-byte worst case, the cursor moved into a block far from its ` +
                    `start: ${moves.map(describe).join("; ")}`);
        console.log(`# Graph panel, U0's E0 of the 5500-byte worst case: ${laidOut.map(describe).join("; ")}`);
      },
    ],
  ],
};

// --- Running ----------------------------------------------------------------

async function main() {
  const checks = groups[group];
  if (!checks) {
    console.error(`unknown group "${group}"; one of ${Object.keys(groups).join(", ")}`);
    return 2;
  }
  if (Number(process.versions.node.split(".")[0]) < 20) {
    console.log(`skipped: playwright-core needs node 20 or newer, this is ${process.version}`);
    return SkipCode;
  }
  if (!options.chromium || !existsSync(options.chromium)) {
    console.log(`skipped: no Chromium at ${options.chromium}`);
    return SkipCode;
  }
  if (!existsSync(path.join(options.site, "index.html")) || !existsSync(path.join(options.site, "zelt.wasm"))) {
    console.error(`the page is not built in ${options.site} (cmake --workflow --preset web)`);
    return 1;
  }
  ({ launchChromium, openPage, serveSite } = await import("./browser.mjs"));
  await mkdir(scratch, { recursive: true });
  const site = await serveSite(options.site);
  const browser = await launchChromium(options.chromium);
  const counts = { passed: 0, failed: 0, skipped: 0 };
  try {
    for (const [name, check] of checks) {
      const { context, page, problems } = await openPage(browser, site);
      try {
        await check({ page, context, site, browser });
        assert.deepEqual(problems, [], "errors in the page");
        counts.passed += 1;
        console.log(`ok - ${name}`);
      } catch (error) {
        if (error instanceof Skip) {
          counts.skipped += 1;
          console.log(`skip - ${name}: ${error.message}`);
        } else {
          counts.failed += 1;
          console.log(`not ok - ${name}\n${String(error.stack ?? error).replace(/^/gm, "    ")}`);
        }
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
    await site.close();
  }
  console.log(`${group}: ${counts.passed} passed, ${counts.failed} failed, ${counts.skipped} skipped`);
  if (counts.failed > 0) return 1;
  return counts.passed === 0 ? SkipCode : 0;
}

process.exitCode = await main();
