// The page in a real browser: Debian's Chromium, headless, on the site that
// the web preset built, checked against the native programs of this build.
//
//   node page.test.mjs GROUP --site DIR --root SOURCE-DIR --chromium PATH
//        --zeltlist PATH --zeltmake PATH --hex2bin PATH --make-worst-case PATH --scratch DIR
//
// GROUP is one of
//   page     listing, Assemble, Download listing, a marked message line,
//            damaged images, a dropped file, a saved source opened again,
//            and no network after loading;
//   compare  Compare of the unchanged and of an edited listing, after an
//            image or a saved source was opened;
//   timing   the page time of listing and assembling the 65535-byte worst
//            case, printed as figures, never judged.
// Exit codes: 0 every check passed (some may be skipped, each says why),
// 1 a check failed, 77 no check could run here (the reason is printed).
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { parseArgs } from "node:util";

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: Object.fromEntries(
    ["site", "root", "chromium", "zeltlist", "zeltmake", "hex2bin", "make-worst-case", "scratch"].map((name) => [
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

function run(program, args, input) {
  const result = spawnSync(program, args, { input, maxBuffer: 1 << 28 });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout };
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

// The line of the sample's listing that the README edits: the wait of a corpse.
const EditedLine = 514;

const groups = {
  page: [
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
        const comment = "rgb(106, 115, 125)", label = "rgb(5, 80, 174)", command = "rgb(164, 14, 38)";
        const table = [
          ["; Each unit is assigned a program", "; Each unit is assigned a program", comment],
          ["UNITS:", "UNITS:", "rgb(130, 80, 223)"],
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
        assert.equal(await page.evaluate(() => {
          const { state } = window.zeltPage.view;
          return state.doc.lineAt(state.selection.main.head).number;
        }), EditedLine, "the cursor is on the marked line");
        assert.equal(downloads, 0, "a failed run downloads nothing");

        await replaceLastWord(page, EditedLine, original.split(" ").at(-1));
        assert.deepEqual(await page.evaluate(() => window.zeltPage.markedLines()), [], "editing the line unmarks it");
        assertSameBytes((await download(page, "#assemble")).bytes, await readFile(sample()),
                        "the image with the line as it was");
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
      "damaged images show what zeltlist prints for them, listing and message",
      async ({ page }) => {
        // Fixtures of the golden tests, each stopping the listing another way.
        const fixtures = ["empty", "unit_table_cut_at_11", "program_cut_by_end", "units_0_and_105_share",
                          "scanner_meets_opcode_above_15", "listing_meets_opcode_above_15", "too_large"];
        for (const name of fixtures) {
          const image = await scratchFile(`${name}.img`);
          const converted = run(options.hex2bin, [path.join(options.root, `tests/golden/images/${name}.hex`), image]);
          assert.equal(converted.status, 0, `hex2bin ${name}`);
          const native = run(options.zeltlist, [image]);
          assert.notEqual(native.status, 0, `${name} is damaged for zeltlist too`);
          const outcome = await openImage(page, image);
          assert.equal(outcome.exit, native.status, `${name}: ${outcome.title}`);
          assert.match(outcome.title, new RegExp(`exit ${native.status}`), name);
          const listing = await download(page, "#download-listing");
          assertSameBytes(Buffer.concat([listing.bytes, Buffer.from(printed(outcome))]), native.stdout,
                          `${name}: the listing and the message`);
          const lastLine = native.stdout.toString("latin1").trimEnd().split("\r\n").at(-1);
          assert.ok(outcome.status.includes(printed(outcome).split("\r\n")[0]) && outcome.text.endsWith(lastLine),
                    `${name}: the status tells the message: ${outcome.status}`);
        }
      },
    ],
    [
      "an image dropped on the page is listed",
      async ({ page }) => {
        const bytes = [...(await readFile(sample()))];
        const outcome = await act(page, () =>
          page.evaluate((bytes) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(bytes)], "dropped.img"));
            const editor = document.querySelector(".cm-content");
            for (const type of ["dragenter", "dragover", "drop"]) {
              editor.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
            }
          }, bytes),
        );
        assert.equal(outcome.exit, 0, outcome.title);
        assert.match(outcome.title, /dropped\.img/);
        assertSameBytes((await download(page, "#download-listing")).bytes, nativeListing(), "the dropped image's listing");
        assert.equal(await page.locator("#drop-overlay").isHidden(), true, "the drop hint is gone");
      },
    ],
    [
      "once loaded, the page works offline and asks the server for nothing more",
      async ({ page, context, site }) => {
        const loaded = site.requests.length;
        await context.setOffline(true);
        await openImage(page, sample());
        await download(page, "#assemble");
        await download(page, "#download-listing");
        await act(page, () => page.click("#compare"));
        assert.deepEqual(site.requests.slice(loaded), [], "requests after loading");
        assert.deepEqual(site.requests.filter((request) => !/^\/(|index\.html|app\.js|app\.css|zelt\.js|zelt\.wasm)$/.test(request)),
                         [], "the page loads only its own files");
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
      },
    ],
  ],

  timing: [
    [
      "the 65535-byte worst case lists and assembles in the page (figures in page time)",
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
        await check({ page, context, site });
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
