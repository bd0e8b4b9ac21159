'use strict';
// The native index against the road through the classes: the example, hostile workspaces and
// seeded generated workspaces give the same projects, modules, products, roots, qualifier
// directories, element files, entries and answers, in the same order.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { makeTree, tempDir, seededRandom } = require('./helpers');
const { generate } = require('../bench/generate');

const root = path.join(__dirname, '..');
const tmp = tempDir('differential');

function compare(folder, threads = 4) {
  const r = spawnSync(process.execPath, [path.join(__dirname, 'workspace', 'compare.js'), folder, String(threads)],
    { encoding: 'utf8', timeout: 120000, maxBuffer: 1 << 26 });
  assert.equal(r.status, 0, `${r.signal || ''} ${r.stderr}`);
  const result = JSON.parse(r.stdout.trim().split('\n').pop());
  assert.ok(result.same, result.message);
  return result;
}

const native = fs.existsSync(path.join(root, 'build', 'Release', 'quorin_workspace.node'));

test('the example workspace', { skip: !native && 'the native index module is not built' }, () => {
  const r = compare(path.join(root, 'examples'), 1);
  assert.ok(r.entries > 20);
});

test('a hostile workspace: links, pipes, broken JSON, non-UTF-8 names and texts, odd line ends', { skip: !native && 'the native index module is not built' }, () => {
  const ws = path.join(tmp, 'hostile');
  const strings = (body) => `{\r\n  // a comment\r\n  "string": [\r${body}\n  ]\n}`;
  makeTree(ws, {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }, { srcPath: "./entry/" }, { srcPath: "../outside" }, { srcPath: "piped" }, { srcPath: "gone" }] }',
    entry: {
      'build-profile.json5': `{ name: "entry", targets: [{ name: "default" }, { name: "free", resource: { directories: ["src/main/resources", "src/missing", 7] } }] }`,
      src: {
        main: {
          ets: { 'Index.ets': 'x', 'pages.ts': 'y' },
          resources: {
            base: {
              element: {
                'string.json': strings('{"name":"a","value":"é😀\\"q\\""},\r\n{"value":"v","name":"b","attr":{}},{"name":"c"},{"name":"d","value":1}'),
                'broken.json': '{"string":[{"name":"x","value":"y"},{"name":"z","value":',
                'bad-utf8.json': Buffer.from([0x7b, 0x22, 0xff, 0x22, 0x7d]),
                'link.json': { symlink: 'string.json' },
                'fifo.json': { fifo: true },
                'dir.json': {},
                'color.JSON': '{"color":[{"name":"red","value":"#f00"}]}',
                '.json': '{"string":[{"name":"dot","value":"x"}]}',
                'empty.json': '',
                'array.json': '[{"string":[{"name":"no","value":"no"}]}]',
              },
            },
            zh_CN: { element: { 'string.json': '{"string":[{"name":"a","value":"甲"},{"name":"a","value":"乙"}]}', 'color.json': '{"color":[{"name":"red","value":"#f00"}]}' } },
            dark: { element: { 'color.json': '{"color":[{"name":"red","value":"#000"}],"string":{"name":"x","value":"y"}}' } },
            en_GB: { symlink: 'base' },
            media: { element: { 'string.json': '{"string":[{"name":"hidden","value":"x"}]}' } },
            rawfile: { 'a.bin': 'x' },
            element: { 'a.json': '{}' },
          },
        },
      },
      node_modules: { p: { 'build-profile.json5': '{app:{},modules:[]}' } },
    },
    piped: { 'build-profile.json5': { fifo: true } },
    '.hidden': { 'build-profile.json5': '{ app: {}, modules: [] }' },
    nested: { 'build-profile.json5': '{ app: {}, modules: [{ srcPath: "../entry" }] }', 'notes.md': 'x' },
    loop: { symlink: '..' },
    'not-a-profile': { 'build-profile.json5': '{ app: {}, modules: [' },
  });
  makeTree(path.join(tmp, 'outside'), {
    'build-profile.json5': '{ targets: [{ name: "default" }] }',
    src: { main: { resources: { base: { element: { 'string.json': '{"string":[{"name":"out","value":"side"}]}' } } } } },
  });
  // Names that are not UTF-8: a text file, a qualifier folder and an element file.
  fs.writeFileSync(Buffer.concat([Buffer.from(`${ws}/entry/src/main/ets/`), Buffer.from([0x62, 0xff, 0x2e, 0x74, 0x73])]), 'x');
  fs.mkdirSync(Buffer.concat([Buffer.from(`${ws}/entry/src/main/resources/`), Buffer.from([0x7a, 0x68, 0xc3])]));
  fs.writeFileSync(Buffer.concat([Buffer.from(`${ws}/entry/src/main/resources/base/element/`), Buffer.from([0x78, 0xfe, 0x2e, 0x6a, 0x73, 0x6f, 0x6e])]), '{"string":[{"name":"nu","value":"x"}]}');
  for (const threads of [1, 3]) compare(ws, threads);
});

