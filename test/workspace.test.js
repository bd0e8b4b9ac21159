'use strict';
// The workspace index entry point: arguments, the questions it answers and how they agree with
// the classes and the command-line tool, editor positions, buffers and refreshes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const url = require('node:url');
const { makeTree, tempDir, runNode } = require('./helpers');
const { openWorkspace } = require('../workspace');
const { editorPositions } = require('../lib/workspace/positions');

const root = path.join(__dirname, '..');
const examples = path.join(root, 'examples');
const tmp = tempDir('workspace');

const BACKENDS = ['road', 'native'];

// A one-project workspace: `modules` maps a module folder to its resource directories
// ({ base: { 'string.json': text } }).
function workspace(name, modules, extra = {}) {
  const layout = {
    'build-profile.json5': `{ app: {}, modules: [${Object.keys(modules).map((m) => `{ srcPath: "${m}" }`).join(', ')}] }`,
    ...extra,
  };
  for (const [m, dirs] of Object.entries(modules)) {
    const resources = {};
    for (const [dir, files] of Object.entries(dirs)) resources[dir] = { element: files };
    layout[m] = { 'build-profile.json5': `{ name: "${m}", targets: [{ name: "default" }] }`, src: { main: { resources, ets: { 'Index.ets': 'let a = 1;\n' } } } };
  }
  return makeTree(path.join(tmp, name), layout);
}

// The paths of textFileBytes() (UTF-8, each ended by a NUL), which must own its ArrayBuffer.
function pathsOfBytes(bytes) {
  assert.ok(bytes.byteOffset === 0 && bytes.buffer.byteLength === bytes.length, 'an ArrayBuffer of its own');
  return bytes.length ? Buffer.from(bytes).toString('utf8').slice(0, -1).split('\0') : [];
}
const strings = (pairs) => JSON.stringify({ string: pairs.map(([name, value]) => ({ name, value })) }, null, 2);

// The text of a span cut out of the file by its editor positions (lines split as editors do).
function cutByLines(text, span) {
  const lines = [];
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\n' || text[i] === '\r') {
      const end = text[i] === '\r' && text[i + 1] === '\n' ? i + 2 : i + 1;
      lines.push(text.slice(start, end));
      start = end;
      i = end - 1;
    }
  }
  lines.push(text.slice(start));
  assert.equal(span.start.line, span.end.line, 'a literal stays on its line');
  return lines[span.start.line].slice(span.start.utf16, span.end.utf16);
}

