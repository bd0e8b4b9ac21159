'use strict';
// Missing and duplicate names from the index's tables against the plain computation over every
// entry object (test/workspace/gaps-oracle.js), on seeded random workspaces built to hold every
// case the reports distinguish, and again after editor buffers and refreshes changed files.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeTree, tempDir, seededRandom } = require('./helpers');
const { openWorkspace } = require('../workspace');
const { generate } = require('../bench/generate');
const { gapsByTree } = require('./workspace/gaps-oracle');

const tmp = tempDir('gaps');
const native = fs.existsSync(path.join(__dirname, '..', 'build', 'Release', 'quorin_workspace.node'));
const BACKENDS = native ? ['native', 'road'] : ['road'];

// Types and names drawn from small pools, so that names repeat, go missing and collide: the
// type 'a.b' with the name 'c' and the type 'a' with the name 'b.c' are both 'app.a.b.c'
// (workspaces of even seeds hold such types; a type with a dot changes how names are keyed).
const TYPES = ['string', 'color', 'float', 'a'];
const DOTTED_TYPES = [...TYPES, 'a.b'];
const typesOf = (seed) => (seed % 2 ? TYPES : DOTTED_TYPES);
const NAMES = ['n0', 'n1', 'n2', 'n3', 'n4', 'n5', 'c', 'b.c', 'é😀'];
const FILES = ['string.json', 'color.json', 'B.json', 'a.json', '_x.json'];
const QUALIFIED = ['zh_CN', 'en_US', 'dark', 'en', 'fr_FR'];

const pick = (random, list) => list[Math.floor(random() * list.length)];
const some = (random, list, p) => list.filter(() => random() < p);

function elementText(random, types) {
  const doc = {};
  for (const type of some(random, types, 0.45)) {
    doc[type] = Array.from({ length: Math.floor(random() * 5) }, () => ({ name: pick(random, NAMES), value: `v${Math.floor(random() * 100)}` }));
  }
  return JSON.stringify(doc, null, random() < 0.5 ? 2 : 0);
}

// A workspace of a few projects (their paths sort differently from their walk order), modules
// whose two targets share a resource root and add one of their own, qualifier folders with
// element files in an order unlike their names', 'base' sometimes absent.
function randomWorkspace(seed) {
  const random = seededRandom(seed);
  const types = typesOf(seed);
  const layout = {};
  for (const projectPath of ['zeta', 'apps/one', 'Alpha'].filter(() => random() < 0.8).concat(['p'])) {
    const modules = ['entry', 'lib'].slice(0, 1 + Math.floor(random() * 2));
    const project = { 'build-profile.json5': `{ app: {}, modules: [${modules.map((m) => `{ srcPath: "${m}" }`).join(', ')}] }` };
    for (const m of modules) {
      const roots = {};
      for (const root of ['main', 'free']) {
        const resources = {};
        const dirs = [...(random() < 0.85 ? ['base'] : []), ...some(random, QUALIFIED, 0.5), ...(random() < 0.3 ? ['rawfile'] : [])];
        for (const dir of dirs) {
          if (dir === 'rawfile') {
            resources[dir] = { 'a.bin': 'x' };
            continue;
          }
          const element = {};
          for (const file of some(random, FILES, 0.5)) element[file] = elementText(random, types);
          resources[dir] = random() < 0.1 ? {} : { element };
        }
        roots[root] = { resources };
      }
      project[m] = {
        'build-profile.json5': `{ name: "${m}", targets: [{ name: "default" }, { name: "free", resource: { directories: ["src/main/resources", "src/free/resources"] } }] }`,
        src: roots,
      };
    }
    let at = layout;
    const parts = projectPath.split('/');
    for (const part of parts.slice(0, -1)) at = at[part] = at[part] || {};
    at[parts[parts.length - 1]] = project;
  }
  layout['build-profile.json5'] = '{ app: {}, modules: [] }';
  return makeTree(path.join(tmp, `random-${seed}`), layout);
}

const rootsOf = (ws) => [...new Set(ws.tree().projects.flatMap((p) => p.modules.flatMap((m) => m.products.flatMap((q) => q.resources.map((r) => r.path)))))];

