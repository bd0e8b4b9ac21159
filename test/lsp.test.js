'use strict';
// The language server through a real protocol client over its stdio: every feature on a copy of
// the example workspace and on small generated ones, positions in each encoding, diagnostics that
// follow edits and changes on disk, folders added at run time, shutdown and exit.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeTree, tempDir } = require('./helpers');
const { startServer, withServer, uri, protocol, delay } = require('./lsp-client');

const example = path.join(__dirname, '..', 'examples', 'notes-app');
const tmp = tempDir('lsp');

const TIMEOUT = { timeout: 60000 };
const FAST = { debounceMs: 10 };

// A copy of the example with a few more files that use its resources.
function exampleCopy(name) {
  const ws = path.join(tmp, name);
  fs.cpSync(example, ws, { recursive: true });
  makeTree(ws, {
    entry: { src: { main: { ets: { 'About.ets': "Text($r('app.string.app_name'))\nconst s = '$string:app_name'\n" } } } },
    library: { src: { main: { ets: { 'Editor.ets': "Button($r('app.string.editor_bold'))\n" } } } },
    // Pruned by the walk: never searched for uses.
    node_modules: { dep: { 'x.ets': "$r('app.string.app_name')" } },
  });
  return ws;
}

const sources = {
  index: 'entry/src/main/ets/pages/Index.ets',
  about: 'entry/src/main/ets/About.ets',
  editor: 'library/src/main/ets/Editor.ets',
};

// The position of `needle` (its `nth` occurrence) in `text`, counted as the client counts.
function positionIn(text, needle, encoding = 'utf-16', nth = 0) {
  let at = -1;
  for (let i = 0; i <= nth; i++) {
    at = text.indexOf(needle, at + 1);
    assert.ok(at >= 0, `${needle} occurs ${nth + 1} times`);
  }
  const before = text.slice(0, at).split(/\r\n|\r|\n/);
  const line = before[before.length - 1];
  const character = encoding === 'utf-8' ? Buffer.byteLength(line) : encoding === 'utf-32' ? Array.from(line).length : line.length;
  return { line: before.length - 1, character };
}

const read = (ws, rel) => fs.readFileSync(path.join(ws, rel), 'utf8');
const at = (ws, rel, position) => ({ textDocument: { uri: uri(path.join(ws, rel)) }, position });
const sortLocations = (list) => [...list].sort((a, b) => (a.uri + JSON.stringify(a.range) < b.uri + JSON.stringify(b.range) ? -1 : 1));

// The location of the name literal `"name"` in an element file.
function nameLocation(ws, rel, name, encoding = 'utf-16') {
  const text = read(ws, rel);
  const start = positionIn(text, `"${name}"`, encoding);
  const width = encoding === 'utf-8' ? Buffer.byteLength(`"${name}"`) : encoding === 'utf-32' ? Array.from(`"${name}"`).length : name.length + 2;
  return { uri: uri(path.join(ws, rel)), range: { start, end: { line: start.line, character: start.character + width } } };
}

test('initialisation: capabilities, progress while indexing and file watchers', TIMEOUT, async () => {
  const ws = exampleCopy('init');
  await withServer({ folders: [ws] }, async (client) => {
    const caps = client.initializeResult.capabilities;
    assert.equal(caps.positionEncoding, 'utf-16');
    assert.equal(caps.textDocumentSync.change, protocol.TextDocumentSyncKind.Incremental);
    for (const provider of ['definitionProvider', 'hoverProvider', 'referencesProvider', 'documentSymbolProvider', 'workspaceSymbolProvider']) {
      assert.equal(caps[provider], true, provider);
    }
    assert.ok(caps.completionProvider.triggerCharacters.includes('.'));
    assert.deepEqual(caps.workspace.workspaceFolders, { supported: true, changeNotifications: true });
    const kinds = client.progress.map((p) => p.value.kind);
    assert.equal(kinds[0], 'begin');
    assert.equal(kinds[kinds.length - 1], 'end');
    assert.match(client.progress[0].value.title, /Indexing init/);
    const watch = client.registrations.find((r) => r.method === 'workspace/didChangeWatchedFiles');
    assert.ok(watch, 'the server registers file watchers');
    assert.deepEqual(watch.registerOptions.watchers.map((w) => w.globPattern), ['**/*.json', '**/*.json5', '**/*']);
  });
});

