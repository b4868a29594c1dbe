// Takes the README's pictures in Debian's headless Chromium: the first
// screen (web/screenshot.png), the page at a phone's width with the
// bundled sample listed and the README's edit of line 514 refused by
// Assemble (web/screenshot-phone.png), and the language service as one
// types: that edit underlined with its message listed, the pointer on a
// label with its hover, the outline open (web/screenshot-language.png);
// and the Graph panel beside the Footman's Die event (web/screenshot-graph.png).
//
//   node web/test/screenshot.mjs build/web/site web/screenshot.png web/screenshot-phone.png \
//        web/screenshot-language.png web/screenshot-graph.png
import { launchChromium, openPage, serveSite } from "./browser.mjs";

const [siteFolder, firstScreen, phone, language, graph] = process.argv.slice(2);
if (!graph) {
  console.error("usage: node screenshot.mjs SITE-FOLDER FIRST-SCREEN.png PHONE.png LANGUAGE.png GRAPH.png");
  process.exit(2);
}
// The sample listed, and the README's edit: a wait too long for a byte,
// which zeltmake refuses; the language service underlines it.
async function typeOver514(page) {
  await page.click("#open-sample");
  await page.waitForFunction(() => document.getElementById("output").dataset.action === "list");
  await page.evaluate(() => {
    const { view } = window.zeltPage;
    const line = view.state.doc.line(514);
    view.dispatch({ selection: { anchor: line.to - 3, head: line.to }, scrollIntoView: true });
    view.focus();
  });
  await page.keyboard.type("300");
  await page.waitForSelector(".cm-lintRange-error");
}

const site = await serveSite(siteFolder);
const browser = await launchChromium(process.env.CHROMIUM ?? "/usr/bin/chromium");
try {
  const desktop = await openPage(browser, site, { viewport: { width: 1100, height: 660 } });
  await desktop.page.screenshot({ path: firstScreen });

  const { page, problems } = await openPage(browser, site, { viewport: { width: 390, height: 780 }, deviceScaleFactor: 2 });
  await typeOver514(page);
  await page.click("#assemble");
  await page.mouse.move(1, 1); // no button drawn as hovered
  await page.waitForTimeout(300);
  await page.screenshot({ path: phone });

  const typed = await openPage(browser, site, { viewport: { width: 1100, height: 660 } });
  await typeOver514(typed.page);
  await typed.page.keyboard.press("Control+Shift+M");
  await typed.page.click("#outline-toggle");
  await typed.page.locator("#outline summary").nth(2).click();
  // The edit in the middle, the pointer on the label of the GOTO two lines
  // above it.
  await typed.page.evaluate(() => {
    const { view } = window.zeltPage;
    const block = view.lineBlockAt(view.state.doc.line(514).from);
    view.scrollDOM.scrollTop = block.top - view.scrollDOM.clientHeight / 2;
  });
  await typed.page.waitForTimeout(200);
  const point = await typed.page.evaluate(() => {
    const { view } = window.zeltPage;
    const line = view.state.doc.line(510);
    const box = view.coordsAtPos(line.from + line.text.indexOf("Event_02E8") + 4);
    return { x: box.left, y: (box.top + box.bottom) / 2 };
  });
  await typed.page.mouse.move(point.x, point.y);
  await typed.page.locator(".cm-tooltip-hover").waitFor();
  await typed.page.screenshot({ path: language });

  // The caret on the Die event of the Footman's program, in the block of
  // its label, with the panel open.
  const flow = await openPage(browser, site, { viewport: { width: 1200, height: 800 } });
  await flow.page.click("#open-sample");
  await flow.page.waitForFunction(() => document.getElementById("output").dataset.action === "list");
  await flow.page.evaluate(() => {
    const { view } = window.zeltPage;
    const at = view.state.doc.toString().indexOf("\nEvent_0341:") + 1;
    view.dispatch({ selection: { anchor: at } });
    view.scrollDOM.scrollTop = view.lineBlockAt(at).top - view.scrollDOM.clientHeight / 3;
    view.focus();
  });
  await flow.page.keyboard.press("Control+Alt+f");
  await flow.page.waitForSelector("#graph-view svg");
  await flow.page.waitForTimeout(300);
  await flow.page.screenshot({ path: graph });
  const all = [...desktop.problems, ...problems, ...typed.problems, ...flow.problems];
  if (all.length > 0) throw new Error(all.join("\n"));
} finally {
  await browser.close();
  await site.close();
}
