// What the browser tests and the screenshot share: a static server for the
// site folder on a free port of 127.0.0.1, and Debian's Chromium, headless,
// driven by playwright-core (which never downloads a browser of its own).
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".txt": "text/plain; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".webmanifest": "application/manifest+json",
};

// Serves `site` as `python3 -m http.server` does, which the README names:
// each file with its Last-Modified and no Cache-Control, and 304 to a
// request whose If-Modified-Since is not older than the file (to the
// second). `requests` collects the path of every request it answers.
export async function serveSite(folder) {
  const site = path.resolve(folder);
  const requests = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    requests.push(url.pathname);
    const name = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(site, path.normalize(name));
    try {
      if (!file.startsWith(site + path.sep)) throw new Error("outside the site");
      const body = await readFile(file);
      const modified = Math.floor((await stat(file)).mtimeMs / 1000) * 1000;
      const since = Date.parse(request.headers["if-modified-since"] ?? "");
      if (modified <= since) {
        response.writeHead(304);
        response.end();
        return;
      }
      response.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream",
                                "Last-Modified": new Date(modified).toUTCString() });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found\n");
    }
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function launchChromium(executablePath) {
  const args = ["--disable-gpu", "--disable-background-networking", "--disable-dev-shm-usage", "--no-first-run",
                "--disable-extensions", "--disable-component-update", "--disable-sync"];
  // Chromium's sandbox refuses to start as root; CI runs as root.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath, headless: true, args, timeout: 60_000 });
}

// A new page of the site with the libraries loaded and the editor made.
export async function openPage(browser, site, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1200, height: 800 }, ...options });
  // Generous: a loaded machine may take long, and nothing is retried.
  context.setDefaultTimeout(60_000);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  await page.goto(site.url);
  await page.evaluate(() => window.zeltPage.ready);
  return { context, page, problems };
}