// Every report of `ws` equals the oracle's: the whole workspace with and without `strict`, and
// each resource root alone. Returns how many reports there were.
function assertSameGaps(ws, what) {
  let reports = 0;
  for (const strict of [false, true]) {
    const want = gapsByTree(ws, strict);
    assert.deepEqual(ws.missing({ strict }), want.missing, `${what}: missing, strict ${strict}`);
    if (!strict) assert.deepEqual(ws.duplicates(), want.duplicates, `${what}: duplicates`);
    for (const root of rootsOf(ws)) {
      const one = gapsByTree(ws, strict, root);
      assert.deepEqual(ws.gapsOf(root, { strict }), one, `${what}: gapsOf ${root}, strict ${strict}`);
    }
    reports += want.missing.length + want.duplicates.length;
  }
  return reports;
}

for (const backend of BACKENDS) {
  test(`${backend}: missing, duplicates and gapsOf of seeded random workspaces, also after buffers and refreshes`, async () => {
    const seeds = backend === 'native' ? [1, 2, 3, 4, 5, 6] : [7, 8];
    let reports = 0;
    let collisions = 0;
    for (const seed of seeds) {
      const dir = randomWorkspace(seed);
      const ws = await openWorkspace(dir, { backend });
      try {
        reports += assertSameGaps(ws, `seed ${seed}`);
        collisions += ws.missing({ strict: true }).filter((m) => m.reference === 'app.a.b.c').length;
        const random = seededRandom(seed * 1000);
        const files = ws.elementFiles();
        // Editor buffers: new names, new types, names that go, a text that is not JSON. Seed 3
        // gets its first type with a dot this way.
        const buffers = some(random, files, 0.3);
        const newType = seed % 2 === 0 || seed === 3 ? 'a.b' : 'fresh_type';
        for (const file of buffers) {
          const text = random() < 0.15 ? '{"string":[' : elementText(random, typesOf(seed)).replace(/"n0"/g, '"fresh"').replace(/"float"/g, `"${newType}"`);
          assert.equal(ws.scanText(file, text), true);
        }
        reports += assertSameGaps(ws, `seed ${seed} with buffers`);
        // Changes on disk: files rewritten, removed and made, then refreshed by path.
        const changed = [];
        for (const file of some(random, files, 0.25)) {
          if (random() < 0.3) fs.rmSync(file);
          else fs.writeFileSync(file, elementText(random, typesOf(seed)));
          changed.push(file);
        }
        for (const folder of some(random, [...new Set(files.map(path.dirname))], 0.3)) {
          const made = path.join(folder, 'made.json');
          fs.writeFileSync(made, elementText(random, typesOf(seed)));
          changed.push(made);
        }
        await ws.refresh(changed);
        reports += assertSameGaps(ws, `seed ${seed} after refresh`);
        for (const file of buffers) ws.scanText(file, null);
        reports += assertSameGaps(ws, `seed ${seed} with the buffers dropped`);
      } finally {
        ws.close();
        fs.rmSync(dir, { recursive: true, force: true });
      }
    }
    assert.ok(reports > 200, `the workspaces report something (${reports})`);
    assert.ok(collisions > 0, 'a reference text of two (type, name) pairs occurs');
  });
}

test('missing, duplicates and gapsOf of generated workspaces', { skip: !native && 'the native index module is not built' }, async () => {
  for (const seed of [1, 2]) {
    const out = path.join(tmp, `generated-${seed}`);
    fs.mkdirSync(out);
    try {
      const ws = await openWorkspace(generate('small', { seed, out }).workspace, { threads: 2 });
      try {
        assert.ok(assertSameGaps(ws, `generated seed ${seed}`) > 100);
      } finally {
        ws.close();
      }
    } finally {
      fs.rmSync(out, { recursive: true, force: true });
    }
  }
});

