'use strict';
// Opens one workspace with both back ends (the native threads, and the road through the
// classes) and prints whether every answer agrees: `node compare.js FOLDER [threads]`. Run by
// the differential tests in a child process, so that a hang or crash is caught by a timeout.
const assert = require('node:assert/strict');
const { openWorkspace } = require('../../workspace');
const { gapsByTree } = require('./gaps-oracle');
const nativeBackend = require('../../lib/workspace/native');
const { nameRunsOf } = require('../../lib/workspace/names');

// Everything the index holds, in its order: the tree with every entry, the other text files,
// the element types, every type's names in sorted order with their definitions, and a lookup of
// every reference in both forms.
function dump(ws) {
  const types = ws.elementTypes();
  const names = types.map((t) => ws.complete(`app.${t}.`, 1e9));
  const references = [...new Set(ws.entries().map((e) => e.vexFormat))];
  return {
    tree: ws.tree({ entries: true }),
    textFiles: ws.textFiles(),
    counts: ws.counts(),
    types,
    names,
    lookups: references.map((r) => [ws.lookup(r), ws.lookup(r.replace(/^app\.([^.]*)\./, '$$$1:'))]),
    missing: ws.missing({ strict: true }),
    duplicates: ws.duplicates(),
  };
}

async function main() {
  const [folder, threads = '4'] = process.argv.slice(2);
  if (folder === undefined) return; // the test runner runs every file under test/: nothing to compare
  const native = await openWorkspace(folder, { backend: 'native', threads: Number(threads) });
  const road = await openWorkspace(folder, { backend: 'road' });
  const a = dump(native);
  const b = dump(road);
  try {
    assert.deepEqual(a, b);
    // Missing and duplicate names as the plain computation over every entry object finds them.
    const plain = gapsByTree(native, true);
    assert.deepEqual(a.missing, plain.missing);
    assert.deepEqual(a.duplicates, plain.duplicates);
    // The name runs the native build hands over, as the JavaScript computation finds them in
    // the same tables.
    const parts = await nativeBackend.load().backend(Number(threads)).build(folder, {});
    const runs = nameRunsOf(parts);
    assert.deepEqual(parts.nameRuns, runs.nameRuns, 'the native name runs');
    assert.deepEqual(parts.entryRuns, runs.entryRuns, 'the native run of each entry');
    console.log(JSON.stringify({ same: true, entries: a.counts.entries, files: a.counts.elementFiles, textFiles: a.counts.textFiles }));
  } catch (err) {
    console.log(JSON.stringify({ same: false, message: String(err.message).slice(0, 3000) }));
  }
}

if (require.main === module) {
  main().catch((err) => {
    console.error(err);
    process.exit(1);
  });
}

module.exports = { dump };