test('completion, definition, hover, references and symbols on the example', TIMEOUT, async (t) => {
  const ws = exampleCopy('features');
  await withServer({ folders: [ws] }, async (client) => {
    const index = read(ws, sources.index);
    client.open(path.join(ws, sources.index), index);

    await t.test('completion after app. gives the types, replacing the reference part', async () => {
      const start = positionIn(index, 'app.string.app_name');
      const result = await client.request(protocol.CompletionRequest.type,
        at(ws, sources.index, { line: start.line, character: start.character + 4 }));
      assert.deepEqual(result.items.map((i) => i.label).sort(), ['color', 'float', 'string']);
      const string = result.items.find((i) => i.label === 'string');
      assert.deepEqual(string.textEdit, {
        range: { start, end: { line: start.line, character: start.character + 'app.string.app_name'.length } },
        newText: 'app.string.',
      });
      assert.equal(result.isIncomplete, false);
    });

    await t.test('completion after app.string. gives the names with their values', async () => {
      const start = positionIn(index, 'app.string.app_name');
      const result = await client.request(protocol.CompletionRequest.type,
        at(ws, sources.index, { line: start.line, character: start.character + 'app.string.'.length }));
      const labels = result.items.map((i) => i.label);
      for (const name of ['app_name', 'app_tagline', 'note_delete_confirm', 'search_hint']) assert.ok(labels.includes(name), name);
      assert.ok(!labels.includes('editor_bold'), 'a name of the library, which the entry module cannot reach');
      const appName = result.items.find((i) => i.label === 'app_name');
      assert.equal(appName.detail, 'Notes');
      assert.equal(appName.textEdit.newText, 'app.string.app_name');
      assert.match(appName.documentation.value, /\| `zh_CN` \| 便笺 \|/);
      // The module reaches two resource roots: a column for each, named by what sets them apart.
      assert.equal(appName.documentation.value, [
        '| qualifier folder | `main/resources` | `free/resources` |',
        '|---|---|---|',
        '| `en_US` | Notes |  |',
        '| `base` | Notes | Notes Free |',
        '| `zh_CN` | 便笺 |  |',
      ].join('\n'));
      // Nothing completes outside a literal or before the reference starts.
      const outside = await client.request(protocol.CompletionRequest.type, at(ws, sources.index, { line: start.line, character: 2 }));
      assert.equal(outside, null);
    });

    await t.test('completion of the $type: form in a JSON5 document', async () => {
      const file = path.join(ws, 'entry', 'src', 'main', 'module.json5');
      const text = "{\n  label: '$string:',\n  icon: '$'\n}\n";
      client.open(file, text, 'json5');
      const names = await client.request(protocol.CompletionRequest.type,
        { textDocument: { uri: uri(file) }, position: { line: 1, character: 18 } });
      const appName = names.items.find((i) => i.label === 'app_name');
      assert.equal(appName.textEdit.newText, '$string:app_name');
      assert.deepEqual(appName.textEdit.range, { start: { line: 1, character: 10 }, end: { line: 1, character: 18 } });
      const types = await client.request(protocol.CompletionRequest.type,
        { textDocument: { uri: uri(file) }, position: { line: 2, character: 10 } });
      assert.deepEqual(types.items.map((i) => i.textEdit.newText).sort(), ['$color:', '$float:', '$string:']);
    });

    await t.test('definition: every entry the module can reach, on the name', async () => {
      const position = positionIn(index, 'app.string.app_name');
      position.character += 12;
      const found = await client.request(protocol.DefinitionRequest.type, at(ws, sources.index, position));
      const expected = [
        'entry/src/main/resources/base/element/string.json', 'entry/src/main/resources/en_US/element/string.json',
        'entry/src/main/resources/zh_CN/element/string.json', 'entry/src/free/resources/base/element/string.json',
      ].map((rel) => nameLocation(ws, rel, 'app_name'));
      assert.deepEqual(sortLocations(found), sortLocations(expected));

      // The library reaches its own roots only.
      client.open(path.join(ws, sources.editor), read(ws, sources.editor) + "Text($r('app.string.app_name'))\n");
      const bold = await client.request(protocol.DefinitionRequest.type, at(ws, sources.editor, { line: 0, character: 15 }));
      assert.deepEqual(sortLocations(bold), sortLocations(['library/src/main/resources/base/element/string.json',
        'library/src/main/resources/zh_CN/element/string.json'].map((rel) => nameLocation(ws, rel, 'editor_bold'))));
      const unreachable = await client.request(protocol.DefinitionRequest.type, at(ws, sources.editor, { line: 1, character: 20 }));
      assert.deepEqual(unreachable, []);
    });

    await t.test('hover: a table of qualifier folder and value', async () => {
      const position = positionIn(index, 'app.string.app_name');
      const hover = await client.request(protocol.HoverRequest.type, at(ws, sources.index, position));
      assert.equal(hover.contents.kind, 'markdown');
      for (const row of ['| `base` | Notes |', '| `zh_CN` | 便笺 |', '| `en_US` | Notes |', '| `base` | Notes Free |']) {
        assert.ok(hover.contents.value.includes(row), `${row} in ${hover.contents.value}`);
      }
      assert.deepEqual(hover.range, { start: position, end: { line: position.line, character: position.character + 19 } });
      const none = await client.request(protocol.HoverRequest.type, at(ws, sources.index, { line: 0, character: 3 }));
      assert.equal(none, null);
    });

    await t.test('references: uses in open and closed files of the workspace, and the definitions', async () => {
      const position = positionIn(index, 'app.string.app_name');
      const uses = await client.request(protocol.ReferencesRequest.type,
        { ...at(ws, sources.index, position), context: { includeDeclaration: false } });
      const about = read(ws, sources.about);
      const use = (rel, text, needle, nth = 0) => {
        const start = positionIn(text, needle, 'utf-16', nth);
        return { uri: uri(path.join(ws, rel)), range: { start, end: { line: start.line, character: start.character + needle.length } } };
      };
      const editor = read(ws, sources.editor) + "Text($r('app.string.app_name'))\n";
      assert.deepEqual(sortLocations(uses), sortLocations([
        use(sources.index, index, 'app.string.app_name'),
        use(sources.about, about, 'app.string.app_name'),
        use(sources.about, about, '$string:app_name'),
        use(sources.editor, editor, 'app.string.app_name'),
      ]));
      const withDefinitions = await client.request(protocol.ReferencesRequest.type,
        { ...at(ws, sources.index, position), context: { includeDeclaration: true } });
      assert.equal(withDefinitions.length, uses.length + 4);
    });

    await t.test('document symbols of an element file: its types holding its entries', async () => {
      const rel = 'entry/src/main/resources/base/element/color.json';
      client.open(path.join(ws, rel), read(ws, rel), 'json');
      const symbols = await client.request(protocol.DocumentSymbolRequest.type, { textDocument: { uri: uri(path.join(ws, rel)) } });
      assert.equal(symbols.length, 1);
      assert.equal(symbols[0].name, 'color');
      assert.deepEqual(symbols[0].selectionRange.start, positionIn(read(ws, rel), '"color"'));
      assert.deepEqual(symbols[0].children.map((s) => [s.name, s.detail]),
        [['background', '#FFFFFF'], ['text_primary', '#1C1B1F'], ['accent', '#F5A623']]);
      assert.deepEqual(symbols[0].children[0].selectionRange, nameLocation(ws, rel, 'background').range);
      const plain = await client.request(protocol.DocumentSymbolRequest.type, { textDocument: { uri: uri(path.join(ws, sources.index)) } });
      assert.deepEqual(plain, [], 'a source file has no element symbols');
    });

    await t.test('workspace symbols over every name', async () => {
      const symbols = await client.request(protocol.WorkspaceSymbolRequest.type, { query: 'tagline' });
      assert.deepEqual(symbols.map((s) => s.name), ['app.string.app_tagline', 'app.string.app_tagline', 'app.string.app_tagline']);
      assert.deepEqual(symbols.map((s) => s.containerName.split(' ')[0]).sort(), ['base', 'en_US', 'zh_CN']);
      assert.deepEqual(sortLocations(symbols.map((s) => s.location)), sortLocations(['base', 'en_US', 'zh_CN']
        .map((dir) => nameLocation(ws, `entry/src/main/resources/${dir}/element/string.json`, 'app_tagline'))));
    });
  });
});

