// Names the release that a site folder holds and writes its service
// worker: src/sw.js with the release's name (a hash of every file of the
// site but the worker itself) and the list of those files filled in. Run
// after the bundle and the libraries are in the folder, so that a change
// of any file of the site makes a new worker, which the browser installs
// as a new release.
//
//   node release.mjs SITE-FOLDER
import { createHash } from "node:crypto";
import { readFile, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.argv[2];
if (!site) {
  console.error("usage: node release.mjs SITE-FOLDER");
  process.exit(2);
}

const files = (await readdir(site, { recursive: true, withFileTypes: true }))
  .filter((entry) => entry.isFile())
  .map((entry) => path.relative(site, path.join(entry.parentPath ?? entry.path, entry.name)).split(path.sep).join("/"))
  .filter((file) => file !== "sw.js")
  .sort();
const hash = createHash("sha256");
for (const file of files) {
  const bytes = await readFile(path.join(site, file));
  hash.update(`${file}\0${bytes.length}\0`).update(bytes);
}
const release = hash.digest("hex").slice(0, 16);

// Fills in the line of src/sw.js that declares `name`.
function fill(text, name, value) {
  const line = new RegExp(`^const ${name} = .*;$`, "m");
  if (!line.test(text)) throw new Error(`src/sw.js declares no ${name}`);
  return text.replace(line, `const ${name} = ${JSON.stringify(value)};`);
}
let worker = await readFile(path.join(here, "src/sw.js"), "utf8");
worker = fill(worker, "release", release);
worker = fill(worker, "siteFiles", ["./", ...files]);
await writeFile(path.join(site, "sw.js"), worker);
console.log(`release ${release}: ${files.length} files`);