test('seeded generated workspaces', { skip: !native && 'the native index module is not built' }, () => {
  for (const seed of [1, 2, 3]) {
    const out = path.join(tmp, `generated-${seed}`);
    fs.mkdirSync(out);
    const manifest = generate('small', { seed, out });
    const r = compare(manifest.workspace, 1 + (seed % 4));
    assert.ok(r.entries > 1000, `seed ${seed}: ${r.entries} entries`);
    fs.rmSync(out, { recursive: true, force: true });
  }
});

// A tree of random shape: chains deeper than the walk keeps handles for, wide folders, pruned
// and linked folders, and a project whose element files sit deep inside. Every folder holds a
// file, so the order of the text files shows the order in which the folders were walked.
function randomTree(seed) {
  const random = seededRandom(seed);
  const pick = (n) => Math.floor(random() * n);
  let folders = 0;
  const folder = (depth) => {
    folders += 1;
    const out = { [`f${pick(1000)}.ets`]: 'x' };
    const children = depth > 24 || folders > 1500 ? 0 : depth < 4 ? 2 + pick(5) : pick(4);
    for (let c = 0; c < children; c++) {
      const r = random();
      if (r < 0.05) out.node_modules = { 'p.js': 'x' };
      else if (r < 0.1) out[`.cache${c}`] = { 'q.ts': 'x' };
      else if (r < 0.15) out[`up${c}`] = { symlink: '..' };
      else if (r < 0.25) {
        // A chain of 12 folders, then a folder of random shape.
        let chain = folder(depth + 12);
        for (let k = 11; k >= 0; k--) chain = { [`k${k}.ts`]: 'z', [`c${k}`]: chain };
        out[`chain${c}`] = chain;
      } else out[`dir${c}_${pick(100)}`] = folder(depth + 1);
      out[`t${c}.${['ts', 'js', 'json5', 'md'][pick(4)]}`] = 'y';
    }
    return out;
  };
  const element = { 'string.json': '{"string":[{"name":"a","value":"b"},{"name":"c","value":"d"}]}' };
  return {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "m/n/o/p/q/r/s/t/u/v/w/entry" }] }',
    m: { n: { o: { p: { q: { r: { s: { t: { u: { v: { w: { entry: {
      'build-profile.json5': '{ targets: [{ name: "default" }] }',
      src: { main: { resources: { base: { element }, zh_CN: { element }, en_US: { element } } } },
    } } } } } } } } } } } },
    a: folder(1),
    b: folder(1),
    c: folder(1),
  };
}

test('seeded trees of random shape walked on many threads', { skip: !native && 'the native index module is not built' }, () => {
  for (const seed of [11, 12, 13]) {
    const ws = path.join(tmp, `random-${seed}`);
    makeTree(ws, randomTree(seed));
    try {
      for (const threads of [8, 16]) {
        const r = compare(ws, threads);
        assert.ok(r.textFiles > 500 && r.entries === 6, `seed ${seed}: ${r.textFiles} text files, ${r.entries} entries`);
      }
    } finally {
      fs.rmSync(ws, { recursive: true, force: true });
    }
  }
});