test('positions in UTF-16, UTF-8 and UTF-32 after characters outside the BMP', TIMEOUT, async () => {
  const ws = makeTree(path.join(tmp, 'astral'), {
    'build-profile.json5': '{app:{},modules:[{name:"entry",srcPath:"entry"}]}',
    entry: {
      'build-profile.json5': '{name:"entry",targets:[{name:"default"}]}',
      src: { main: { resources: { base: { element: {
        'string.json': '{"string":[{"name":"a","value":"😀😀"},{"name":"b","value":"𝒳"}]}\n',
      } } } } },
    },
  });
  const rel = 'entry/src/main/resources/base/element/string.json';
  const source = path.join(ws, 'entry', 'page.ets');
  const text = "const t = '🎉🎉' + $r('app.string.b') + '𝒳'\n";
  for (const encoding of ['utf-16', 'utf-8', 'utf-32']) {
    await withServer({ folders: [ws], capabilities: { general: { positionEncodings: [encoding] }, window: { workDoneProgress: true } } }, async (client) => {
      assert.equal(client.initializeResult.capabilities.positionEncoding, encoding);
      client.open(source, text);
      const ref = positionIn(text, 'app.string.b', encoding);
      const found = await client.request(protocol.DefinitionRequest.type, { textDocument: { uri: uri(source) }, position: ref });
      assert.deepEqual(found, [nameLocation(ws, rel, 'b', encoding)], encoding);
      const hover = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(source) }, position: ref });
      assert.deepEqual(hover.range, { start: ref, end: { line: 0, character: ref.character + 12 } }, encoding);
      // An edit whose range counts in the same encoding: the name b becomes a.
      const name = positionIn(text, "b')", encoding);
      client.change(source, 2, [{ range: { start: name, end: { line: 0, character: name.character + 1 } }, text: 'a' }]);
      const after = await client.request(protocol.DefinitionRequest.type, { textDocument: { uri: uri(source) }, position: ref });
      assert.deepEqual(after, [nameLocation(ws, rel, 'a', encoding)], encoding);
    });
  }
  // The client's first known preference wins; unknown or missing lists give UTF-16.
  for (const [offered, chosen] of [[['utf-32', 'utf-8'], 'utf-32'], [['x-unknown', 'utf-8'], 'utf-8'], [['x-unknown'], 'utf-16'], [undefined, 'utf-16']]) {
    const client = await startServer({ folders: [], capabilities: { general: { positionEncodings: offered } } });
    try {
      assert.equal(client.initializeResult.capabilities.positionEncoding, chosen, String(offered));
    } finally {
      await client.close();
    }
  }
});