test('gapsOf: a folder that is no resource root gives nothing; its argument is a string', async () => {
  const ws = await openWorkspace(path.join(__dirname, '..', 'examples'));
  const [root] = rootsOf(ws);
  const { missing, duplicates } = ws.gapsOf(root);
  assert.deepEqual(missing, ws.missing().filter((m) => m.resource === root));
  assert.ok(missing.length > 0);
  assert.deepEqual(duplicates, []);
  for (const other of [ws.folder, `${root}/`, path.join(root, 'base'), '', 'relative']) {
    assert.deepEqual(ws.gapsOf(other), { missing: [], duplicates: [] }, other);
  }
  for (const bad of [undefined, null, 1, { path: root }]) {
    assert.throws(() => ws.gapsOf(bad), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
  }
  ws.close();
  assert.throws(() => ws.gapsOf(root), { code: 'ERR_WORKSPACE_CLOSED' });
});

test('the cases the reports tell apart, by hand', async () => {
  const doc = (o) => JSON.stringify(Object.fromEntries(Object.entries(o).map(([type, names]) => [type, names.map((name) => ({ name, value: `${type} ${name}` }))])));
  const resources = {
    // 'B.json' comes before 'a.json': files are taken by name, bytes of UTF-16 units.
    base: { element: { 'a.json': doc({ string: ['s1', 's2', 's1'], a: ['b.c', 'z'] }), 'B.json': doc({ color: ['red'], string: ['s3'] }) } },
    // The reference app.a.b.c is there (as type 'a.b'); 'a' is not one of its types, since the
    // first definition of each reference counts: app.a.z is not expected here.
    zh_CN: { element: { 'x.json': doc({ 'a.b': ['c'], a: ['b.c'] }), 'w.json': doc({ string: ['s2', 's2'] }) } },
    // Colours only, in the second file by name: strings are only missing with strict.
    dark: { element: { 'a.json': doc({}), 'b.json': doc({ color: [] }), 'c.json': doc({ color: ['blue'] }) } },
  };
  const dir = makeTree(path.join(tmp, 'by-hand'), {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }] }',
    entry: { 'build-profile.json5': '{ targets: [{ name: "default" }] }', src: { main: { resources } } },
  });
  const ws = await openWorkspace(dir);
  try {
    const element = (d, f) => path.join(dir, 'entry/src/main/resources', d, 'element', f);
    const brief = (m) => [m.qualifierDirectory, m.reference, m.base.value, m.file && path.relative(dir, m.file)];
    const at = (d, f) => path.relative(dir, element(d, f));
    assert.deepEqual(ws.missing().map(brief), [
      ['dark', 'app.color.red', 'color red', at('dark', 'c.json')],
      ['zh_CN', 'app.string.s3', 'string s3', at('zh_CN', 'w.json')],
      ['zh_CN', 'app.string.s1', 'string s1', at('zh_CN', 'w.json')],
    ]);
    assert.deepEqual(ws.missing({ strict: true }).map(brief), [
      ['dark', 'app.color.red', 'color red', at('dark', 'c.json')],
      ['dark', 'app.string.s3', 'string s3', undefined],
      ['dark', 'app.string.s1', 'string s1', undefined],
      ['dark', 'app.string.s2', 'string s2', undefined],
      ['dark', 'app.a.b.c', 'a b.c', undefined],
      ['dark', 'app.a.z', 'a z', undefined],
      ['zh_CN', 'app.color.red', 'color red', undefined],
      ['zh_CN', 'app.string.s3', 'string s3', at('zh_CN', 'w.json')],
      ['zh_CN', 'app.string.s1', 'string s1', at('zh_CN', 'w.json')],
      ['zh_CN', 'app.a.z', 'a z', at('zh_CN', 'x.json')],
    ]);
    assert.deepEqual(ws.duplicates().map((d) => [d.qualifierDirectory, d.reference, d.definitions.map((e) => `${e.elementType} ${e.name}`)]), [
      ['base', 'app.string.s1', ['string s1', 'string s1']],
      ['zh_CN', 'app.string.s2', ['string s2', 'string s2']],
      ['zh_CN', 'app.a.b.c', ['a.b c', 'a b.c']],
    ]);
    for (const strict of [false, true]) assert.deepEqual(ws.missing({ strict }), gapsByTree(ws, strict).missing);
    assert.deepEqual(ws.duplicates(), gapsByTree(ws, false).duplicates);
  } finally {
    ws.close();
  }
});
