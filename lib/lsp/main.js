'use strict';
// Entry point of `quorin-language-server` and `quorin-detect lsp`: the Language Server Protocol
// over standard input and output.

const USAGE = `Usage: quorin-language-server [--stdio] [--clientProcessId=PID]

Speaks the Language Server Protocol over standard input and output (the only transport, so
--stdio may be given or left out). Resource references (app.string.name, $string:name) in the
documents an editor opens get completion, go to definition, hover, references, symbols and
diagnostics from the workspace folders the editor names.`;

function parse(argv) {
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--stdio') continue;
    if (arg === '-h' || arg === '--help') return { help: true };
    if (arg === '-V' || arg === '--version') return { version: true };
    // Read by the protocol library itself: the server ends when that process is gone.
    if (arg.startsWith('--clientProcessId=')) continue;
    if (arg === '--clientProcessId' && i + 1 < argv.length) { i++; continue; }
    return { error: `unsupported argument '${arg}' (only standard input and output are spoken: --stdio)` };
  }
  return {};
}

function run(argv, name = 'quorin-language-server') {
  const opts = parse(argv);
  if (opts.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  if (opts.version) {
    process.stdout.write(`${name} ${require('../../package.json').version}\n`);
    return;
  }
  if (opts.error) {
    process.stderr.write(`${name}: ${opts.error}\n`);
    process.exitCode = 2;
    return;
  }
  serve();
}

function serve() {
  // Requests are many and short, and each makes answers that are garbage once written (a
  // completion list of a hundred items, its buffer held until a scavenge frees it). Left to
  // grow, V8's young generation takes 32 MB for that garbage; kept at its first size,
  // scavenges come often, stay short, and the memory follows what is live.
  require('node:v8').setFlagsFromString('--semi-space-growth-factor=1');
  // What survives a scavenge goes to the old generation, which V8 lets grow to up to four times
  // what was live before it collects it again: with the index's tables outside the heap, the
  // live heap is some 10 MB and the old generation reached 40 MB of mostly garbage (diagnostics
  // made and written, file lists of a search). Growing by half keeps it near what is live.
  require('node:v8').setFlagsFromString('--heap-growing-percent=50');
  // Standard output belongs to the protocol: anything printed elsewhere goes to stderr.
  for (const method of ['log', 'info', 'debug', 'warn']) console[method] = console.error;
  // A fault that escapes a handler is logged; the server keeps serving.
  process.on('uncaughtException', (error) => process.stderr.write(`quorin-language-server: ${error && error.stack}\n`));
  process.on('unhandledRejection', (error) => process.stderr.write(`quorin-language-server: ${error && error.stack}\n`));
  // The client went away while an answer was on its way.
  process.stdout.on('error', () => process.exit(1));

  const { createConnection, StreamMessageWriter } = require('vscode-languageserver/node');
  const { openWorkspace } = require('quorin-project-detector/workspace');
  const { LanguageServer } = require('./server');
  const { jsonEncoder } = require('./encoder');
  const connection = createConnection(process.stdin, new StreamMessageWriter(process.stdout, { contentTypeEncoder: jsonEncoder }));
  new LanguageServer(connection, { openWorkspace }); // eslint-disable-line no-new
  connection.listen();
}

module.exports = { run };