test('diagnostics appear and clear after an edit and after a change on disk', TIMEOUT, async (t) => {
  const ws = exampleCopy('diagnostics');
  await withServer({ folders: [ws], initializationOptions: FAST }, async (client) => {
    const index = path.join(ws, sources.index);
    const zh = path.join(ws, 'entry/src/main/resources/zh_CN/element/string.json');
    const libraryZh = path.join(ws, 'library/src/main/resources/zh_CN/element/string.json');
    const missingIn = (file) => client.diagnosticsOf(file).filter((d) => d.code === 'missing-in-qualifier');

    await t.test('a name base has and zh_CN lacks: a warning on the type key', async () => {
      await client.until(() => missingIn(zh).length === 1, 'the missing warning');
      const [warning] = missingIn(zh);
      assert.equal(warning.severity, protocol.DiagnosticSeverity.Warning);
      assert.match(warning.message, /app\.string\.note_delete_confirm is missing in zh_CN/);
      assert.deepEqual(warning.range.start, positionIn(read(ws, 'entry/src/main/resources/zh_CN/element/string.json'), '"string"'));
      assert.deepEqual(warning.relatedInformation[0].location,
        nameLocation(ws, 'entry/src/main/resources/base/element/string.json', 'note_delete_confirm'));
      // dark defines colours only: it is not expected to translate strings.
      assert.deepEqual(client.diagnosticsOf(path.join(ws, 'entry/src/main/resources/dark/element/color.json')), []);
    });

    await t.test('an unknown name in an open document, with the nearest names, cleared by the fix', async () => {
      const text = read(ws, sources.index);
      client.open(index, text);
      const line = positionIn(text, 'Button(').line;
      client.change(index, 2, [{ range: { start: { line, character: 0 }, end: { line, character: 0 } }, text: "      Text($r('app.string.app_nme'))\n" }]);
      await client.until(() => client.diagnosticsOf(index).length === 1, 'the unknown-name error');
      const [error] = client.diagnosticsOf(index);
      assert.equal(error.severity, protocol.DiagnosticSeverity.Error);
      assert.equal(error.code, 'unknown-reference');
      assert.deepEqual(error.range, { start: { line, character: 15 }, end: { line, character: 33 } });
      assert.match(error.message, /did you mean app\.string\.app_name\?/);
      assert.equal(error.relatedInformation.length, 1);
      assert.equal(error.relatedInformation[0].location.range.start.line, 2);
      client.change(index, 3, [{ range: { start: { line, character: 31 }, end: { line, character: 31 } }, text: 'a' }]);
      await client.until(() => client.diagnostics.get(uri(index)).version === 3 && client.diagnosticsOf(index).length === 0, 'the error to clear');
    });

    await t.test('editing an open element file updates the missing warning after the debounce', async () => {
      const text = read(ws, 'entry/src/main/resources/zh_CN/element/string.json');
      client.open(zh, text, 'json');
      const end = positionIn(text, '{ "name": "app_name"');
      client.change(zh, 2, [{ range: { start: end, end }, text: '{ "name": "note_delete_confirm", "value": "删除？" },\n    ' }]);
      await client.until(() => missingIn(zh).length === 0, 'the warning to clear after the edit');
      // The buffer counts, not the disk: the name is also known to references now.
      client.change(zh, 3, [{ range: { start: end, end: { line: end.line + 1, character: 4 } }, text: '' }]);
      await client.until(() => missingIn(zh).length === 1, 'the warning to come back after undoing');
    });

    await t.test('a change on disk reported by the watcher', async () => {
      const before = fs.readFileSync(libraryZh, 'utf8');
      await client.until(() => missingIn(libraryZh).length === 0, 'no warning at first');
      fs.writeFileSync(libraryZh, '{\n  "string": [\n    { "name": "editor_bold", "value": "粗体" }\n  ]\n}\n');
      client.notify(protocol.DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(libraryZh), type: protocol.FileChangeType.Changed }] });
      await client.until(() => missingIn(libraryZh).length === 2, 'two warnings after the change on disk');
      fs.writeFileSync(libraryZh, before.replace('{ "name": "editor_italic"', '{ "name": "editor_bold"'));
      client.notify(protocol.DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(libraryZh), type: protocol.FileChangeType.Changed }] });
      await client.until(() => client.diagnosticsOf(libraryZh).some((d) => d.code === 'duplicate-name'), 'a duplicate');
      const duplicate = client.diagnosticsOf(libraryZh).find((d) => d.code === 'duplicate-name');
      assert.equal(duplicate.range.start.line, positionIn(fs.readFileSync(libraryZh, 'utf8'), '"editor_bold"', 'utf-16', 1).line);
      fs.writeFileSync(libraryZh, before);
      client.notify(protocol.DidChangeWatchedFilesNotification.type, { changes: [{ uri: uri(libraryZh), type: protocol.FileChangeType.Changed }] });
      await client.until(() => client.diagnosticsOf(libraryZh).length === 0, 'the warnings to clear after restoring');
    });
  });
});

test('a second workspace folder added at run time, and the first removed', TIMEOUT, async () => {
  const first = exampleCopy('multi-a');
  const second = makeTree(path.join(tmp, 'multi-b'), {
    'build-profile.json5': '{app:{},modules:[{name:"shop",srcPath:"shop"}]}',
    shop: {
      'build-profile.json5': '{name:"shop",targets:[{name:"default"}]}',
      src: { main: {
        ets: { 'Cart.ets': "Text($r('app.string.cart_title'))\n" },
        resources: {
          base: { element: { 'string.json': '{"string":[{"name":"cart_title","value":"Cart"},{"name":"cart_empty","value":"Empty"}]}' } },
          fr_FR: { element: { 'string.json': '{"string":[{"name":"cart_title","value":"Panier"}]}' } },
        },
      } },
    },
  });
  await withServer({ folders: [first] }, async (client) => {
    const cart = path.join(second, 'shop/src/main/ets/Cart.ets');
    const frUri = uri(path.join(second, 'shop/src/main/resources/fr_FR/element/string.json'));
    client.notify(protocol.DidChangeWorkspaceFoldersNotification.type,
      { event: { added: [{ uri: uri(second), name: 'multi-b' }], removed: [] } });
    await client.until(() => client.progress.some((p) => p.value.kind === 'begin' && /multi-b/.test(p.value.title)) && client.progressDone(), 'the second folder indexed');
    await client.until(() => client.diagnostics.has(frUri), 'the second folder diagnostics');
    assert.match(client.diagnostics.get(frUri).diagnostics[0].message, /app\.string\.cart_empty is missing in fr_FR/);
    client.open(cart, fs.readFileSync(cart, 'utf8'));
    const hover = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(cart) }, position: { line: 0, character: 12 } });
    assert.match(hover.contents.value, /\| `fr_FR` \| Panier \|/);

    const firstZh = uri(path.join(first, 'entry/src/main/resources/zh_CN/element/string.json'));
    assert.equal(client.diagnostics.get(firstZh).diagnostics.length, 1);
    client.notify(protocol.DidChangeWorkspaceFoldersNotification.type,
      { event: { added: [], removed: [{ uri: uri(first), name: 'multi-a' }] } });
    await client.until(() => client.diagnostics.get(firstZh).diagnostics.length === 0, 'the removed folder diagnostics cleared');
    const symbols = await client.request(protocol.WorkspaceSymbolRequest.type, { query: 'app_name' });
    assert.deepEqual(symbols, []);
  });
});

