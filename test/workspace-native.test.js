'use strict';
// The native index's threads: cancelling, progress, failures of a worker, several indexes at
// once in the main thread and in workers, and memory handed back.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { makeTree } = require('./helpers');
const { openWorkspace } = require('../workspace');

const root = path.join(__dirname, '..');
const native = fs.existsSync(path.join(root, 'build', 'Release', 'quorin_workspace.node'));
const skip = !native && 'the native index module is not built';
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qpd-native-'));
test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

// A workspace of `modules` modules with `files` element files each, and `noise` other files.
function bigWorkspace(name, modules, files, noise) {
  const layout = { 'build-profile.json5': `{ app: {}, modules: [${Array.from({ length: modules }, (_, m) => `{ srcPath: "m${m}" }`).join(',')}] }` };
  for (let m = 0; m < modules; m++) {
    const element = {};
    for (let f = 0; f < files; f++) {
      element[`f${f}.json`] = JSON.stringify({ string: Array.from({ length: 50 }, (_, i) => ({ name: `n${f}_${i}`, value: `v${m}` })) });
    }
    const src = {};
    for (let n = 0; n < noise; n++) src[`s${n}.ets`] = '';
    layout[`m${m}`] = { 'build-profile.json5': '{ targets: [{ name: "default" }] }', src: { main: { ets: src, resources: { base: { element } } } } };
  }
  return makeTree(path.join(tmp, name), layout);
}

const threadCount = () => Number(/^Threads:\s+(\d+)/m.exec(fs.readFileSync('/proc/self/status', 'utf8'))[1]);

test('an abort rejects with an AbortError and leaves no thread of the index behind', { skip }, async () => {
  const ws = bigWorkspace('abort', 8, 20, 400);
  (await openWorkspace(ws, { threads: 4 })).close(); // warm up what Node.js starts lazily
  const before = threadCount();
  for (const when of ['before', 'at once', 'soon']) {
    const controller = new AbortController();
    if (when === 'before') controller.abort(new Error('why'));
    // 'soon': at the first progress report (the build is under way) or after 2 ms, whichever
    // comes first, so that a loaded machine cannot let the build finish before the abort.
    const onProgress = when === 'soon' ? () => controller.abort() : undefined;
    const opening = openWorkspace(ws, { threads: 4, signal: controller.signal, onProgress });
    if (when === 'at once') controller.abort();
    if (when === 'soon') setTimeout(() => controller.abort(), 2);
    await assert.rejects(opening, (e) => e.name === 'AbortError' && e.code === 'ABORT_ERR', when);
    assert.equal(threadCount(), before, `${when}: threads after the rejection`);
  }
  const done = await openWorkspace(ws, { threads: 4, signal: new AbortController().signal });
  assert.equal(done.counts().elementFiles, 160);
  done.close();
});

test('progress comes in phase order, a throwing callback rejects the open', { skip }, async () => {
  const ws = bigWorkspace('progress', 4, 10, 50);
  const seen = [];
  const index = await openWorkspace(ws, { onProgress: (p) => seen.push(p) });
  const order = ['walk', 'profiles', 'elements', 'done'];
  assert.ok(seen.length >= 1);
  assert.deepEqual(seen[seen.length - 1], { phase: 'done', filesDone: 40, filesTotal: 40 });
  for (let i = 1; i < seen.length; i++) assert.ok(order.indexOf(seen[i].phase) >= order.indexOf(seen[i - 1].phase));
  for (const p of seen) assert.ok(p.filesDone <= p.filesTotal && Number.isInteger(p.filesDone), JSON.stringify(p));
  index.close();
  const boom = new Error('from the callback');
  await assert.rejects(openWorkspace(ws, { onProgress: () => { throw boom; } }), (e) => e === boom);
});

