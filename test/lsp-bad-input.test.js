'use strict';
// The language server on input that is wrong or hostile: requests for documents it never saw,
// positions outside the text, workspace folders that do not exist, bytes that are not UTF-8, a
// 10 MB document, and a client that hangs up while the index is built. Each gets a clear answer
// (an error response or an empty result) and the server keeps serving, or ends when told to.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeTree, tempDir, runScript } = require('./helpers');
const { startServer, withServer, uri, protocol, delay } = require('./lsp-client');

const example = path.join(__dirname, '..', 'examples', 'notes-app');
const index = path.join(example, 'entry/src/main/ets/pages/Index.ets');
const tmp = tempDir('lsp-bad');
const TIMEOUT = { timeout: 60000 };

// The server still answers: a hover on the example's first reference.
async function stillServing(client) {
  client.open(index, fs.readFileSync(index, 'utf8'));
  const hover = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(index) }, position: { line: 8, character: 20 } });
  assert.match(hover.contents.value, /\| `zh_CN` \| 便笺 \|/);
}

test('requests for unknown documents and impossible positions', TIMEOUT, async () => {
  await withServer({ folders: [example] }, async (client) => {
    const unknown = { uri: uri(path.join(example, 'never-opened.ets')) };
    const position = { line: 0, character: 0 };
    const requests = [
      [protocol.CompletionRequest.type, { textDocument: unknown, position }],
      [protocol.DefinitionRequest.type, { textDocument: unknown, position }],
      [protocol.HoverRequest.type, { textDocument: unknown, position }],
      [protocol.ReferencesRequest.type, { textDocument: unknown, position, context: { includeDeclaration: true } }],
      [protocol.DocumentSymbolRequest.type, { textDocument: unknown }],
    ];
    for (const [type, params] of requests) {
      await assert.rejects(client.request(type, params), (error) => {
        assert.equal(error.code, protocol.ErrorCodes.InvalidParams, type.method);
        assert.match(error.message, /unknown document .*never-opened\.ets: it was not opened/);
        return true;
      });
    }
    // Notifications about unknown documents are ignored.
    client.change(path.join(example, 'never-opened.ets'), 2, [{ text: 'x' }]);
    client.notify(protocol.DidCloseTextDocumentNotification.type, { textDocument: unknown });

    client.open(index, fs.readFileSync(index, 'utf8'));
    for (const bad of [{ line: -1, character: -5 }, { line: 1e6, character: 1e6 }, { line: 8, character: 1e9 }]) {
      const result = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(index) }, position: bad });
      assert.equal(result, null, JSON.stringify(bad));
    }
    await assert.rejects(client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(index) }, position: { line: 'x' } }),
      (error) => error.code === protocol.ErrorCodes.InvalidParams);
    await stillServing(client);
  });
});

test('workspace folders that do not exist or are no folder', TIMEOUT, async () => {
  const file = path.join(tmp, 'a-file');
  fs.writeFileSync(file, 'not a folder');
  const missing = path.join(tmp, 'missing');
  await withServer({ folders: [missing, file, example] }, async (client) => {
    await client.until(() => client.messages.length === 2, 'an error message for each bad folder');
    const texts = client.messages.map((m) => m.message).sort();
    assert.ok(client.messages.every((m) => m.type === protocol.MessageType.Error));
    assert.match(texts[0], /a-file could not be indexed/);
    assert.match(texts[1], /missing could not be indexed/);
    await stillServing(client);
    // A document inside the missing folder gets nothing, not an error.
    const inside = path.join(missing, 'page.ets');
    client.open(inside, "$r('app.string.app_name')");
    const hover = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(inside) }, position: { line: 0, character: 8 } });
    assert.equal(hover, null);
  });
});