test('shutdown and exit', TIMEOUT, async (t) => {
  await t.test('exit after shutdown ends the process with status 0', async () => {
    const client = await startServer({ folders: [example] });
    assert.equal(await client.request(protocol.ShutdownRequest.type), null);
    client.notify(protocol.ExitNotification.type);
    assert.deepEqual(await client.exited, { code: 0, signal: null });
    client.connection.dispose();
  });
  await t.test('exit without shutdown ends it with status 1', async () => {
    const client = await startServer({ folders: [example] });
    client.notify(protocol.ExitNotification.type);
    assert.deepEqual(await client.exited, { code: 1, signal: null });
    client.connection.dispose();
  });
  await t.test('a client that closes the input ends it', async () => {
    const client = await startServer({ folders: [example] });
    client.disconnect();
    assert.equal((await client.exited).code, 1);
    client.connection.dispose();
  });
  await t.test('quorin-detect lsp and --help', async () => {
    const { spawnSync } = require('node:child_process');
    const bin = path.join(__dirname, '..', 'bin');
    const help = spawnSync(process.execPath, [path.join(bin, 'quorin-language-server.js'), '--help'], { encoding: 'utf8' });
    assert.equal(help.status, 0);
    assert.match(help.stdout, /^Usage: quorin-language-server \[--stdio\]/);
    const bad = spawnSync(process.execPath, [path.join(bin, 'quorin-detect.js'), 'lsp', '--socket=4000'], { encoding: 'utf8' });
    assert.equal(bad.status, 2);
    assert.match(bad.stderr, /unsupported argument '--socket=4000'/);
    const client = await startServer({ folders: [example], command: [path.join(bin, 'quorin-detect.js'), 'lsp'] });
    assert.equal(client.initializeResult.serverInfo.name, 'quorin-language-server');
    assert.deepEqual(await client.close(), { code: 0, signal: null });
  });
});

test('missing and duplicate names per resource root, in the counterpart of base\'s file', TIMEOUT, async () => {
  const strings = (names) => `{\n  "string": [\n${names.map((n) => `    { "name": "${n}", "value": "${n}!" }`).join(',\n')}\n  ]\n}\n`;
  const ws = makeTree(path.join(tmp, 'roots'), {
    'build-profile.json5': '{app:{},modules:[{name:"a",srcPath:"a"},{name:"b",srcPath:"b"}]}',
    a: {
      'build-profile.json5': '{name:"a",targets:[{name:"default"}]}',
      src: { main: { resources: {
        base: { element: { 'string.json': strings(['x', 'y', 'z']), 'b_other.json': strings(['v']) } },
        // zh_CN holds strings in three files: a missing name belongs in the counterpart of the
        // base file defining it (y in string.json, v in b_other.json).
        zh_CN: { element: { 'a_more.json': strings(['x']), 'string.json': strings(['z', 'z', 'z']), 'b_other.json': strings(['u']) } },
      } } },
    },
    b: {
      'build-profile.json5': '{name:"b",targets:[{name:"default"}]}',
      src: { main: { resources: {
        base: { element: { 'string.json': strings(['x', 'w']) } },
        fr_FR: { element: { 'string.json': strings(['x']) } },
      } } },
    },
  });
  const zhString = path.join(ws, 'a/src/main/resources/zh_CN/element/string.json');
  const zhMore = path.join(ws, 'a/src/main/resources/zh_CN/element/a_more.json');
  const zhOther = path.join(ws, 'a/src/main/resources/zh_CN/element/b_other.json');
  const fr = path.join(ws, 'b/src/main/resources/fr_FR/element/string.json');
  await withServer({ folders: [ws], initializationOptions: FAST }, async (client) => {
    const codes = (file) => client.diagnosticsOf(file).map((d) => `${d.code} ${d.message.split(' ')[0]} ${d.range.start.line}`).sort();
    await client.until(() => codes(zhString).length === 3 && codes(zhOther).length === 1 && codes(fr).length === 1, 'the diagnostics of both roots');
    assert.deepEqual(codes(zhString), [
      'duplicate-name app.string.z 3', 'duplicate-name app.string.z 4', 'missing-in-qualifier app.string.y 1']);
    assert.deepEqual(codes(zhMore), []);
    assert.deepEqual(codes(zhOther), ['missing-in-qualifier app.string.v 1']);
    assert.deepEqual(codes(fr), ['missing-in-qualifier app.string.w 1']);

    // An edit in root a leaves root b as it was, and the other way round.
    const text = fs.readFileSync(zhString, 'utf8');
    client.open(zhString, text, 'json');
    client.change(zhString, 2, [{ text: strings(['y', 'z']) }]);
    await client.until(() => codes(zhString).length === 0, 'root a clean after the edit');
    assert.deepEqual(codes(fr), ['missing-in-qualifier app.string.w 1']);
    client.open(fr, fs.readFileSync(fr, 'utf8'), 'json');
    client.change(fr, 2, [{ text: strings(['x', 'w']) }]);
    await client.until(() => codes(fr).length === 0, 'root b clean after its edit');
    assert.deepEqual(codes(zhString), []);
    // Closing an edited buffer falls back to the disk.
    client.notify(protocol.DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(zhString) } });
    await client.until(() => codes(zhString).length === 3, 'the disk state again after closing');
  });
});

