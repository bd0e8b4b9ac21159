'use strict';
// A real protocol client for the language server tests: the server runs as a child process and
// this side speaks to its stdio through vscode-languageserver-protocol, like an editor would.

const path = require('node:path');
const { spawn } = require('node:child_process');
const { PassThrough } = require('node:stream');
const { pathToFileURL } = require('node:url');
const protocol = require('vscode-languageserver-protocol/node');

const SERVER = path.join(__dirname, '..', 'bin', 'quorin-language-server.js');
const uri = (fsPath) => pathToFileURL(fsPath).href;

const defaultCapabilities = () => ({
  general: { positionEncodings: ['utf-16'] },
  window: { workDoneProgress: true },
  workspace: { workspaceFolders: true, didChangeWatchedFiles: { dynamicRegistration: true } },
  textDocument: {
    documentSymbol: { hierarchicalDocumentSymbolSupport: true },
    hover: { contentFormat: ['markdown', 'plaintext'] },
    completion: { completionItem: { snippetSupport: false } },
  },
});

// Starts the server (`command`: the script and its arguments) and initialises it with `folders` (paths). Returns the client: request and
// notify, the latest diagnostics per URI with a way to wait for them, progress and registrations
// the server sent, and close() that always ends the child.
async function startServer({ folders = [], capabilities = defaultCapabilities(), initializationOptions, command = [SERVER, '--stdio'], initialize = true } = {}) {
  const child = spawn(process.execPath, command, { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  // Messages go through `input`, so that a test can hang up (disconnect) while the client side
  // still has answers to send.
  const input = new PassThrough();
  input.pipe(child.stdin);
  child.stdin.on('error', () => {});
  const connection = protocol.createProtocolConnection(
    new protocol.StreamMessageReader(child.stdout), new protocol.StreamMessageWriter(input));
  connection.onError(() => {});
  const client = {
    child, connection, exited, folders,
    get stderr() { return stderr; },
    diagnostics: new Map(),
    published: 0,
    progress: [],
    registrations: [],
    logs: [],
    messages: [],
    waiters: [],
  };
  connection.onNotification(protocol.PublishDiagnosticsNotification.type, (params) => {
    client.diagnostics.set(params.uri, params);
    client.published += 1;
    wake(client);
  });
  connection.onNotification(protocol.LogMessageNotification.type, (params) => client.logs.push(params.message));
  connection.onNotification(protocol.ShowMessageNotification.type, (params) => { client.messages.push(params); wake(client); });
  connection.onRequest(protocol.WorkDoneProgressCreateRequest.type, () => null);
  connection.onProgress(protocol.WorkDoneProgress.type, undefined, () => {});
  connection.onNotification('$/progress', (params) => { client.progress.push(params); wake(client); });
  connection.onRequest(protocol.RegistrationRequest.type, (params) => { client.registrations.push(...params.registrations); wake(client); return null; });
  connection.onRequest(protocol.ConfigurationRequest.type, (params) => params.items.map(() => null));
  connection.listen();

  client.writeRaw = (bytes) => input.write(bytes);
  client.disconnect = () => {
    input.unpipe(child.stdin);
    child.stdin.end();
  };
  client.request = (type, params) => connection.sendRequest(type, params);
  client.notify = (type, params) => connection.sendNotification(type, params);
  // Resolves once `predicate()` holds (checked on every notification), or rejects after `ms`.
  client.until = (predicate, what, ms = 10000) => new Promise((resolve, reject) => {
    if (predicate()) { resolve(); return; }
    const waiter = { predicate, resolve, timer: setTimeout(() => {
      client.waiters = client.waiters.filter((w) => w !== waiter);
      reject(new Error(`timed out waiting for ${what}; stderr: ${stderr.slice(-2000)}`));
    }, ms) };
    client.waiters.push(waiter);
  });
  client.diagnosticsOf = (fsPath) => (client.diagnostics.get(uri(fsPath)) || { diagnostics: [] }).diagnostics;
  client.open = (fsPath, text, languageId = 'typescript', version = 1) =>
    client.notify(protocol.DidOpenTextDocumentNotification.type, { textDocument: { uri: uri(fsPath), languageId, version, text } });
  client.change = (fsPath, version, contentChanges) =>
    client.notify(protocol.DidChangeTextDocumentNotification.type, { textDocument: { uri: uri(fsPath), version }, contentChanges });
  client.close = async () => {
    try {
      if (child.exitCode === null) {
        await Promise.race([client.request(protocol.ShutdownRequest.type), delay(3000)]);
        client.notify(protocol.ExitNotification.type);
      }
    } catch {
      // Already gone.
    }
    const done = await Promise.race([exited, delay(3000).then(() => null)]);
    if (done === null) child.kill('SIGKILL');
    connection.dispose();
    return exited;
  };
  // Resolves once no diagnostics arrived for `quietMs`.
  client.settled = async (quietMs = 500) => {
    for (let seen = -1; seen !== client.published;) {
      seen = client.published;
      await delay(quietMs);
    }
  };
  // Every progress token that began has ended, and at least one began for each folder given
  // at start (each folder reports its own, one after the other).
  client.progressDone = () => {
    const begun = new Set(client.progress.filter((p) => p.value.kind === 'begin').map((p) => p.token));
    const ended = new Set(client.progress.filter((p) => p.value.kind === 'end').map((p) => p.token));
    return begun.size >= Math.max(1, folders.length) && [...begun].every((t) => ended.has(t));
  };

  if (initialize) {
    client.initializeResult = await client.request(protocol.InitializeRequest.type, {
      processId: process.pid,
      rootUri: null,
      capabilities,
      initializationOptions,
      workspaceFolders: folders.map((f) => ({ uri: uri(f), name: path.basename(f) })),
    });
    client.notify(protocol.InitializedNotification.type, {});
  }
  return client;
}

function wake(client) {
  for (const waiter of [...client.waiters]) {
    if (waiter.predicate()) {
      clearTimeout(waiter.timer);
      client.waiters = client.waiters.filter((w) => w !== waiter);
      waiter.resolve();
    }
  }
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs `body` with a server started with `options` once it has indexed every folder, and closes
// the server however `body` ends.
async function withServer(options, body) {
  const client = await startServer(options);
  try {
    await client.until(() => client.progressDone(), 'indexing to finish');
    return await body(client);
  } finally {
    await client.close();
  }
}

module.exports = { startServer, withServer, uri, protocol, delay, SERVER };