for (const backend of BACKENDS) {
  test(`${backend}: every entry of the example agrees with its file by every kind of position`, async () => {
    const ws = await openWorkspace(examples, { backend });
    const entries = ws.entries();
    assert.ok(entries.length > 20);
    const texts = new Map();
    for (const e of entries) {
      if (!texts.has(e.file)) texts.set(e.file, fs.readFileSync(e.file));
      const bytes = texts.get(e.file);
      const text = bytes.toString('utf8');
      for (const [span, literal] of [[e.nameSpan, e.name], [e.valueSpan, e.value]]) {
        const quoted = `"${literal}"`;
        assert.equal(bytes.subarray(span.byteStart, span.byteEnd).toString(), quoted);
        assert.equal([...text].slice(span.codePointStart, span.codePointEnd).join(''), quoted);
        assert.equal(cutByLines(text, span), quoted);
        const line = text.split(/\r\n|\r|\n/)[span.start.line];
        assert.equal(Buffer.from(line).subarray(span.start.utf8, span.end.utf8).toString(), quoted);
        assert.equal([...line].slice(span.start.utf32, span.end.utf32).join(''), quoted);
      }
      assert.equal(e.vexFormat, `app.${e.elementType}.${e.name}`);
      assert.equal(e.jsonFormat, `$${e.elementType}:${e.name}`);
      assert.ok(e.file.startsWith(`${e.directory}/element/`));
      assert.ok(e.directory.startsWith(`${e.resource}/`));
    }
    ws.close();
  });

  test(`${backend}: lookup in both forms, completion of types and names`, async () => {
    const ws = await openWorkspace(examples, { backend });
    const defs = ws.lookup('app.string.app_name');
    assert.ok(defs.length >= 2);
    assert.deepEqual(ws.lookup('$string:app_name'), defs);
    assert.deepEqual(defs, ws.entries().filter((e) => e.vexFormat === 'app.string.app_name'));
    for (const miss of ['app.string.nope', 'app.string', 'string.app_name', '$string', '', 'app.string.app_nam']) {
      assert.deepEqual(ws.lookup(miss), [], miss);
    }
    const types = ws.complete('app.');
    assert.deepEqual(types.map((c) => c.label), ws.elementTypes());
    assert.ok(types.every((c) => c.kind === 'type' && c.reference === `app.${c.label}.`));
    assert.deepEqual(ws.complete('$st').map((c) => c.reference), ws.elementTypes().filter((t) => t.startsWith('st')).map((t) => `$${t}:`));

    const all = ws.complete('app.string.', 1000);
    const names = [...new Set(ws.entries().filter((e) => e.elementType === 'string').map((e) => e.name))]
      .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    assert.deepEqual(all.map((c) => c.label), names);
    const appName = all.find((c) => c.label === 'app_name');
    assert.equal(appName.reference, 'app.string.app_name');
    assert.equal(appName.detail, defs.find((e) => e.qualifierDirectory === 'base').value);
    assert.deepEqual(appName.values, defs.map((e) => ({ qualifierDirectory: e.qualifierDirectory, value: e.value })));
    assert.deepEqual(ws.complete('app.string.', 3), all.slice(0, 3));
    assert.deepEqual(ws.complete('$string:app_').map((c) => c.reference), all.filter((c) => c.label.startsWith('app_')).map((c) => `$string:${c.label}`));
    ws.close();
  });

  test(`${backend}: missing and duplicate names are those of quorin-detect missing`, async () => {
    const dir = workspace(`gaps-${backend}`, {
      entry: {
        base: { 'string.json': strings([['a', 'A'], ['b', 'B'], ['c', 'C']]), 'color.json': '{"color":[{"name":"red","value":"#f00"}]}' },
        zh_CN: { 'string.json': strings([['a', '甲'], ['a', '甲2']]) },
        dark: { 'color.json': '{"color":[]}' },
      },
    });
    for (const strict of [false, true]) {
      const cli = runNode([path.join(root, 'bin/quorin-detect.js'), 'missing', '--json', ...(strict ? ['--strict'] : []), dir]);
      const report = JSON.parse(cli.stdout);
      const ws = await openWorkspace(dir, { backend });
      const rel = (p) => path.relative(dir, p);
      const at = (e) => `${rel(e.file)}:${e.nameSpan.start.line + 1}:${e.nameSpan.start.utf32 + 1}`;
      assert.deepEqual(ws.missing({ strict }).map((m) => [rel(m.resource), m.qualifierDirectory, m.reference, at(m.base)]),
        report.roots.flatMap((r) => r.missing.map((m) => [r.path, m.directory, m.reference, m.base])), `strict ${strict}`);
      assert.deepEqual(ws.duplicates().map((d) => [rel(d.resource), d.qualifierDirectory, d.reference, d.definitions.map(at)]),
        report.roots.flatMap((r) => r.duplicates.map((d) => [r.path, d.directory, d.reference, d.locations])));
      ws.close();
    }
    const ws = await openWorkspace(dir, { backend });
    const zh = ws.missing().filter((m) => m.qualifierDirectory === 'zh_CN');
    assert.deepEqual(zh.map((m) => m.reference), ['app.string.b', 'app.string.c']);
    assert.ok(zh.every((m) => m.file === path.join(dir, 'entry/src/main/resources/zh_CN/element/string.json')));
    const [dup] = ws.duplicates();
    assert.deepEqual([dup.first.value, dup.second.value], ['甲', '甲2']);
    ws.close();
  });

  test(`${backend}: the module of a file, its resource roots, and the other text files`, async () => {
    const dir = workspace(`modules-${backend}`, { entry: { base: { 'string.json': strings([['a', 'A']]) } }, lib: { base: {} } },
      { 'notes.ts': 'x', 'node_modules': { 'p.ts': 'x' }, '.hidden': { 'h.ts': 'x' } });
    const ws = await openWorkspace(url.pathToFileURL(dir).href, { backend });
    assert.equal(ws.folder, dir);
    const page = path.join(dir, 'entry/src/main/ets/Index.ets');
    const info = ws.moduleOf(page);
    assert.deepEqual(info, {
      project: dir, module: path.join(dir, 'entry'), moduleName: 'entry', products: ['default'],
      resources: [path.join(dir, 'entry/src/main/resources')],
    });
    assert.deepEqual(ws.resourcesFor(page), info.resources);
    assert.deepEqual(ws.moduleOf(path.join(dir, 'notes.ts')), { project: dir, module: null, moduleName: null, products: [], resources: [] });
    assert.deepEqual(ws.resourcesFor(path.join(dir, 'notes.ts')), [path.join(dir, 'entry/src/main/resources'), path.join(dir, 'lib/src/main/resources')]);
    assert.equal(ws.moduleOf('/elsewhere/x.ets'), null);
    assert.equal(ws.moduleOf(path.join(dir, 'entry-other/x.ets')).module, null, 'a sibling with a common prefix lies outside the module');
    assert.deepEqual(ws.textFiles(['.ets']).sort(), [page, path.join(dir, 'lib/src/main/ets/Index.ets')].sort());
    assert.deepEqual(ws.textFiles().sort(), [...ws.textFiles(['.ets']), path.join(dir, 'notes.ts')].sort());
    assert.deepEqual(pathsOfBytes(ws.textFileBytes()), ws.textFiles());
    assert.deepEqual(ws.counts(), { projects: 1, modules: 2, products: 2, resources: 2, directories: 2, elementFiles: 1, entries: 1, textFiles: 3 });
    assert.deepEqual(JSON.parse(JSON.stringify(ws)), ws.tree());
    ws.close();
  });

  test(`${backend}: an editor buffer stands in for its file until it is dropped or the file is refreshed`, async () => {
    const dir = workspace(`buffer-${backend}`, { entry: { base: { 'string.json': strings([['a', 'A']]) } } });
    const file = path.join(dir, 'entry/src/main/resources/base/element/string.json');
    const ws = await openWorkspace(dir, { backend });
    assert.equal(ws.scanText(file, '{"string":[{"name":"b","value":"😀B"}]}\r\n'), true);
    assert.deepEqual(ws.lookup('app.string.a'), []);
    const [b] = ws.lookup('app.string.b');
    assert.deepEqual([b.value, b.file, b.qualifierDirectory, b.valueSpan.end.utf16, b.valueSpan.codePointEnd], ['😀B', file, 'base', 36, 35]);
    assert.deepEqual(ws.complete('app.string.').map((c) => c.label), ['b']);
    assert.equal(ws.counts().entries, 1);
    assert.equal(ws.scanText(path.join(dir, 'nope.json'), '{}'), false);
    assert.equal(ws.scanText(file, null), true);
    assert.deepEqual(ws.lookup('app.string.b'), []);
    assert.equal(ws.lookup('app.string.a').length, 1);

    ws.scanText(file, '{"string":[{"name":"b","value":"B"}]}');
    await ws.refresh([path.join(dir, 'entry/src/main/ets')]);
    assert.equal(ws.lookup('app.string.b').length, 1, 'a refresh elsewhere keeps the buffer');
    fs.writeFileSync(file, strings([['c', 'C']]));
    await ws.refresh([file]);
    assert.deepEqual(ws.entries().map((e) => e.name), ['c']);
    ws.close();
    assert.throws(() => ws.lookup('app.string.c'), { code: 'ERR_WORKSPACE_CLOSED' });
    ws.close();
  });
  test(`${backend}: refresh() without paths reads again exactly the files and folders whose identity changed`, async () => {
    const { dump } = require('./workspace/compare');
    const dir = workspace(`identity-${backend}`, {
      entry: { base: { 'string.json': strings([['a', 'A']]), 'color.json': '{"color":[{"name":"c","value":"#fff"}]}' }, zh_CN: { 'string.json': strings([['a', 'B']]) } },
    });
    const element = path.join(dir, 'entry/src/main/resources/base/element');
    const file = path.join(element, 'string.json');
    // Times well before the scan, so that the index can trust them; each step sets its own.
    const past = Math.floor(Date.now() / 1000) - 600;
    const setTime = (p, seconds) => fs.utimesSync(p, seconds, seconds);
    const timeOf = (p) => fs.statSync(p).mtimeMs / 1000;
    const ageTree = (p) => {
      setTime(p, past);
      if (fs.statSync(p).isDirectory()) for (const name of fs.readdirSync(p)) ageTree(path.join(p, name));
    };
    ageTree(dir);
    const ws = await openWorkspace(dir, { backend });
    try {
      assert.deepEqual(await ws.refresh(), { changed: [] }, 'an unchanged tree reads nothing again');
      const steps = [
        ['the same size, another time', () => {
          fs.writeFileSync(file, strings([['a', 'Z']]));
          setTime(file, past + 1);
          return [file];
        }],
        ['another size, the same time', () => {
          const before = timeOf(file);
          fs.writeFileSync(file, strings([['a', 'ZZ']]));
          setTime(file, before);
          return [file];
        }],
        ['another file of the same size and time in its place', () => {
          const before = [timeOf(file), timeOf(element)];
          const other = path.join(dir, 'other.tmp');
          fs.writeFileSync(other, strings([['q', 'ZZ']]));
          fs.renameSync(other, file);
          setTime(file, before[0]);
          setTime(element, before[1]);
          setTime(dir, past);
          return [file];
        }],
        ['a new element file', () => {
          fs.writeFileSync(path.join(element, 'float.json'), '{"float":[{"name":"f","value":"1"}]}');
          setTime(path.join(element, 'float.json'), past + 2);
          setTime(element, past + 2);
          return [element];
        }],
        ['a removed element file', () => {
          fs.rmSync(path.join(element, 'color.json'));
          setTime(element, past + 3);
          return [path.join(element, 'color.json'), element];
        }],
        ['an edited build profile', () => {
          const profile = path.join(dir, 'entry/build-profile.json5');
          fs.writeFileSync(profile, '{ name: "entry", targets: [{ name: "default" }, { name: "other" }] }');
          setTime(profile, past + 4);
          return [profile];
        }],
      ];
      for (const [name, edit] of steps) {
        const expected = edit();
        const result = await ws.refresh();
        assert.deepEqual(result.changed.sort(), expected.sort(), name);
        const fresh = await openWorkspace(dir, { backend });
        assert.deepEqual(dump(ws), dump(fresh), name);
        fresh.close();
        assert.deepEqual(await ws.refresh(), { changed: [] }, `${name}: what was read again is known as it is now`);
      }
      // A file whose time is not clearly before its scan may have changed after it was read.
      fs.writeFileSync(file, strings([['a', 'now']]));
      assert.deepEqual((await ws.refresh()).changed, [file]);
      assert.deepEqual((await ws.refresh()).changed, [file], 'a file changed just now is read again');
      setTime(file, past + 5);
      assert.deepEqual((await ws.refresh()).changed, [file]);
      assert.deepEqual(await ws.refresh(), { changed: [] });
      assert.equal(ws.lookup('app.string.a').find((e) => e.file === file).value, 'now');
    } finally {
      ws.close();
    }
  });
}