test('completion documentation through completionItem/resolve for clients that resolve it', TIMEOUT, async () => {
  const capabilities = { textDocument: { completion: { completionItem: { resolveSupport: { properties: ['documentation'] } } } }, window: { workDoneProgress: true } };
  await withServer({ folders: [example], capabilities }, async (client) => {
    const page = path.join(example, sources.index);
    const text = fs.readFileSync(page, 'utf8');
    client.open(page, text);
    const start = positionIn(text, 'app.string.app_name');
    const list = await client.request(protocol.CompletionRequest.type,
      at(example, sources.index, { line: start.line, character: start.character + 'app.string.'.length }));
    const appName = list.items.find((i) => i.label === 'app_name');
    assert.equal(appName.documentation, undefined);
    assert.equal(appName.detail, 'Notes');
    const resolved = await client.request(protocol.CompletionResolveRequest.type, appName);
    assert.match(resolved.documentation.value, /\| `zh_CN` \| 便笺 \| `entry\/src\/main\/resources` \|/);
    assert.match(resolved.documentation.value, /\| `base` \| Notes Free \| `entry\/src\/free\/resources` \|/);
    // An item the server never made comes back as it went.
    assert.deepEqual(await client.request(protocol.CompletionResolveRequest.type, { label: 'x' }), { label: 'x' });
  });
});

test('completion lists send the range and the resolve data once to clients that take item defaults', TIMEOUT, async () => {
  const completion = (itemDefaults) => ({ completionItem: { resolveSupport: { properties: ['documentation'] } }, completionList: { itemDefaults } });
  const page = path.join(example, sources.index);
  const text = fs.readFileSync(page, 'utf8');
  const start = positionIn(text, 'app.string.app_name');
  const params = at(example, sources.index, { line: start.line, character: start.character + 'app.string.'.length });
  // What a client without defaults sees is the reference the others must come to.
  const lists = {};
  for (const [profile, itemDefaults] of [['none', []], ['range', ['editRange']], ['range and data', ['editRange', 'data']]]) {
    const capabilities = { textDocument: { completion: completion(itemDefaults) }, window: { workDoneProgress: true } };
    await withServer({ folders: [example], capabilities }, async (client) => {
      client.open(page, text);
      const list = await client.request(protocol.CompletionRequest.type, params);
      // As a client applies the defaults: the range to each item's text, the data where it has none.
      const d = list.itemDefaults || {};
      const items = list.items.map((i) => ({
        ...i,
        textEdit: i.textEdit || { range: d.editRange, newText: i.textEditText },
        textEditText: undefined,
        data: i.data || d.data,
      }));
      const resolved = await client.request(protocol.CompletionResolveRequest.type, items.find((i) => i.label === 'app_name'));
      lists[profile] = { raw: list, edits: items.map((i) => [i.label, i.textEdit]), documentation: resolved.documentation };
    });
  }
  assert.equal(lists.none.raw.itemDefaults, undefined);
  for (const profile of ['range', 'range and data']) {
    assert.deepEqual(lists[profile].edits, lists.none.edits, profile);
    assert.deepEqual(lists[profile].documentation, lists.none.documentation, profile);
    assert.ok(lists[profile].raw.items.every((i) => i.textEdit === undefined), profile);
  }
  assert.ok(lists.range.raw.items.every((i) => i.data), 'no shared data unless the client takes it');
  assert.ok(lists['range and data'].raw.items.every((i) => i.data === undefined));
  assert.match(lists['range and data'].documentation.value, /\| `zh_CN` \| 便笺 \|/);
});

test('completion follows edits of element files, for a module and for a document outside every module', TIMEOUT, async () => {
  const ws = exampleCopy('completion-edits');
  await withServer({ folders: [ws], initializationOptions: FAST }, async (client) => {
    const zh = path.join(ws, 'entry/src/main/resources/zh_CN/element/string.json');
    const base = path.join(ws, 'entry/src/main/resources/base/element/string.json');
    const pages = [path.join(ws, sources.about), path.join(ws, 'Scratch.ets')];
    for (const page of pages) client.open(page, "Text($r('app.string.'))\n");
    const appName = async (page) => {
      const list = await client.request(protocol.CompletionRequest.type, { textDocument: { uri: uri(page) }, position: { line: 0, character: 20 } });
      return list.items.find((i) => i.label === 'app_name');
    };
    for (const page of pages) {
      const item = await appName(page);
      assert.equal(item.detail, 'Notes', page);
      assert.match(item.documentation.value, /\| `zh_CN` \| 便笺 \|/, page);
    }
    // Both buffers edited: once the debounce has passed, the new values, not what was shown before.
    const zhText = read(ws, 'entry/src/main/resources/zh_CN/element/string.json');
    client.open(zh, zhText, 'json');
    client.change(zh, 2, [{ text: zhText.replace('"便笺"', '"便签本"') }]);
    const baseText = read(ws, 'entry/src/main/resources/base/element/string.json');
    client.open(base, baseText, 'json');
    client.change(base, 2, [{ text: baseText.replace('"value": "Notes"', '"value": "Notebook"') }]);
    for (const page of pages) {
      // The element files are scanned after the debounce: asked again until then.
      let item = await appName(page);
      for (const until = Date.now() + 10000; item.detail !== 'Notebook' && Date.now() < until; item = await appName(page)) await delay(20);
      assert.equal(item.detail, 'Notebook', page);
      assert.match(item.documentation.value, /\| `zh_CN` \| 便签本 \|/, page);
      assert.doesNotMatch(item.documentation.value, /便笺/, page);
    }
    // Closing the buffers unsaved brings the disk's values back.
    client.notify(protocol.DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(zh) } });
    client.notify(protocol.DidCloseTextDocumentNotification.type, { textDocument: { uri: uri(base) } });
    for (const page of pages) {
      const item = await appName(page);
      assert.equal(item.detail, 'Notes', page);
      assert.match(item.documentation.value, /\| `zh_CN` \| 便笺 \|/, page);
    }
  });
});