test('text that is not UTF-8: in a message and in files on disk', TIMEOUT, async () => {
  const ws = path.join(tmp, 'latin1');
  fs.cpSync(example, ws, { recursive: true });
  const source = path.join(ws, 'entry/src/main/ets/Latin1.ets');
  // "café" in Latin-1, then a reference.
  fs.writeFileSync(source, Buffer.concat([Buffer.from("const c = 'caf"), Buffer.from([0xe9]), Buffer.from("' + $r('app.string.app_name')\n")]));
  fs.writeFileSync(path.join(ws, 'entry/src/main/resources/base/element/broken.json'), Buffer.from([0x7b, 0xff, 0xfe, 0x22, 0x7d]));
  await withServer({ folders: [ws] }, async (client) => {
    // A didOpen whose text holds bytes that are no UTF-8, written to the pipe as they are.
    const target = path.join(ws, 'entry/src/main/ets/Raw.ets');
    const body = Buffer.concat([
      Buffer.from(`{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":${JSON.stringify(uri(target))},"languageId":"typescript","version":1,"text":"x = '`),
      Buffer.from([0xc3, 0x28, 0xff]),
      Buffer.from("' + $r('app.string.app_name')\"}}}"),
    ]);
    client.writeRaw(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
    // The broken sequence C3 and the stray FF each became one replacement character.
    const hover = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(target) }, position: { line: 0, character: 20 } });
    assert.match(hover.contents.value, /\*\*app\.string\.app_name\*\*/);
    assert.deepEqual(hover.range, { start: { line: 0, character: 16 }, end: { line: 0, character: 35 } });

    client.open(index.replace(example, ws), fs.readFileSync(index, 'utf8'));
    const uses = await client.request(protocol.ReferencesRequest.type,
      { textDocument: { uri: uri(index.replace(example, ws)) }, position: { line: 8, character: 20 }, context: { includeDeclaration: false } });
    const latin = uses.find((u) => u.uri === uri(source));
    assert.ok(latin, 'the use in the Latin-1 file is found');
    // The byte E9 that is no UTF-8 counts as one replacement character.
    assert.deepEqual(latin.range, { start: { line: 0, character: 23 }, end: { line: 0, character: 42 } });
    await stillServing(client);
  });
});

test('a 10 MB document', TIMEOUT, async () => {
  await withServer({ folders: [example], initializationOptions: { debounceMs: 10 } }, async (client) => {
    const lines = [];
    let size = 0;
    for (let i = 0; size < 10 * 1024 * 1024; i++) {
      const line = i % 50 === 0 ? `  Text($r('app.string.unknown_${i}')) // 😀\n` : `  Text($r('app.string.app_name')) // 😀 ${i}\n`;
      lines.push(line);
      size += Buffer.byteLength(line);
    }
    lines.push("  Text($r('app.string.app_name'))\n");
    const big = path.join(example, 'entry/src/main/ets/Big.ets');
    client.open(big, lines.join(''));
    // Requests are answered while the document is checked.
    const last = lines.length - 1;
    const hover = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(big) }, position: { line: last, character: 20 } });
    assert.match(hover.contents.value, /app\.string\.app_name/);
    await client.until(() => client.diagnosticsOf(big).length > 0, 'diagnostics of the large document', 30000);
    const diagnostics = client.diagnosticsOf(big);
    assert.equal(diagnostics.length, 1000, 'the unknown names are reported up to a bound');
    assert.deepEqual(diagnostics[1].range.start, { line: 50, character: 11 });
    // An edit far down is applied where it belongs.
    client.change(big, 2, [{ range: { start: { line: last, character: 22 }, end: { line: last, character: 30 } }, text: 'no_such' }]);
    const changed = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(big) }, position: { line: last, character: 20 } });
    assert.match(changed.contents.value, /app\.string\.no_such/);
    assert.match(changed.contents.value, /not defined/);
    client.notify(protocol.DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(big) } });
    await client.until(() => client.diagnosticsOf(big).length === 0, 'diagnostics cleared on close');
    await stillServing(client);
  });
});