// Sets the modification time of `p` (and of everything below it) to `seconds`, so that the
// index can trust the identities it records (a time close to a scan is not trusted).
function ageTree(p, seconds) {
  fs.utimesSync(p, seconds, seconds);
  if (fs.statSync(p).isDirectory()) for (const name of fs.readdirSync(p)) ageTree(path.join(p, name), seconds);
}

for (const backend of BACKENDS) {
  test(`${backend}: refresh() without paths finds a file made in a folder that held nothing known`, async () => {
    const { dump } = require('./workspace/compare');
    const resources = 'entry/src/main/resources';
    const cases = [
      ['a new element folder', (dir) => fs.mkdirSync(path.join(dir, resources, 'fr_FR/element'), { recursive: true }),
        (dir) => path.join(dir, resources, 'fr_FR/element/string.json'), strings([['a', 'F']])],
      ['a new module folder', (dir) => fs.mkdirSync(path.join(dir, 'feature')), (dir) => {
        makeTree(path.join(dir, 'feature'), { 'build-profile.json5': '{ name: "feature", targets: [{ name: "default" }] }', src: { main: { resources: { base: { element: {} } } } } });
        return path.join(dir, 'feature/src/main/resources/base/element/string.json');
      }, strings([['f', 'F']])],
      ['an empty folder among the sources', (dir) => fs.mkdirSync(path.join(dir, 'entry/src/main/ets/pages')),
        (dir) => path.join(dir, 'entry/src/main/ets/pages/Page.ets'), 'let p = 1;\n'],
    ];
    for (const [name, makeFolders, fileToMake, text] of cases) {
      const dir = workspace(`unknown-folders-${backend}-${cases.findIndex((c) => c[0] === name)}`, { entry: { base: { 'string.json': strings([['a', 'A']]) } } }, {
        'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }, { srcPath: "feature" }] }',
      });
      const past = Math.floor(Date.now() / 1000) - 600;
      ageTree(dir, past);
      const ws = await openWorkspace(dir, { backend });
      try {
        // The identities are recorded once the build is done; the times set here are forged.
        assert.deepEqual(await ws.refresh(), { changed: [] });
        makeFolders(dir);
        ageTree(dir, past + 1);
        assert.notDeepEqual((await ws.refresh()).changed, [], `${name}: the folder made is seen`);
        // Only the new file and the folder that holds it change, as on any file system.
        const file = fileToMake(dir);
        fs.writeFileSync(file, text);
        ageTree(path.dirname(file), past + 2);
        assert.notDeepEqual((await ws.refresh()).changed, [], `${name}: the file made is seen`);
        const fresh = await openWorkspace(dir, { backend });
        assert.deepEqual(dump(ws), dump(fresh), name);
        fresh.close();
        assert.ok(ws.elementFiles().includes(file) || ws.textFiles().includes(file), `${name}: the new file is in the index`);
      } finally {
        ws.close();
      }
    }
  });
}

