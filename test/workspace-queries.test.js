'use strict';
// lookup() and complete() against a plain model built from every entry the index holds: every
// name in both forms, names that are prefixes of others, names whose UTF-16 order differs from
// their byte order, types holding the separator, empty names, buffers and refreshed folders.
// Entries and completions are plain frozen data, whatever made them first.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeTree, tempDir, seededRandom } = require('./helpers');
const { openWorkspace } = require('../workspace');
const { generate } = require('../bench/generate');

const tmp = tempDir('queries');
const bytes = (text) => Buffer.from(text, 'utf8');
const byBytes = (a, b) => Buffer.compare(bytes(a), bytes(b));

const ENTRY_KEYS = ['file', 'directory', 'qualifierDirectory', 'qualifiers', 'resource', 'elementType', 'name', 'value', 'vexFormat', 'jsonFormat', 'nameSpan', 'valueSpan'];

// The answers of lookup and complete, computed the plain way from `all` (every entry in tree order).
function model(all) {
  // Texts are compared as UTF-8 bytes, as the index stores them (a lone surrogate reads as U+FFFD).
  const keyOf = (text) => bytes(text).toString('hex');
  const byType = new Map(); // type's key → { type, names: name's key → definitions in tree order }
  for (const e of all) {
    const t = keyOf(e.elementType);
    if (!byType.has(t)) byType.set(t, { type: e.elementType, names: new Map() });
    const { names } = byType.get(t);
    const n = keyOf(e.name);
    if (!names.has(n)) names.set(n, []);
    names.get(n).push(e);
  }
  const sortedNames = new Map([...byType].map(([t, { names }]) => [t, [...names.values()].map((defs) => ({ name: defs[0].name, key: bytes(defs[0].name), defs }))
    .sort((a, b) => Buffer.compare(a.key, b.key))]));
  const split = (reference) => {
    const form = reference.startsWith('app.') ? ['app.', '.'] : reference.startsWith('$') ? ['$', ':'] : null;
    return form && { head: form[0], sep: form[1], rest: reference.slice(form[0].length) };
  };
  return {
    lookup(reference) {
      const f = split(reference);
      if (!f) return [];
      const out = [];
      for (let i = f.rest.indexOf(f.sep); i !== -1; i = f.rest.indexOf(f.sep, i + 1)) {
        const type = byType.get(keyOf(f.rest.slice(0, i)));
        const defs = type && type.names.get(keyOf(f.rest.slice(i + 1)));
        if (defs) out.push(...defs);
      }
      return out;
    },
    complete(prefix, limit) {
      limit = Math.floor(limit);
      let f = split(prefix);
      if (!f && prefix !== '' && 'app.'.startsWith(prefix)) f = { head: 'app.', sep: '.', rest: '' };
      if (!f) return [];
      const cut = f.rest.indexOf(f.sep);
      if (cut === -1) {
        return [...byType.values()].map((t) => t.type).sort(byBytes).filter((t) => t.startsWith(f.rest)).slice(0, limit)
          .map((t) => ({ label: t, kind: 'type', reference: `${f.head}${t}${f.sep}` }));
      }
      const typeText = f.rest.slice(0, cut);
      const t = keyOf(typeText);
      if (!byType.has(t)) return [];
      const want = bytes(f.rest.slice(cut + 1));
      return sortedNames.get(t).filter((n) => n.key.subarray(0, want.length).equals(want)).slice(0, limit).map(({ name, defs }) => {
        const base = defs.find((e) => e.qualifierDirectory === 'base');
        const c = { label: name, kind: 'name', reference: `${f.head}${typeText}${f.sep}${name}` };
        if (base) c.detail = base.value;
        c.values = defs.map((e) => ({ qualifierDirectory: e.qualifierDirectory, value: e.value }));
        return c;
      });
    },
  };
}

// The questions asked of a workspace: references in both forms with misses around them, and
// their prefixes of every length; all references, or about `sample` of them.
function questions(all, random, sample = Infinity) {
  const every = [...new Set(all.map((e) => e.vexFormat))];
  const references = sample >= every.length ? every : every.filter(() => random() < sample / every.length);
  const lookups = ['', 'app', 'app.', '$', '$:', 'app..', 'string.a', 'app.string', '$string', 'app.nope.a', 'app.string.\uD800', '$string:\uDE00x'];
  for (const r of references) {
    const json = r.replace(/^app\.([^.]*)\./, '$$$1:');
    lookups.push(r, json, `${r}x`, r.slice(0, -1), `${json}\u00e9`);
  }
  const prefixes = new Set(['a', 'ap', 'app', 'app.', '$', 'app.string.', '$string:', 'app.x', 'app.x.', 'app.x.y.', '$x.y:', 'app.string.\uD83D', 'app.nope.']);
  for (const r of references) {
    for (let n = 1; n <= r.length; n++) prefixes.add(r.slice(0, n));
    prefixes.add(r.replace(/^app\.([^.]*)\./, '$$$1:'));
  }
  return { lookups, prefixes: [...prefixes] };
}

