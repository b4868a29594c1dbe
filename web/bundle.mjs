// Bundles the page into a site folder: app.js and app.css from src/ with
// everything they import from node_modules, the Graph panel's layout
// worker graph-worker.js (Graphviz, which only it loads), index.html, the
// manifest and its icons beside them, samples/units.img, the
// project's LICENSE and THIRD-PARTY-NOTICES as .txt files, and
// licenses.txt with the licence of every package that went into the
// bundle (found from what esbuild read, so it lists exactly those; a
// package that ships no licence file has its licences kept in licenses/).
//
//   node bundle.mjs SITE-FOLDER      (run in web/, after npm ci)
import { build } from "esbuild";
import { copyFile, mkdir, readFile, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.argv[2];
if (!site) {
  console.error("usage: node bundle.mjs SITE-FOLDER");
  process.exit(2);
}
await mkdir(site, { recursive: true });

const result = await build({
  absWorkingDir: here,
  entryPoints: { app: "src/main.js", "graph-worker": "src/graph-worker.js", "language-worker": "src/language-worker.js" },
  outdir: site,
  bundle: true,
  minify: true,
  format: "iife",
  target: ["es2020"],
  metafile: true,
  logLevel: "warning",
});
// The files that the page uses as they are: the page itself, the web app
// manifest with its icons, and the sample that the first screen offers.
// The service worker is written by release.mjs once the whole site is here.
for (const name of ["index.html", "manifest.webmanifest", "icon.svg", "icon-192.png", "icon-512.png"]) {
  await copyFile(path.join(here, "src", name), path.join(site, name));
}
await mkdir(path.join(site, "samples"), { recursive: true });
await copyFile(path.join(here, "../samples/units.img"), path.join(site, "samples/units.img"));
// The page's own licence and notices travel with it.
await copyFile(path.join(here, "../LICENSE"), path.join(site, "LICENSE.txt"));
await copyFile(path.join(here, "../THIRD-PARTY-NOTICES"), path.join(site, "THIRD-PARTY-NOTICES.txt"));

// The packages of the bundle: the folder under node_modules of each input.
const packages = new Map();
for (const input of Object.keys(result.metafile.inputs)) {
  const match = /^(.*node_modules\/(?:@[^/]+\/)?[^/]+)\//.exec(input);
  if (match) packages.set(match[1], path.join(here, match[1]));
}
// Packages whose npm release holds no licence file: their licences, and
// those of what they carry compiled in, as their own notices name them.
const keptLicences = { "@viz-js/viz": "licenses/viz-js.txt" };
const sections = [];
for (const folder of [...packages.values()].sort()) {
  const manifest = JSON.parse(await readFile(path.join(folder, "package.json"), "utf8"));
  const licenceFile = (await readdir(folder)).find((name) => /^(licen[cs]e|copying)(\.|$)/i.test(name));
  const kept = keptLicences[manifest.name];
  const licencePath = licenceFile ? path.join(folder, licenceFile) : kept && path.join(here, kept);
  if (!licencePath) throw new Error(`${manifest.name} has no licence file`);
  const text = (await readFile(licencePath, "utf8")).trim();
  sections.push(`${manifest.name} ${manifest.version} (${manifest.license})\n${"-".repeat(40)}\n\n${text}\n`);
}
await writeFile(
  path.join(site, "licenses.txt"),
  "The page bundles these npm packages into app.js, app.css and graph-worker.js; each is under the licence below.\n\n" +
    sections.join("\n\n"),
);
console.log(`bundled ${packages.size} packages into ${site}`);