test('native: changes of shape, each refreshed with the scans of unchanged files taken over, give what a fresh index gives', { skip: !require('../lib/workspace/native').load() && 'the native index module is not built' }, async () => {
  const { dump } = require('./workspace/compare');
  // Both modules define the same names, so that the order of equal names across files counts.
  // Long values make the entries most of the index's strings, so that a new build starts from a
  // copy of them (the rows taken over keep their string ids) until paths of earlier builds
  // outweigh them; short ones make every new build place the rows taken over anew.
  let long = true;
  const shared = (v) => strings([['a', `a${v}${long ? '·'.repeat(3000) : ''}`], ['b', `b${v}`]]);
  const dir = workspace('shape', {
    entry: { base: { 'string.json': shared('E'), 'color.json': '{"color":[{"name":"c","value":"#fff"}]}' }, zh_CN: { 'string.json': shared('Z') } },
    lib: { base: { 'string.json': shared('L') } },
  });
  const rootProfile = path.join(dir, 'build-profile.json5');
  const resources = path.join(dir, 'entry/src/main/resources');
  const modules = (...names) => () => {
    fs.writeFileSync(rootProfile, `{ app: {}, modules: [${names.map((m) => `{ srcPath: "${m}" }`).join(', ')}] }`);
    return [rootProfile];
  };
  const cases = [
    ['the modules in another order', modules('lib', 'entry')],
    ['a module removed', modules('lib')],
    ['a module added again', modules('entry', 'lib')],
    ['a qualifier folder renamed', () => {
      fs.renameSync(path.join(resources, 'zh_CN'), path.join(resources, 'fr_FR'));
      return [path.join(resources, 'zh_CN'), path.join(resources, 'fr_FR')];
    }],
    ['a folder made with element files', () => {
      makeTree(path.join(resources, 'dark'), { element: { 'string.json': shared('D') } });
      return [path.join(resources, 'dark')];
    }],
    ['a folder removed', () => {
      fs.rmSync(path.join(resources, 'fr_FR'), { recursive: true });
      return [path.join(resources, 'fr_FR')];
    }],
    ['a target added to a module', () => {
      const f = path.join(dir, 'lib/build-profile.json5');
      fs.writeFileSync(f, '{ name: "lib", targets: [{ name: "default" }, { name: "more", resource: { directories: ["src/main/resources", "../entry/src/main/resources"] } }] }');
      return [f];
    }],
  ];
  const past = Math.floor(Date.now() / 1000) - 600;
  ageTree(dir, past);
  for (const [byPaths, longValues] of [[true, true], [false, true], [true, false]]) {
    if (long !== longValues) {
      long = longValues;
      for (const [m, q, v] of [['entry', 'base', 'E'], ['entry', 'zh_CN', 'Z'], ['lib', 'base', 'L']]) {
        fs.writeFileSync(path.join(dir, m, 'src/main/resources', q, 'element/string.json'), shared(v));
      }
      ageTree(dir, past);
    }
    const ws = await openWorkspace(dir);
    try {
      assert.deepEqual(await ws.refresh(), { changed: [] });
      for (const [k, [name, change]] of cases.entries()) {
        const changed = change();
        const time = past + (byPaths ? 1 : 100) + k;
        for (const p of changed) {
          if (fs.existsSync(p)) ageTree(p, time);
          fs.utimesSync(path.dirname(p), time, time);
        }
        await ws.refresh(byPaths ? changed : undefined);
        const fresh = await openWorkspace(dir);
        assert.deepEqual(dump(ws), dump(fresh), `${name} (${byPaths ? 'refresh(paths)' : 'refresh()'})`);
        fresh.close();
      }
    } finally {
      ws.close();
    }
    // Back to the first shape for the second round.
    modules('entry', 'lib')();
    fs.rmSync(path.join(dir, 'lib/build-profile.json5'));
    fs.writeFileSync(path.join(dir, 'lib/build-profile.json5'), '{ name: "lib", targets: [{ name: "default" }] }');
    fs.rmSync(path.join(resources, 'dark'), { recursive: true });
    makeTree(path.join(resources, 'zh_CN'), { element: { 'string.json': shared('Z') } });
    ageTree(dir, past);
  }
});