function assertPlainEntry(e) {
  assert.deepEqual(Object.keys(e), ENTRY_KEYS);
  for (const part of [e, e.nameSpan, e.valueSpan, e.nameSpan.start, e.valueSpan.end, e.qualifiers]) assert.ok(Object.isFrozen(part));
  assert.equal(e.vexFormat, `app.${e.elementType}.${e.name}`);
  assert.equal(e.jsonFormat, `$${e.elementType}:${e.name}`);
  assert.deepEqual(structuredClone(e), e);
  assert.deepEqual({ ...e }, e);
  assert.deepEqual(JSON.parse(JSON.stringify(e)), structuredClone(e));
}

// Every question against the model; `fresh` is a second index of the same tree that has made
// nothing yet (its entries come out of lookups first, those of `ws` out of entries()).
function checkAnswers(ws, fresh, { random, sample, limits = [1, 3, 20, 1000, 2.5, Infinity] }) {
  const all = ws.entries();
  const m = model(all);
  const { lookups, prefixes } = questions(all, random, sample);
  const roots = [...new Set(all.map((e) => e.resource))];
  for (const reference of lookups) {
    // Limited to some resource roots (a folder that is none is ignored), asked first, so that
    // the entries come out of that path.
    const some = [...roots.filter(() => random() < 0.5), path.join(ws.folder, 'no-root')];
    const scoped = fresh.lookup(reference, { resources: some });
    const found = fresh.lookup(reference);
    assert.deepEqual(found, m.lookup(reference), `lookup(${JSON.stringify(reference)})`);
    assert.deepEqual(scoped, found.filter((e) => some.includes(e.resource)), `lookup(${JSON.stringify(reference)}) in ${some.length - 1} roots`);
    assert.deepEqual(ws.lookup(reference, { resources: new Set(some) }), scoped);
    // The same from the index that made its entries through entries() first.
    assert.deepEqual(ws.lookup(reference), found);
  }
  // Every entry's shape, or a spread of them on a large workspace.
  const made = fresh.entries();
  for (let i = 0; i < made.length; i += made.length > 2000 ? 37 : 1) assertPlainEntry(made[i]);
  for (const prefix of prefixes) {
    for (const limit of limits) {
      const want = m.complete(prefix, limit);
      for (const index of [fresh, ws]) {
        const got = index.complete(prefix, limit);
        assert.deepEqual(got, want, `complete(${JSON.stringify(prefix)}, ${limit})`);
        assert.deepEqual(got.map((c) => ({ ...c })), want, 'a spread copy keeps every field');
        assert.deepEqual(structuredClone(got), want, 'a structured clone keeps every field');
        assert.equal(JSON.stringify(got), JSON.stringify(want));
        // Completions of names may be shared by later answers: nobody may change them.
        assert.ok(got.every((c) => c.kind !== 'name' || Object.isFrozen(c)), 'names are frozen');
        const bare = want.map((c) => (c.kind === 'name' ? { label: c.label, kind: c.kind, reference: c.reference } : c));
        assert.deepEqual(index.complete(prefix, limit, { values: false }), bare, `complete(${JSON.stringify(prefix)}, ${limit}) without values`);
      }
    }
  }
  return { lookups: lookups.length, prefixes: prefixes.length };
}

const file = (pairs) => JSON.stringify(pairs);
const group = (type, names) => ({ [type]: names.map(([name, value]) => (value === undefined ? { name } : { name, value })) });

// Names chosen to sit at the edges of the sorted order.
function trickyWorkspace(name) {
  const dir = path.join(tmp, name);
  const resources = {
    base: {
      element: {
        'string.json': file(group('string', [['a', 'A'], ['a_b', 'AB'], ['ab', 'ab'], ['a.b', 'dot'], ['', 'empty'], ['\u00e9', 'e'],
          ['\u00e9a', 'ea'], ['\uff5e', 'fullwidth'], ['\ud83d\ude00', 'astral'], ['\ufffd', 'replacement'], ['b', 'B'], ['a', 'second a']])),
        'color.json': file(group('color', [['a', '#000'], ['red', '#f00']])),
        'odd.json': file({ ...group('x.y', [['z', 'xy-z']]), ...group('x', [['y.z', 'x-yz'], ['y', 'x-y']]) }),
      },
    },
    zh_CN: { element: { 'string.json': file(group('string', [['a', '甲'], ['only_zh', '只'], ['\ud83d\ude00', '笑'], ['ab', undefined]])) } },
    dark: { element: { 'color.json': file(group('color', [['red', '#800'], ['dark_only', '#111']])) } },
  };
  return makeTree(dir, {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }] }',
    entry: { 'build-profile.json5': '{ targets: [{ name: "default" }] }', src: { main: { resources } } },
  });
}