// Many element files, so that indexing is still under way when the client acts.
function bigWorkspace(name) {
  const elements = {};
  const entries = Array.from({ length: 60 }, (_, i) => `{"name":"n${i}","value":"v${i}"}`).join(',');
  for (let i = 0; i < 80; i++) elements[`f${i}.json`] = `{"string":[${entries}]}`;
  const modules = Array.from({ length: 3 }, (_, i) => `{name:"m${i}",srcPath:"m${i}"}`).join(',');
  const layout = { 'build-profile.json5': `{app:{},modules:[${modules}]}` };
  for (let i = 0; i < 3; i++) {
    layout[`m${i}`] = {
      'build-profile.json5': `{name:"m${i}",targets:[{name:"default"}]}`,
      src: { main: { resources: { base: { element: elements }, zh_CN: { element: elements } } } },
    };
  }
  return makeTree(path.join(tmp, name), layout);
}

test('a client that hangs up or exits while the index is built', TIMEOUT, async (t) => {
  const ws = bigWorkspace('big');
  await t.test('closing the input ends the server', async () => {
    const client = await startServer({ folders: [ws] });
    client.disconnect();
    const result = await Promise.race([client.exited, delay(20000).then(() => 'still running')]);
    if (result === 'still running') client.child.kill('SIGKILL');
    assert.deepEqual(result, { code: 1, signal: null });
    client.connection.dispose();
  });
  await t.test('shutdown and exit end it cleanly', async () => {
    const client = await startServer({ folders: [ws] });
    // Answered from what is known so far.
    client.open(index, fs.readFileSync(index, 'utf8'));
    const completion = await client.request(protocol.CompletionRequest.type, { textDocument: { uri: uri(index) }, position: { line: 8, character: 19 } });
    assert.ok(completion === null || Array.isArray(completion.items));
    assert.equal(await client.request(protocol.ShutdownRequest.type), null);
    client.notify(protocol.ExitNotification.type);
    const result = await Promise.race([client.exited, delay(20000).then(() => 'still running')]);
    if (result === 'still running') client.child.kill('SIGKILL');
    assert.deepEqual(result, { code: 0, signal: null });
    client.connection.dispose();
  });
});

test('the search reads odd files as nothing, without waiting, and its reused buffer agrees with a plain read', TIMEOUT, () => {
  const dir = makeTree(path.join(tmp, 'odd-files'), {
    'small.ets': "Text($r('app.string.a'))",
    'empty.ets': '',
    'mid.ets': `${'m'.repeat(3000)}$r('app.string.a')`,
    'large.ets': `${'x'.repeat(200000)}$r('app.string.a')`,
    'over.ets': 'y'.repeat(5000),
    pipe: { fifo: true },
    folder: {},
  });
  // The reused buffer starts smaller than every file but the empty one, and grows.
  const names = ['small.ets', 'empty.ets', 'mid.ets', 'small.ets', 'large.ets', 'over.ets', 'mid.ets', 'pipe', 'folder', 'missing.ets'];
  // In a child: a named pipe that blocked would hang the test run.
  const out = JSON.parse(runScript(`
    const { readFileSafelySync, readFileIntoSafelySync } = require(${JSON.stringify(path.join(__dirname, '..', 'lib', 'lsp', 'files.js'))});
    const scratch = { buffer: Buffer.alloc(16) };
    const shown = (bytes) => (bytes === null ? null : bytes.toString('latin1'));
    const rows = ${JSON.stringify(names)}.map((name) => {
      const file = require('node:path').join(${JSON.stringify(dir)}, name);
      return [name, shown(readFileIntoSafelySync(file, scratch, 4096)), shown(readFileSafelySync(file, 4096))];
    });
    process.stdout.write(JSON.stringify(rows));
  `, { timeout: 20000 }));
  const expected = { 'small.ets': "Text($r('app.string.a'))", 'empty.ets': '', 'mid.ets': `${'m'.repeat(3000)}$r('app.string.a')`, 'large.ets': null, 'over.ets': null, pipe: null, folder: null, 'missing.ets': null };
  for (const [name, reused, plain] of out) {
    assert.equal(reused, expected[name], name);
    assert.equal(plain, expected[name], name);
  }
});