test('native: changes where neither the walk nor a profile reaches read nothing again; a module in a hidden folder still counts', { skip: !require('../lib/workspace/native').load() && 'the native index module is not built' }, async () => {
  const { dump } = require('./workspace/compare');
  const lib = { 'build-profile.json5': '{ name: "lib", targets: [{ name: "default" }] }', src: { main: { resources: { base: { element: { 'string.json': strings([['x', 'X']]) } } } } } };
  const dir = workspace('unseen', { entry: { base: { 'string.json': strings([['a', 'A']]) } } }, {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }, { srcPath: ".mods/lib" }] }',
    '.mods': { lib },
    '.git': { objects: {} },
    node_modules: { pkg: { 'index.js': '' } },
  });
  const outside = tempDir('workspace-outside');
  const ws = await openWorkspace(dir);
  try {
    // Changed but not named: a new build would read it again.
    fs.writeFileSync(path.join(dir, 'entry/src/main/resources/base/element/string.json'), strings([['a', 'unseen']]));
    const ignored = [
      ['a file in .git', () => { fs.writeFileSync(path.join(dir, '.git/index'), 'x'); return [path.join(dir, '.git/index')]; }],
      ['a folder made in .git', () => { fs.mkdirSync(path.join(dir, '.git/objects/ab')); return [path.join(dir, '.git/objects/ab')]; }],
      ['a package installed', () => {
        makeTree(path.join(dir, 'node_modules/other'), { 'build-profile.json5': '{ app: {}, modules: [] }', 'x.json': '{}' });
        return [path.join(dir, 'node_modules/other'), path.join(dir, 'node_modules/other/build-profile.json5')];
      }],
      ['a file outside the workspace', () => { fs.writeFileSync(path.join(outside, 'a.json'), '{}'); return [path.join(outside, 'a.json')]; }],
    ];
    for (const [name, change] of ignored) {
      await ws.refresh(change());
      assert.equal(ws.lookup('app.string.a')[0].value, 'A', `${name}: nothing is read again`);
      const fresh = await openWorkspace(dir);
      assert.deepEqual(dump(ws).textFiles, dump(fresh).textFiles, name);
      fresh.close();
    }
    // The module in .mods is reached by the project's profile: a folder made there counts.
    makeTree(path.join(dir, '.mods/lib/src/main/resources/zh_CN'), { element: { 'string.json': strings([['x', 'Z']]) } });
    await ws.refresh([path.join(dir, '.mods/lib/src/main/resources/zh_CN')]);
    const fresh = await openWorkspace(dir);
    assert.deepEqual(dump(ws), dump(fresh));
    fresh.close();
    assert.deepEqual(ws.lookup('app.string.x').map((e) => e.value), ['X', 'Z']);
  } finally {
    ws.close();
  }
});