// Element texts of random layout: every kind of line end, runs of ASCII longer and shorter
// than a machine word, two-, three- and four-byte characters, inside and between the literals.
test('seeded element texts with every kind of line end and character width', { skip: !native && 'the native index module is not built' }, () => {
  const random = seededRandom(21);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const pieces = ['a', 'abcdefghijk', 'é', 'ж', '中文字', '😀', '𝄞x', ' ', '\\"', '\\n'];
  const gaps = ['', ' ', '\n', '\r\n', '\r', '\n\n', '\r\r\n', '  \t', ' /* ü 😀 */ ', '// 中\n'];
  const literal = () => `"${Array.from({ length: Math.floor(random() * 6) }, () => pick(pieces)).join('')}"`;
  const element = {};
  for (let f = 0; f < 24; f++) {
    const entries = Array.from({ length: 40 }, (_, k) => {
      const name = `${pick(gaps)}"name"${pick(gaps)}:${pick(gaps)}"n${k}${pick(['', 'é', '😀'])}"`;
      const value = `${pick(gaps)}"value"${pick(gaps)}:${pick(gaps)}${literal()}`;
      return `{${random() < 0.5 ? `${name},${value}` : `${value},${name}`}${pick(gaps)}}`;
    });
    element[`f${f}.json`] = `{${pick(gaps)}"string"${pick(gaps)}:${pick(gaps)}[${entries.join(`,${pick(gaps)}`)}]${pick(gaps)}}`;
  }
  const ws = path.join(tmp, 'texts');
  makeTree(ws, {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }] }',
    entry: { 'build-profile.json5': '{ targets: [{ name: "default" }] }', src: { main: { resources: { base: { element } } } } },
  });
  try {
    const r = compare(ws, 4);
    assert.ok(r.entries > 900, `${r.entries} entries`);
  } finally {
    fs.rmSync(ws, { recursive: true, force: true });
  }
});

// The name runs over hand-made tables, one text sometimes under two string ids (as tables built
// over a copied string table may hold): the computation the road uses and the native build is
// checked against above, and the runs the name index reads from them.
test('name runs: one run per type and name text, whatever its string ids', () => {
  const { SnapshotWriter, Snapshot } = require('../lib/workspace/snapshot');
  const { nameRunsOf, nameIndex } = require('../lib/workspace/names');
  const { ENTRY } = require('../lib/workspace/layout');
  // strings: the texts by id; rows: [type id, name id] per entry row; order: ORDER (by type
  // text, name text, row); types: [type id, order start, order count] per type row.
  const cases = [
    { what: 'no entries', strings: [], rows: [], order: [], types: [], runs: [], entryRuns: [] },
    { what: 'one type', strings: ['string', 'b', 'a'], rows: [[0, 1], [0, 2], [0, 1]], order: [1, 0, 2], types: [[0, 0, 3]],
      runs: [[2, 0], [1, 1]], entryRuns: [1, 0, 1] },
    { what: 'one name under two types', strings: ['color', 'a', 'string'], rows: [[2, 1], [0, 1], [2, 1]], order: [1, 0, 2],
      types: [[0, 0, 1], [2, 1, 2]], runs: [[1, 0], [1, 1]], entryRuns: [1, 0, 1] },
    { what: 'one text under two ids', strings: ['string', 'a', 'b', 'a'], rows: [[0, 3], [0, 2], [0, 1], [0, 3]], order: [2, 0, 3, 1],
      types: [[0, 0, 4]], runs: [[1, 0], [2, 3]], entryRuns: [0, 1, 0, 0] },
    { what: 'two ids of one text apart from a third name', strings: ['string', 'x', 'ab', 'ab', 'a'],
      rows: [[0, 2], [0, 4], [0, 3], [0, 1]], order: [1, 0, 2, 3], types: [[0, 0, 4]], runs: [[4, 0], [2, 1], [1, 3]], entryRuns: [1, 0, 1, 2] },
  ];
  for (const c of cases) {
    const parts = new SnapshotWriter().finish();
    const encoded = c.strings.map((text) => Buffer.from(text));
    parts.strings = Buffer.concat(encoded);
    parts.stringOffsets = Uint32Array.from([0, ...encoded.map((_, i) => encoded.slice(0, i + 1).reduce((n, b) => n + b.length, 0))]);
    parts.entries = new Uint32Array(c.rows.length * ENTRY.STRIDE);
    c.rows.forEach(([type, name], row) => {
      parts.entries[row * ENTRY.STRIDE + ENTRY.TYPE] = type;
      parts.entries[row * ENTRY.STRIDE + ENTRY.NAME] = name;
    });
    parts.order = Uint32Array.from(c.order);
    parts.types = Uint32Array.from(c.types.flat());
    const runs = nameRunsOf(parts);
    assert.deepEqual([...runs.nameRuns], c.runs.flat(), c.what);
    assert.deepEqual([...runs.entryRuns], c.entryRuns, c.what);
    const index = nameIndex(new Snapshot({ ...parts, ...runs }));
    c.types.forEach(([, start, count], t) => {
      const mine = c.runs.filter(([, at]) => at >= start && at < start + count);
      const got = index.runs(t);
      assert.deepEqual([...got.names], mine.map(([name]) => name), `${c.what}: names of type row ${t}`);
      assert.deepEqual([...got.starts], [...mine.map(([, at]) => at), start + count], `${c.what}: starts of type row ${t}`);
    });
  }
});

