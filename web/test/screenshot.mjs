// Takes the README's pictures in Debian's headless Chromium: the first
// screen (web/screenshot.png), and the page at a phone's width with the
// bundled sample listed and the README's edit of line 514 refused by
// Assemble (web/screenshot-phone.png).
//
//   node web/test/screenshot.mjs build/web/site web/screenshot.png web/screenshot-phone.png
import { launchChromium, openPage, serveSite } from "./browser.mjs";

const [siteFolder, firstScreen, phone] = process.argv.slice(2);
if (!phone) {
  console.error("usage: node screenshot.mjs SITE-FOLDER FIRST-SCREEN.png PHONE.png");
  process.exit(2);
}
const site = await serveSite(siteFolder);
const browser = await launchChromium(process.env.CHROMIUM ?? "/usr/bin/chromium");
try {
  const desktop = await openPage(browser, site, { viewport: { width: 1100, height: 660 } });
  await desktop.page.screenshot({ path: firstScreen });

  const { page, problems } = await openPage(browser, site, { viewport: { width: 390, height: 780 }, deviceScaleFactor: 2 });
  await page.click("#open-sample");
  await page.waitForFunction(() => document.getElementById("output").dataset.action === "list");
  // The README's edit: a wait too long for a byte, which Assemble refuses.
  await page.evaluate(() => {
    const { view } = window.zeltPage;
    const line = view.state.doc.line(514);
    view.dispatch({ selection: { anchor: line.to - 3, head: line.to } });
    view.focus();
  });
  await page.keyboard.type("300");
  await page.click("#assemble");
  await page.mouse.move(1, 1); // no button drawn as hovered
  await page.waitForTimeout(300);
  await page.screenshot({ path: phone });
  const all = [...desktop.problems, ...problems];
  if (all.length > 0) throw new Error(all.join("\n"));
} finally {
  await browser.close();
  await site.close();
}