test('native: a text file made or removed changes the list of text files alone, in the order a fresh walk gives', { skip: !require('../lib/workspace/native').load() && 'the native index module is not built' }, async () => {
  for (const byPaths of [true, false]) {
    const dir = workspace(`text-files-${byPaths}`, { entry: { base: { 'string.json': strings([['a', 'A']]) } } }, { 'notes.ts': 'x', docs: { 'a.md': '', 'z.md': '', 'über-页面-😀.md': '' } });
    const element = path.join(dir, 'entry/src/main/resources/base/element');
    const ets = path.join(dir, 'entry/src/main/ets');
    // refresh() without paths finds the changes by the folders' identities: times in the past,
    // one per step, so that they can be trusted.
    const past = Math.floor(Date.now() / 1000) - 600;
    ageTree(dir, past);
    const ws = await openWorkspace(dir);
    try {
      assert.deepEqual(await ws.refresh(), { changed: [] });
      // Changed but neither named nor seen (its identity kept): a new build would read it again.
      const unseen = path.join(element, 'string.json');
      const st = fs.statSync(unseen);
      fs.writeFileSync(unseen, strings([['a', 'B']]));
      fs.utimesSync(unseen, st.atime, st.mtime);
      const cases = [
        ['a source file made', () => { fs.writeFileSync(path.join(ets, 'B.ets'), ''); return [path.join(ets, 'B.ets')]; }],
        ['another, first in its folder or not', () => { fs.writeFileSync(path.join(ets, '0.ets'), ''); return [path.join(ets, '0.ets')]; }],
        ['a file made at the top', () => { fs.writeFileSync(path.join(dir, 'm.txt'), ''); return [path.join(dir, 'm.txt')]; }],
        ['a file made in an element folder', () => { fs.writeFileSync(path.join(element, 'README.txt'), ''); return [path.join(element, 'README.txt')]; }],
        ['a file made in a folder of text files', () => { fs.writeFileSync(path.join(dir, 'docs/k.md'), ''); return [path.join(dir, 'docs/k.md')]; }],
        ['a hidden name and a name the walk skips', () => {
          fs.writeFileSync(path.join(ets, '.swp'), '');
          fs.writeFileSync(path.join(dir, 'node_modules'), '');
          return [path.join(ets, '.swp'), path.join(dir, 'node_modules')];
        }],
        ['a name beyond ASCII', () => { fs.writeFileSync(path.join(ets, 'Seite-ü-😀.ets'), ''); return [path.join(ets, 'Seite-ü-😀.ets')]; }],
        ['a link made', () => { fs.symlinkSync('notes.ts', path.join(dir, 'link.ts')); return [path.join(dir, 'link.ts')]; }],
        ['a text file removed', () => { fs.rmSync(path.join(ets, 'Index.ets')); return [path.join(ets, 'Index.ets')]; }],
        ['the same made again', () => { fs.writeFileSync(path.join(ets, 'Index.ets'), ''); return [path.join(ets, 'Index.ets')]; }],
        ['a file made and removed again', () => { fs.rmSync(path.join(ets, 'B.ets')); return [path.join(ets, 'B.ets')]; }],
        ['one removed from an element folder', () => { fs.rmSync(path.join(element, 'README.txt')); return [path.join(element, 'README.txt')]; }],
      ];
      for (const [k, [name, change]] of cases.entries()) {
        const changed = change();
        for (const p of changed) fs.utimesSync(path.dirname(p), past + k + 1, past + k + 1);
        await ws.refresh(byPaths ? changed : undefined);
        const fresh = await openWorkspace(dir);
        assert.deepEqual(ws.textFiles(), fresh.textFiles(), name);
        assert.deepEqual(pathsOfBytes(ws.textFileBytes()), fresh.textFiles(), name);
        assert.deepEqual(pathsOfBytes(fresh.textFileBytes()), fresh.textFiles(), name);
        assert.equal(ws.counts().textFiles, fresh.counts().textFiles, name);
        fresh.close();
        assert.equal(ws.lookup('app.string.a')[0].value, 'A', `${name} (${byPaths ? 'refresh(paths)' : 'refresh()'}): nothing else is read again`);
      }
      // A folder made is walked by a new build, which reads what changed since.
      makeTree(path.join(ets, 'pages'), { 'Page.ets': '' });
      ageTree(path.join(ets, 'pages'), past + 90);
      fs.utimesSync(ets, past + 90, past + 90);
      fs.utimesSync(unseen, past + 90, past + 90);
      await ws.refresh(byPaths ? [path.join(ets, 'pages'), unseen] : undefined);
      assert.equal(ws.lookup('app.string.a')[0].value, 'B');
      const fresh = await openWorkspace(dir);
      assert.deepEqual(ws.textFiles(), fresh.textFiles(), 'a folder made');
      fresh.close();
    } finally {
      ws.close();
    }
  }
});

test('native: a new build takes over the scan of every file whose identity is unchanged, and reads the rest', { skip: !require('../lib/workspace/native').load() && 'the native index module is not built' }, async () => {
  const dir = workspace('take-over', {
    entry: { base: { 'string.json': strings([['a', 'A']]), 'color.json': '{"color":[{"name":"c","value":"#fff"}]}' } },
    lib: { base: { 'string.json': strings([['x', 'X']]) } },
  });
  const element = path.join(dir, 'entry/src/main/resources/base/element');
  const file = path.join(element, 'string.json');
  const recent = path.join(dir, 'lib/src/main/resources/base/element/string.json');
  const profile = path.join(dir, 'lib/build-profile.json5');
  const past = Math.floor(Date.now() / 1000) - 600;
  ageTree(dir, past);
  // Written just before the scan: its identity cannot tell a later change of the same size.
  fs.writeFileSync(recent, strings([['x', 'Y']]));
  const ws = await openWorkspace(dir);
  // Another text of the same size and time: invisible to the identity, so a file taken over
  // keeps the value it had, and a file read again shows the new one.
  const forge = (p, from, to) => {
    const st = fs.statSync(p);
    fs.writeFileSync(p, fs.readFileSync(p, 'utf8').replace(from, to));
    fs.utimesSync(p, st.atime, st.mtime);
  };
  const value = (reference, inFile) => ws.lookup(reference).find((e) => e.file === inFile).value;
  let target = 0;
  const editProfile = () => {
    target += 1;
    fs.writeFileSync(profile, `{ name: "lib", targets: [{ name: "default" }, { name: "t${target}" }] }`);
    fs.utimesSync(profile, past + target, past + target);
    return [profile];
  };
  try {
    await ws.refresh();
    forge(file, '"A"', '"B"');
    const cases = [
      ['a build profile edited', editProfile, 'A'],
      ['a folder made (refresh without paths)', () => {
        const resources = path.join(dir, 'entry/src/main/resources');
        fs.mkdirSync(path.join(resources, 'dark/element'), { recursive: true });
        for (const p of [resources, path.join(resources, 'dark'), path.join(resources, 'dark/element')]) fs.utimesSync(p, past + 50, past + 50);
        return undefined;
      }, 'A'],
      ['a profile edited and the file named among the changed paths', () => [...editProfile(), file], 'B'],
      ['a profile edited and a file changed that is not named yet', () => {
        fs.writeFileSync(file, strings([['a', 'CC']]));
        fs.utimesSync(file, past + 99, past + 99);
        return editProfile();
      }, 'CC'],
    ];
    let letter = 'Y';
    for (const [name, change, expectedA] of cases) {
      // Still too recent to be trusted after each new build: it is read again every time.
      const next = String.fromCharCode(letter.charCodeAt(0) + 1);
      forge(recent, `"${letter}"`, `"${next}"`);
      letter = next;
      const expectedX = letter;
      await ws.refresh(change());
      assert.equal(value('app.string.a', file), expectedA, `${name}: an unchanged file is taken over, a named one read again`);
      assert.equal(value('app.string.x', recent), expectedX, `${name}: a file whose identity was unsure is read again`);
      assert.ok(ws.tree().projects[0].modules.find((m) => m.name === 'lib').products.length >= 2, `${name}: the profile is read again`);
    }
  } finally {
    ws.close();
  }
});