// The native runs where equal names sit under many string ids (the build interns names, so its
// own tables never show this): a native probe sorts seeded entries whose every name has an id
// of its own, and its runs must be those the JavaScript computation finds in its tables.
test('name runs of the native sort, every text under an id of its own', { timeout: 900000 }, () => {
  const { runTool, nativeProbe } = require('./helpers');
  const { nameRunsOf } = require('../lib/workspace/names');
  const { ENTRY } = require('../lib/workspace/layout');
  const probe = nativeProbe('name_runs_probe');
  const random = seededRandom(5);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const types = ['string', 'color', 'a.b', 'strin'];
  const names = ['a', 'ab', 'b', 'é', 'e\u0301', '😀', '', 'a b', 'z'];
  const rows = Array.from({ length: 600 }, () => [pick(types), pick(names)]);
  const lines = runTool(probe, [], rows.map(([t, n]) => `${t}\t${n}\n`).join('')).split('\n');
  const [ids, order, typeRows, nameRuns, entryRuns] = lines.slice(0, 5).map((l) => Uint32Array.from(l.trim().split(' ').filter(Boolean).map(Number)));
  // The texts in the probe's string table, by id.
  const texts = [];
  rows.forEach(([t, n], row) => {
    texts[ids[2 * row]] = t;
    texts[ids[2 * row + 1]] = n;
  });
  assert.equal(texts.length, new Set(ids).size);
  const encoded = texts.map((t) => Buffer.from(t));
  const stringOffsets = new Uint32Array(encoded.length + 1);
  encoded.forEach((b, i) => { stringOffsets[i + 1] = stringOffsets[i] + b.length; });
  const entries = new Uint32Array(rows.length * ENTRY.STRIDE);
  rows.forEach((_, row) => {
    entries[row * ENTRY.STRIDE + ENTRY.TYPE] = ids[2 * row];
    entries[row * ENTRY.STRIDE + ENTRY.NAME] = ids[2 * row + 1];
  });
  const parts = { strings: Buffer.concat(encoded), stringOffsets, entries, types: typeRows, order };
  assert.equal(typeRows.length / 3, types.length);
  const expected = nameRunsOf(parts);
  assert.deepEqual([...nameRuns], [...expected.nameRuns]);
  assert.deepEqual([...entryRuns], [...expected.entryRuns]);
  // Every distinct (type, name) is one run.
  assert.equal(nameRuns.length / 2, new Set(rows.map(([t, n]) => `${t}\0${n}`)).size);
});