test('every request sees the edits of element files still waiting for their debounce, whichever document it is about', TIMEOUT, async () => {
  const ws = exampleCopy('pending-edits');
  // A debounce no test outlasts: only the request itself can apply the edit.
  await withServer({ folders: [ws], initializationOptions: { debounceMs: 600000 } }, async (client) => {
    const base = path.join(ws, 'entry/src/main/resources/base/element/string.json');
    const baseText = read(ws, 'entry/src/main/resources/base/element/string.json');
    client.open(base, baseText, 'json');
    await client.until(() => client.progressDone(), 'indexing');
    let version = 1;
    // Each case adds a name of its own to the base buffer, then asks about it in another document.
    const withName = (name) => {
      client.change(base, ++version, [{ text: baseText.replace('"string": [', `"string": [\n    { "name": "${name}", "value": "Fresh ${name}" },`) }]);
    };
    const cases = [
      ['fresh_completion', 'completion'], ['fresh_definition', 'definition'], ['fresh_hover', 'hover'],
      ['fresh_references', 'references'], ['fresh_symbols', 'workspace symbols'], ['fresh_diagnostics', 'diagnostics'],
    ];
    const pageOf = (name) => path.join(ws, 'entry/src/main/ets', `${name}.ets`);
    // A name no file defines keeps the document's diagnostics from being empty, so they are sent.
    const textOf = (name) => `Text($r('app.string.${name}'))\nText($r('app.string.nowhere_at_all'))\n`;
    // Opened before the edits: a request, not the opening, must apply them. Diagnostics are
    // checked when a document opens, so that page opens after its edit.
    for (const [name, feature] of cases) if (feature !== 'diagnostics') client.open(pageOf(name), textOf(name));
    const ask = async (name, feature) => {
      const page = pageOf(name);
      const position = { line: 0, character: 25 };
      const params = { textDocument: { uri: uri(page) }, position };
      switch (feature) {
        case 'completion': {
          const list = await client.request(protocol.CompletionRequest.type, { textDocument: { uri: uri(page) }, position: { line: 0, character: 20 } });
          return list.items.find((i) => i.label === name)?.detail;
        }
        case 'definition': {
          const found = await client.request(protocol.DefinitionRequest.type, params);
          return found.length === 1 && found[0].uri === uri(base) && found[0].range.start.line === 2 ? `Fresh ${name}` : JSON.stringify(found);
        }
        case 'hover': {
          const found = await client.request(protocol.HoverRequest.type, params);
          // Values are escaped in the table's markdown.
          return (found?.contents?.value || '').includes(`Fresh ${name.replace(/_/g, '\\_')}`) ? `Fresh ${name}` : JSON.stringify(found);
        }
        case 'references': {
          const found = await client.request(protocol.ReferencesRequest.type, { ...params, context: { includeDeclaration: true } });
          return found.some((l) => l.uri === uri(base) && l.range.start.line === 2) ? `Fresh ${name}` : JSON.stringify(found);
        }
        case 'workspace symbols': {
          const found = await client.request(protocol.WorkspaceSymbolRequest.type, { query: name });
          return found.some((s) => s.name === `app.string.${name}`) ? `Fresh ${name}` : JSON.stringify(found);
        }
        case 'diagnostics': {
          client.open(page, textOf(name));
          await client.until(() => client.diagnostics.get(uri(page)), `diagnostics of ${name}.ets`);
          const errors = client.diagnosticsOf(page).map((d) => d.message);
          return errors.length === 1 && /nowhere_at_all/.test(errors[0]) ? `Fresh ${name}` : JSON.stringify(errors);
        }
        default: throw new Error(feature);
      }
    };
    for (const [name, feature] of cases) {
      withName(name);
      assert.equal(await ask(name, feature), `Fresh ${name}`, feature);
    }
  });
});

test('the search worker ends after a pause in searches and starts again for the next one', TIMEOUT, async () => {
  const ws = exampleCopy('search-idle');
  await withServer({ folders: [ws], initializationOptions: { ...FAST, searchIdleMs: 100 } }, async (client) => {
    const threads = () => Number(/Threads:\s+(\d+)/.exec(fs.readFileSync(`/proc/${client.child.pid}/status`, 'utf8'))[1]);
    const index = read(ws, sources.index);
    client.open(path.join(ws, sources.index), index);
    const params = { ...at(ws, sources.index, positionIn(index, 'app.string.app_name')), context: { includeDeclaration: false } };
    for (let round = 0; round < 2; round++) {
      const uses = await client.request(protocol.ReferencesRequest.type, params);
      assert.ok(uses.some((u) => u.uri === uri(path.join(ws, sources.about))), `round ${round}: a use in a closed file`);
      const running = threads();
      for (const until = Date.now() + 10000; threads() >= running && Date.now() < until;) await delay(20);
      assert.ok(threads() < running, `round ${round}: the worker's thread ended after the pause`);
    }
  });
});

