// Takes web/screenshot.png in Debian's headless Chromium: the page with the
// sample listed and the README's edit of line 514 refused by Assemble.
//
//   node web/test/screenshot.mjs build/web/site samples/units.img web/screenshot.png
import { launchChromium, openPage, serveSite } from "./browser.mjs";

const [siteFolder, image, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: node screenshot.mjs SITE-FOLDER IMAGE OUTPUT.png");
  process.exit(2);
}
const site = await serveSite(siteFolder);
const browser = await launchChromium(process.env.CHROMIUM ?? "/usr/bin/chromium");
try {
  const { page, problems } = await openPage(browser, site, { viewport: { width: 1100, height: 660 } });
  await page.setInputFiles("#open-file", image);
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
  await page.waitForTimeout(300);
  await page.screenshot({ path: output });
  if (problems.length > 0) throw new Error(problems.join("\n"));
} finally {
  await browser.close();
  await site.close();
}
