// Draws src/icon.svg into the PNG icons of the web app manifest
// (src/icon-192.png, src/icon-512.png) in Debian's headless Chromium; run
// again after the SVG changes.
//
//   node web/test/icons.mjs
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./browser.mjs";

const src = path.join(path.dirname(fileURLToPath(import.meta.url)), "../src");
const svg = await readFile(path.join(src, "icon.svg"), "utf8");
const browser = await launchChromium(process.env.CHROMIUM ?? "/usr/bin/chromium");
try {
  for (const size of [192, 512]) {
    const page = await browser.newPage({ viewport: { width: size, height: size } });
    await page.setContent(`<body style="margin:0">${svg.replace("<svg ", `<svg width="${size}" height="${size}" `)}</body>`);
    await page.screenshot({ path: path.join(src, `icon-${size}.png`), omitBackground: true });
    await page.close();
  }
} finally {
  await browser.close();
}