test('a worker that fails rejects the open with an Error that says so, and the process goes on', { skip }, async () => {
  const ws = bigWorkspace('fail', 2, 2, 0);
  const { load } = require('../lib/workspace/native');
  const backend = load().backend(3);
  await assert.rejects(backend.build(ws, { failInWorker: true }), (e) => e instanceof Error && /bad_alloc/.test(e.message) && e.code === 'ERR_WORKSPACE_BUILD');
  const index = await openWorkspace(ws, { threads: 3 });
  assert.equal(index.counts().elementFiles, 4);
  index.close();
});

test('several indexes at once, with 1 to 8 threads, all equal', { skip }, async () => {
  const ws = bigWorkspace('several', 6, 6, 20);
  const indexes = await Promise.all([1, 2, 3, 8, 1, 5].map((threads) => openWorkspace(ws, { threads })));
  const first = JSON.stringify(indexes[0].tree({ entries: true }));
  for (const index of indexes) assert.equal(JSON.stringify(index.tree({ entries: true })), first);
  indexes.forEach((index) => index.close());
});

test('indexes in worker threads; a worker stopped in the middle of a build leaves the process well', { skip }, () => {
  const ws = bigWorkspace('workers', 6, 20, 300);
  const worker = path.join(tmp, 'worker.js');
  fs.writeFileSync(worker, `
    const { openWorkspace } = require(${JSON.stringify(path.join(root, 'workspace.js'))});
    const { parentPort, workerData } = require('worker_threads');
    openWorkspace(workerData, { threads: 2 }).then((ws) => parentPort.postMessage(ws.counts().entries));`);
  const script = `
    const { Worker } = require('worker_threads');
    const start = () => new Worker(${JSON.stringify(worker)}, { workerData: ${JSON.stringify(ws)} });
    const run = () => new Promise((resolve, reject) => {
      const w = start();
      w.on('message', (n) => { resolve(n); w.terminate(); });
      w.on('error', reject);
    });
    (async () => {
      const stopped = [];
      for (let i = 0; i < 4; i++) {
        const w = start();
        stopped.push(new Promise((r) => setTimeout(() => w.terminate().then(r), i * 3)));
      }
      await Promise.all(stopped);
      console.log(JSON.stringify(await Promise.all([run(), run(), run()])));
    })();`;
  const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 60000 });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(JSON.parse(r.stdout), [6000, 6000, 6000]);
});

test('closing and collecting indexes hands their memory back', { skip: skip || (!global.gc && 'needs --expose-gc') }, async () => {
  const ws = bigWorkspace('memory', 4, 10, 0);
  global.gc();
  const before = process.memoryUsage().arrayBuffers;
  for (let i = 0; i < 40; i++) {
    const index = await openWorkspace(ws, { threads: 2 });
    if (i % 2) index.close();
  }
  for (let i = 0; i < 4; i++) {
    global.gc();
    await new Promise((r) => setImmediate(r));
  }
  const grown = process.memoryUsage().arrayBuffers - before;
  const index = await openWorkspace(ws, { threads: 2 });
  const one = index.counts().entries * 28 * 4;
  index.close();
  assert.ok(grown < 5 * one, `array buffers grew by ${grown} bytes; one index holds about ${one}`);
});

test('an element folder read again on a thread gives what it gives on this one', { skip }, async () => {
  const ws = bigWorkspace('rescan', 1, 6, 0);
  const folder = path.join(ws, 'm0/src/main/resources/base/element');
  const { load } = require('../lib/workspace/native');
  const { module: mod, backend } = load();
  const reuse = [path.join(folder, 'f1.json'), path.join(folder, 'f4.json')];
  const threaded = await backend(2).rescan(folder, reuse, Infinity);
  const here = mod.rescanSync(folder, reuse);
  assert.deepEqual(threaded, here);
  const { Snapshot } = require('../lib/workspace/snapshot');
  const mini = new Snapshot(here);
  assert.equal(mini.count('files'), 6);
  assert.equal(mini.count('entries'), 4 * 50);
  for (let r = 0; r < 6; r++) {
    const reused = reuse.includes(mini.str(mini.files[r * 4 + 1]));
    assert.equal(mini.files[r * 4 + 2] === 0xffffffff, reused);
  }
});