test('the folder must be an absolute path or a file: URL of an existing folder', async () => {
  const file = path.join(tmp, 'a-file');
  fs.writeFileSync(file, '');
  const cases = [
    ['relative', TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['', TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['.', TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['https://example.com/ws', TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['c:relative', TypeError, 'ERR_INVALID_ARG_VALUE'],
    ['file://server/share', TypeError, 'ERR_INVALID_FILE_URL_HOST'],
    ['/a\0b', TypeError, 'ERR_INVALID_ARG_VALUE'],
    [42, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [undefined, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [path.join(tmp, 'missing'), Error, 'ENOENT'],
    [url.pathToFileURL(path.join(tmp, 'missing')).href, Error, 'ENOENT'],
    [file, Error, 'ENOTDIR'],
  ];
  for (const [folder, type, code] of cases) {
    await assert.rejects(openWorkspace(folder, { backend: 'road' }), (e) => e instanceof type && e.code === code, String(folder));
  }
  const optionCases = [
    [{ threads: 0 }, 'ERR_OUT_OF_RANGE'], [{ threads: 1.5 }, 'ERR_OUT_OF_RANGE'], [{ threads: '4' }, 'ERR_OUT_OF_RANGE'],
    [{ signal: {} }, 'ERR_INVALID_ARG_TYPE'], [{ onProgress: 1 }, 'ERR_INVALID_ARG_TYPE'], ['x', 'ERR_INVALID_ARG_TYPE'],
  ];
  for (const [options, code] of optionCases) {
    await assert.rejects(openWorkspace(examples, options), { code }, JSON.stringify(options));
  }
  await assert.rejects(openWorkspace(examples, { signal: AbortSignal.abort() }), { name: 'AbortError' });
});

test('editor positions: lines end at \\n, \\r\\n and \\r; columns in UTF-16, UTF-8 and code points', () => {
  const text = 'a\r\nb\rc\n😀é\r\r\nx';
  // code points: a \r \n b \r c \n 😀 é \r \r \n x
  const cases = [
    [0, { byte: 0, line: 0, utf16: 0, utf8: 0, utf32: 0 }],
    [2, { byte: 2, line: 0, utf16: 2, utf8: 2, utf32: 2 }], // between \r and \n
    [3, { byte: 3, line: 1, utf16: 0, utf8: 0, utf32: 0 }],
    [5, { byte: 5, line: 2, utf16: 0, utf8: 0, utf32: 0 }],
    [8, { byte: 11, line: 3, utf16: 2, utf8: 4, utf32: 1 }],
    [9, { byte: 13, line: 3, utf16: 3, utf8: 6, utf32: 2 }],
    [10, { byte: 14, line: 4, utf16: 0, utf8: 0, utf32: 0 }],
    [11, { byte: 15, line: 4, utf16: 1, utf8: 1, utf32: 1 }],
    [12, { byte: 16, line: 5, utf16: 0, utf8: 0, utf32: 0 }],
    [13, { byte: 17, line: 5, utf16: 1, utf8: 1, utf32: 1 }],
    [99, { byte: 17, line: 5, utf16: 1, utf8: 1, utf32: 1 }],
  ];
  const at = editorPositions(text, cases.map(([cp]) => cp).reverse());
  for (const [cp, expected] of cases) assert.deepEqual(at.get(cp), expected, `offset ${cp}`);
});

test('random edits, creations, deletions and renames, each refreshed, leave what a fresh index finds', { skip: !require('../lib/workspace/native').load() && 'the native index module is not built' }, async () => {
  const { dump } = require('./workspace/compare');
  const { mulberry32 } = require('../bench/generate');
  const rnd = mulberry32(7);
  const pick = (list) => list[Math.floor(rnd() * list.length)];
  const dir = workspace('random', {
    entry: { base: { 'string.json': strings([['a', 'A'], ['b', 'B']]), 'color.json': '{"color":[{"name":"c","value":"#fff"}]}' }, zh_CN: { 'string.json': strings([['a', '甲']]) } },
    lib: { base: { 'string.json': strings([['x', 'X']]) } },
  }, { 'notes.ts': 'x' });
  const resources = path.join(dir, 'entry/src/main/resources');
  const elementDirs = () => ['entry/src/main/resources/base', 'entry/src/main/resources/zh_CN', 'entry/src/main/resources/fr_FR', 'lib/src/main/resources/base', 'entry/src/main/resources/dark', 'entry/src/main/resources/en_US']
    .map((d) => path.join(dir, d, 'element')).filter((d) => fs.existsSync(d));
  const jsonFiles = () => elementDirs().flatMap((d) => fs.readdirSync(d).filter((n) => n.endsWith('.json')).map((n) => path.join(d, n)));
  let serial = 0;
  const text = () => {
    serial += 1;
    const n = 1 + Math.floor(rnd() * 4);
    return `{\n  "string": [${Array.from({ length: n }, (_, i) => `{"name":"n${serial % 5}_${i}","value":"v${serial}😀\\r${'·'.repeat(rnd() * 400)}"}`).join(',\r\n')}]\n}`;
  };
  const operations = [
    () => { const f = pick(jsonFiles()); if (!f) return []; fs.writeFileSync(f, text()); return [f]; },
    () => { const f = path.join(pick(elementDirs()), `new${serial}.json`); fs.writeFileSync(f, text()); return [f]; },
    () => { const f = pick(jsonFiles()); if (!f) return []; fs.rmSync(f); return [f]; },
    () => { const f = pick(jsonFiles()); if (!f) return []; const to = path.join(path.dirname(f), `renamed${serial++}.json`); fs.renameSync(f, to); return [f, to]; },
    () => { const f = path.join(dir, `t${serial++}.ets`); fs.writeFileSync(f, ''); return [f]; },
    () => { const f = path.join(pick(elementDirs()), `notes${serial++}.txt`); fs.writeFileSync(f, 'x'); return [f]; },
    () => { fs.writeFileSync(path.join(dir, 'notes.ts'), String(rnd())); return [path.join(dir, 'notes.ts')]; },
    () => {
      // A source file made among others, or one removed: the text files keep the walk's order.
      const ets = path.join(dir, pick(['entry/src/main/ets', 'lib/src/main/ets', '.']));
      const present = fs.readdirSync(ets).filter((n) => /\.(ets|txt)$/.test(n));
      if (present.length && rnd() < 0.4) {
        const f = path.join(ets, pick(present));
        fs.rmSync(f);
        return [f];
      }
      const f = path.join(ets, `${pick(['a', 'm', 'z', 'Page', '.hidden'])}${serial++}.ets`);
      fs.writeFileSync(f, 'let x = 1;\n');
      return [f];
    },
    () => {
      const d = path.join(dir, 'entry/src/main/resources/dark');
      if (fs.existsSync(d)) fs.rmSync(d, { recursive: true });
      else makeTree(d, { element: { 'color.json': '{"color":[{"name":"c","value":"#000"}]}' } });
      return [d];
    },
    () => {
      const f = path.join(dir, 'lib/build-profile.json5');
      fs.writeFileSync(f, rnd() < 0.5 ? '{ name: "lib", targets: [{ name: "default" }] }' : '{ name: "lib", targets: [{ name: "default" }, { name: "other", resource: { directories: ["src/main/resources"] } }] }');
      return [f];
    },
    () => {
      // A qualifier folder renamed, with its element files.
      const [from, to] = fs.existsSync(path.join(resources, 'zh_CN')) ? ['zh_CN', 'fr_FR'] : ['fr_FR', 'zh_CN'];
      if (!fs.existsSync(path.join(resources, from))) return [];
      fs.renameSync(path.join(resources, from), path.join(resources, to));
      return [path.join(resources, from), path.join(resources, to)];
    },
    () => {
      // A module added to or removed from the project, or the modules in another order.
      const f = path.join(dir, 'build-profile.json5');
      const modules = pick([['entry', 'lib'], ['lib', 'entry'], ['entry']]);
      fs.writeFileSync(f, `{ app: {}, modules: [${modules.map((m) => `{ srcPath: "${m}" }`).join(', ')}] }`);
      return [f];
    },
    () => {
      // An element folder made empty; files come in later steps.
      const d = path.join(resources, 'en_US/element');
      if (fs.existsSync(d)) return [];
      fs.mkdirSync(d, { recursive: true });
      return [path.dirname(d)];
    },
  ];
  // Times in the past, one per step, so that the index trusts what it records and files it did
  // not read again keep their scans across new builds.
  const past = Math.floor(Date.now() / 1000) - 600;
  ageTree(dir, past);
  const ws = await openWorkspace(dir);
  try {
    assert.deepEqual(await ws.refresh(), { changed: [] });
    for (let step = 0; step < 60; step++) {
      const changed = pick(operations)();
      for (const p of changed) {
        if (fs.existsSync(p)) ageTree(p, past + step + 1);
        if (fs.existsSync(path.dirname(p))) fs.utimesSync(path.dirname(p), past + step + 1, past + step + 1);
      }
      if (step % 10 === 9) await ws.refresh();
      else await ws.refresh(changed);
      const fresh = await openWorkspace(dir);
      assert.deepEqual(dump(ws), dump(fresh), `step ${step}: ${changed.map((c) => path.relative(dir, c)).join(', ')}`);
      fresh.close();
    }
  } finally {
    ws.close();
  }
});
