'use strict';
// The native index against the road through the classes: the example, hostile workspaces and
// seeded generated workspaces give the same projects, modules, products, roots, qualifier
// directories, element files, entries and answers, in the same order.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { makeTree, tempDir } = require('./helpers');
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