test('one resource root with thousands of warnings: every one is published, requests answered meanwhile', TIMEOUT, async () => {
  const { openWorkspace } = require('../workspace');
  // base has 300 names; each of 30 qualifier folders has one of them (twice in the first).
  const names = Array.from({ length: 300 }, (_, i) => `name_${i}`);
  const strings = (list) => JSON.stringify({ string: list.map((name) => ({ name, value: `${name} value` })) });
  const resources = { base: { element: { 'string.json': strings(names) } } };
  const qualifiers = ['zh_CN', 'en_US', 'en_GB', 'fr_FR', 'de_DE', 'ja_JP', 'ko_KR', 'es_ES', 'it_IT', 'ru_RU', 'pt_BR', 'pt_PT', 'nl_NL', 'sv_SE', 'pl_PL']
    .flatMap((q) => [q, `${q}-dark`]);
  qualifiers.forEach((q, i) => { resources[q] = { element: { 'string.json': strings(i === 0 ? ['name_0', 'name_0'] : [names[i]]) } }; });
  const ws = makeTree(path.join(tmp, 'many-warnings'), {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }] }',
    entry: { 'build-profile.json5': '{ targets: [{ name: "default" }] }', src: { main: { resources } } },
  });
  const index = await openWorkspace(ws);
  const expected = { 'missing-in-qualifier': index.missing().length, 'duplicate-name': 1 };
  assert.equal(index.duplicates().length, 1);
  index.close();
  assert.ok(expected['missing-in-qualifier'] > 8000, `${expected['missing-in-qualifier']} warnings, sent over many turns`);
  await withServer({ folders: [ws] }, async (client) => {
    const page = path.join(ws, 'entry/src/main/ets/Page.ets');
    client.open(page, "Text($r('app.string.name_1'))\n");
    const hover = await client.request(protocol.HoverRequest.type, { textDocument: { uri: uri(page) }, position: { line: 0, character: 20 } });
    assert.match(hover.contents.value, /\| `base` \| name\\_1 value \|/);
    await client.settled(1000);
    const counted = { 'missing-in-qualifier': 0, 'duplicate-name': 0 };
    for (const { diagnostics } of client.diagnostics.values()) for (const d of diagnostics) if (d.code in counted) counted[d.code] += 1;
    assert.deepEqual(counted, expected);
  });
});

test('references in two workspace folders, one inside the other, and in files named beyond ASCII: every use once', TIMEOUT, async () => {
  const ws = exampleCopy('nested-folders');
  const pages = path.join(ws, 'entry/src/main/ets/über-页面');
  makeTree(pages, { 'Seite-😀.ets': "Text($r('app.string.app_name'))\n", 'Ünused.ets': "Text('x')\n" });
  const index = read(ws, sources.index);
  const params = { ...at(ws, sources.index, positionIn(index, 'app.string.app_name')), context: { includeDeclaration: false } };
  const usesWith = (folders) => withServer({ folders }, async (client) => {
    client.open(path.join(ws, sources.index), index);
    return (await client.request(protocol.ReferencesRequest.type, params)).map((u) => `${u.uri} ${u.range.start.line}:${u.range.start.character}`);
  });
  const alone = await usesWith([ws]);
  assert.ok(alone.includes(`${uri(path.join(pages, 'Seite-😀.ets'))} 0:9`), alone.join('\n'));
  assert.deepEqual((await usesWith([ws, path.join(ws, 'entry')])).sort(), [...alone].sort());
});

test('references across thousands of source files, and a cancelled search that leaves the next one whole', TIMEOUT, async () => {
  const ws = exampleCopy('many-sources');
  // 2,500 pages; every 97th uses app_name, in one form or the other.
  const pages = {};
  for (let i = 0; i < 2500; i++) pages[`Page${i}.ets`] = i % 97 === 0 ? `Text($r('${i % 2 ? '$string:app_name' : 'app.string.app_name'}'))\n` : `Text('page ${i}')\n`;
  makeTree(path.join(ws, 'entry/src/main/ets/many'), pages);
  const expected = Object.keys(pages).filter((name, i) => i % 97 === 0).length + 3; // and the example's own uses
  await withServer({ folders: [ws] }, async (client) => {
    const index = read(ws, sources.index);
    client.open(path.join(ws, sources.index), index);
    const params = { ...at(ws, sources.index, positionIn(index, 'app.string.app_name')), context: { includeDeclaration: false } };
    const source = new protocol.CancellationTokenSource();
    const cancelled = client.connection.sendRequest(protocol.ReferencesRequest.type, params, source.token);
    source.cancel();
    const early = await cancelled.catch((error) => error);
    assert.ok(early === null || early.code === protocol.LSPErrorCodes.RequestCancelled || Array.isArray(early), String(early));
    for (let round = 0; round < 2; round++) {
      const uses = await client.request(protocol.ReferencesRequest.type, params);
      assert.equal(uses.length, expected);
      assert.equal(uses.filter((u) => u.uri.includes('/many/')).length, expected - 3);
    }
  });
});
