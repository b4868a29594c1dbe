// Packages the extension as a .vsix for one platform, with the zeltls
// program of that platform in bin/:
//
//   node package.mjs --target linux-x64|win32-x64 --zeltls PROGRAM --licence LICENSE
//                    --notices THIRD-PARTY-NOTICES --out FILE.vsix
//
// The extension is put together in a folder of its own with only its
// runtime packages, so the source folder stays as it is. The notices go
// with the program: the libraries linked into zeltls ask for theirs.
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, cpSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!['linux-x64', 'win32-x64'].includes(options.target) || !options.zeltls || !options.licence || !options.notices
    || !options.out) {
  console.error('usage: node package.mjs --target linux-x64|win32-x64 --zeltls PROGRAM --licence LICENSE'
    + ' --notices THIRD-PARTY-NOTICES --out FILE.vsix');
  process.exit(2);
}

const stage = mkdtempSync(path.join(os.tmpdir(), 'zelt-vsix-'));
try {
  for (const file of ['package.json', 'package-lock.json', 'extension.js', 'language-configuration.json', 'README.md', '.vscodeignore'])
    copyFileSync(path.join(here, file), path.join(stage, file));
  cpSync(path.join(here, 'syntaxes'), path.join(stage, 'syntaxes'), { recursive: true });
  copyFileSync(options.licence, path.join(stage, 'LICENSE'));
  copyFileSync(options.notices, path.join(stage, 'THIRD-PARTY-NOTICES.txt'));
  mkdirSync(path.join(stage, 'bin'));
  const program = path.join(stage, 'bin', options.target === 'win32-x64' ? 'zeltls.exe' : 'zeltls');
  copyFileSync(options.zeltls, program);
  chmodSync(program, 0o755);
  execFileSync('npm', ['ci', '--omit=dev', '--no-audit', '--no-fund'], { cwd: stage, stdio: 'inherit' });
  execFileSync(process.execPath, [path.join(here, 'node_modules', '@vscode', 'vsce', 'vsce'), 'package', '--target', options.target,
    '--allow-missing-repository', '--out', path.resolve(options.out)], { cwd: stage, stdio: 'inherit' });
} finally {
  rmSync(stage, { recursive: true, force: true });
}