test('names at the edges of the sorted order, with both back ends', async () => {
  const dir = trickyWorkspace('tricky');
  const random = seededRandom(7);
  for (const backend of ['native', 'road']) {
    const ws = await openWorkspace(dir, { backend });
    const fresh = await openWorkspace(dir, { backend });
    const counted = checkAnswers(ws, fresh, { random });
    assert.ok(counted.lookups > 90 && counted.prefixes > 60, JSON.stringify(counted));
    // A few answers spelled out, so that the model itself is pinned down.
    assert.deepEqual(fresh.lookup('app.x.y.z').map((e) => e.value), ['x-yz', 'xy-z']);
    assert.deepEqual(fresh.lookup('$string:a').map((e) => e.value), ['A', 'second a', '甲']);
    assert.deepEqual(fresh.lookup('app.string.').map((e) => e.value), ['empty']);
    assert.deepEqual(fresh.lookup('app.string.\uD800').map((e) => e.value), ['replacement']);
    assert.deepEqual(fresh.complete('app.string.', 100).map((c) => c.label), ['', 'a', 'a.b', 'a_b', 'ab', 'b', 'only_zh', '\u00e9', '\u00e9a', '\uff5e', '\ufffd', '\ud83d\ude00']);
    assert.deepEqual(fresh.complete('app.string.only').map((c) => [c.detail, c.values]), [[undefined, [{ qualifierDirectory: 'zh_CN', value: '只' }]]]);
    assert.deepEqual(fresh.complete('app.color.r', 5), [{ label: 'red', kind: 'name', reference: 'app.color.red', detail: '#f00', values: [{ qualifierDirectory: 'base', value: '#f00' }, { qualifierDirectory: 'dark', value: '#800' }] }]);
    assert.deepEqual(fresh.complete('app.').map((c) => c.label), ['color', 'string', 'x', 'x.y']);
    for (const [limit, count] of [[0, 0], [0.5, 0], [-1, 0], [NaN, 0], ['2', 2], [1.9, 1], [Infinity, 12]]) {
      assert.equal(fresh.complete('app.string.', limit).length, count, `limit ${limit}`);
    }
    assert.deepEqual(fresh.lookup('app.string.a', { resources: [] }), []);
    // Entries are made once and shared: by both forms, by entries() and by the reports.
    const shared = fresh.lookup('app.string.a');
    assert.ok(fresh.lookup('$string:a').every((e, i) => e === shared[i]));
    assert.ok(shared.every((e) => fresh.entries(e.file).includes(e)));
    const { reference } = fresh.missing()[0];
    const definitions = fresh.lookup(reference);
    assert.ok(definitions.includes(fresh.missing()[0].base), 'a report gives the entry lookup() made');
    assert.throws(() => fresh.lookup('app.string.a', { resources: 5 }), { code: 'ERR_INVALID_ARG_TYPE' });

    // A buffer that drops the name only it defined, defines names other files define (and one
    // of its own twice), and a new type.
    const zh = path.join(dir, 'entry/src/main/resources/zh_CN/element/string.json');
    const buffer = file({
      ...group('string', [['a', '乙'], ['b', '乙b'], ['\u00e9b', 'eb'], ['b', '乙b2']]), ...group('new', [['a', 'n']]),
      ...group('x', [['y.z', 'zh-x-yz']]), ...group('x.y', [['z', 'zh-xy-z']]),
    });
    for (const index of [ws, fresh]) assert.ok(index.scanText(zh, buffer));
    checkAnswers(ws, fresh, { random });
    assert.deepEqual(fresh.lookup('app.string.b').map((e) => e.value), ['B', '乙b', '乙b2']);
    assert.deepEqual(fresh.lookup('app.x.y.z').map((e) => e.value), ['x-yz', 'zh-x-yz', 'xy-z', 'zh-xy-z']);
    assert.deepEqual(fresh.complete('app.string.o'), []);
    assert.deepEqual(fresh.complete('app.string.b', 1)[0].values.map((v) => v.value), ['B', '乙b', '乙b2']);
    ws.close();
    fresh.close();
  }
});

