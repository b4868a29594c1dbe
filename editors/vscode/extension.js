// The client of the zelt-script language: starts the zeltls that the
// extension carries in bin/ (or the program the setting zelt.server.path
// names) and lets VS Code's language client talk to it over stdio.
const path = require('node:path');
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function serverCommand(context) {
  const configured = vscode.workspace.getConfiguration('zelt').get('server.path');
  if (configured) return configured;
  return context.asAbsolutePath(path.join('bin', process.platform === 'win32' ? 'zeltls.exe' : 'zeltls'));
}

async function activate(context) {
  const command = serverCommand(context);
  const server = { command, transport: TransportKind.stdio };
  client = new LanguageClient('zeltls', 'Zelt script language server', { run: server, debug: server },
    { documentSelector: [{ language: 'zelt-script' }] });
  await client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