test('names and questions longer than the kept key array', async () => {
  const long = '中'.repeat(30000); // 90,000 bytes
  const dir = makeTree(path.join(tmp, 'long'), {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }] }',
    entry: { 'build-profile.json5': '{ targets: [{ name: "default" }] }', src: { main: { resources: { base: { element: { 'string.json': file(group('string', [[long, 'long'], [`${long}x`, 'longer'], ['中', 'short']])) } } } } } },
  });
  const ws = await openWorkspace(dir);
  assert.deepEqual(ws.lookup(`app.string.${long}`).map((e) => e.value), ['long']);
  assert.deepEqual(ws.lookup(`$string:${long}中`), []);
  assert.deepEqual(ws.complete(`app.string.${long}`).map((c) => c.detail), ['long', 'longer']);
  assert.deepEqual(ws.complete(`app.string.${long.slice(1)}`).map((c) => c.detail), ['long', 'longer']);
  assert.deepEqual(ws.lookup('app.string.中').map((e) => e.value), ['short'], 'a short question after a long one');
  ws.close();
});

test('seeded random names: ASCII, accents, the top of the BMP, astral characters, separators', async () => {
  const random = seededRandom(23);
  const pool = ['a', 'b', 'z', '_', '.', ':', '0', '\u00e9', '\u00ff', '\u0100', '\u4e2d', '\ue000', '\uff5e', '\uffee', '\ud83d\ude00', '\ud800\udc00', '\udbff\udfff'];
  const randomName = () => Array.from({ length: 1 + Math.floor(random() * 4) }, () => pool[Math.floor(random() * pool.length)]).join('');
  const names = Array.from({ length: 80 }, randomName);
  const pickNames = (n) => Array.from({ length: n }, () => [names[Math.floor(random() * names.length)], randomName()]);
  const resources = {};
  for (const dir of ['base', 'zh_CN', 'dark']) {
    resources[dir] = { element: { 'string.json': file({ ...group('string', pickNames(40)), ...group('s.t', pickNames(10)) }), 'color.json': file(group('color', pickNames(20))) } };
  }
  const dir = makeTree(path.join(tmp, 'random-names'), {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "entry" }] }',
    entry: { 'build-profile.json5': '{ targets: [{ name: "default" }] }', src: { main: { resources } } },
  });
  const ws = await openWorkspace(dir);
  const fresh = await openWorkspace(dir);
  checkAnswers(ws, fresh, { random });
  const zh = path.join(dir, 'entry/src/main/resources/zh_CN/element/string.json');
  const buffer = file({ ...group('string', pickNames(30)), ...group('s.t', pickNames(5)) });
  for (const index of [ws, fresh]) index.scanText(zh, buffer);
  checkAnswers(ws, fresh, { random });
  ws.close();
  fresh.close();
});

test('a seeded generated workspace, then with buffers and refreshed folders', async () => {
  const out = path.join(tmp, 'generated');
  fs.mkdirSync(out);
  const manifest = generate('small', { seed: 5, out });
  const random = seededRandom(11);
  const ws = await openWorkspace(manifest.workspace, { threads: 2 });
  const fresh = await openWorkspace(manifest.workspace, { threads: 2 });
  checkAnswers(ws, fresh, { random, sample: 150, limits: [1, 20] });

  // Buffers over some files and files changed on disk, read again by refresh().
  const files = ws.elementFiles();
  const pickFile = () => files[Math.floor(random() * files.length)];
  // Some names renamed to new ones, some to names other files define.
  const known = [...new Set(ws.entries().map((e) => e.name))];
  const edited = (text) => text.replace(/"name"\s*:\s*"([^"]*)"/g, (all, name) => {
    const roll = random();
    if (roll < 0.2) return `"name": "${name}_new"`;
    if (roll < 0.3) return `"name": "${known[Math.floor(random() * known.length)]}"`;
    return all;
  });
  for (let round = 0; round < 3; round++) {
    for (let i = 0; i < 3; i++) {
      const f = pickFile();
      const text = edited(fs.readFileSync(f, 'utf8'));
      assert.ok(ws.scanText(f, text));
      assert.ok(fresh.scanText(f, text));
    }
    const changed = [pickFile(), pickFile()];
    for (const f of changed) fs.writeFileSync(f, edited(fs.readFileSync(f, 'utf8')));
    await ws.refresh(changed);
    await fresh.refresh(changed);
    checkAnswers(ws, fresh, { random, sample: 40, limits: [1, 20] });
  }
  ws.close();
  fresh.close();
  fs.rmSync(out, { recursive: true, force: true });
});
