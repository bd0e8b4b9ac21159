'use strict';
// Lifetimes under load: many objects made and collected, parents released before and after
// their children, references that alone keep their chain alive, environment teardown in a
// worker terminated in the middle of a call, and several threads indexing at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { Worker } = require('node:worker_threads');
const addon = require('..');
const { tempDir, makeTree, runScript, ADDON: root } = require('./helpers');

const { ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory, ElementJsonFile,
  ElementJsonFileReference, Uri } = addon;

assert.equal(typeof global.gc, 'function', 'run the tests with --expose-gc');

// A workspace with one project, two modules, each with a default target whose resource root
// holds base/, zh_CN/ and dark/, each with an element folder of two files of `entries` entries.
function workspace(entries) {
  const items = Array.from({ length: entries }, (_, i) => `{ "name": "n${i}", "value": "v${i}" }`).join(',\n');
  const element = {
    'string.json': `{ "string": [\n${items}\n] }`,
    'color.json': '{ "color": [{ "name": "c", "value": "#fff" }] }',
  };
  const module = (name) => ({
    'build-profile.json5': `{ name: "${name}", targets: [{ name: "default" }] }`,
    src: { main: { resources: { base: { element }, zh_CN: { element }, dark: { element } } } },
  });
  return makeTree(tempDir('stress'), {
    'build-profile.json5': '{ app: {}, modules: [{ srcPath: "a" }, { srcPath: "b" }] }',
    a: module('a'),
    b: module('b'),
  });
}

// Collections, with the finalizers that Node defers to a later turn given the chance to run.
async function collect(times = 3) {
  for (let i = 0; i < times; i += 1) {
    global.gc();
    await new Promise(setImmediate);
  }
}

// The levels of one chain, from the detector down to one reference, and each level's getter
// back to its parent.
const parentGetters = [null, 'getProjectDetector', 'getProject', 'getModule', 'getProduct', 'getResource',
  'getResourceDirectory', 'getElementDirectory', 'getElementJsonFile'];

function oneChain(ws) {
  const detector = ProjectDetector.create(pathToFileURL(ws).href);
  const project = Project.findAll(detector)[0];
  const module = Module.findAll(project)[0];
  const product = Product.findAll(module)[0];
  const resource = Resource.findAll(product)[0];
  const directory = ResourceDirectory.findAll(resource).find((d) => d.getQualifiers() === 'base');
  const element = ElementDirectory.from(directory);
  const file = ElementJsonFile.findAll(element).find((f) => f.getUri().fsPath.endsWith('string.json'));
  const reference = ElementJsonFileReference.findAll(file)[0];
  return [detector, project, module, product, resource, directory, element, file, reference];
}

// Walks up from `object` at `level` with the parent getters, checking every level still works.
function climb(object, level, ws) {
  let current = object;
  for (let l = level; l > 0; l -= 1) {
    const parent = current[parentGetters[l]]();
    assert.equal(current[parentGetters[l]](), parent, 'a parent getter returns the same object every time');
    current = parent;
  }
  assert.equal(current.getWorkspaceFolder().fsPath, ws);
}

// A deterministic shuffle, so that a failing order can be replayed.
function shuffled(list, seed) {
  const out = [...list];
  let s = seed;
  for (let i = out.length - 1; i > 0; i -= 1) {
    s = (s * 1103515245 + 12345) % 2147483648;
    const j = s % (i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

test('100,000 objects across the whole chain are made, used and collected', async () => {
  const ws = workspace(500);
  const collected = { count: 0 };
  const registry = new FinalizationRegistry(() => { collected.count += 1; });
  let made = 0;
  const track = (object) => {
    registry.register(object, null);
    made += 1;
    return object;
  };
  // One round in a function of its own, so that no suspended frame keeps its last objects.
  const round = () => {
    const detector = track(ProjectDetector.create(pathToFileURL(ws).href));
    for (const project of Project.findAll(detector).map(track)) {
      for (const module of Module.findAll(project).map(track)) {
        for (const product of Product.findAll(module).map(track)) {
          for (const resource of Resource.findAll(product).map(track)) {
            for (const directory of ResourceDirectory.findAll(resource).map(track)) {
              const element = track(ElementDirectory.from(directory));
              for (const file of ElementJsonFile.findAll(element).map(track)) {
                const references = ElementJsonFileReference.findAll(file).map(track);
                assert.ok(references.length === 1 || references.length === 500);
                assert.equal(references.at(-1).getElementJsonFile(), file);
                track(file.getUri());
              }
            }
          }
        }
      }
    }
  };
  while (made < 100000) {
    round();
    await collect(1);
  }
  await collect(5);
  // Everything was dropped, so everything can go: no link may keep a parent alive for ever.
  for (let i = 0; i < 20 && collected.count < made; i += 1) await collect(2);
  assert.equal(collected.count, made);
});

test('parents outlive their children whatever order the script drops them in', async () => {
  const ws = workspace(3);
  const orders = [
    [0, 1, 2, 3, 4, 5, 6, 7, 8], // parents first
    [8, 7, 6, 5, 4, 3, 2, 1, 0], // children first
    ...Array.from({ length: 12 }, (_, seed) => shuffled([0, 1, 2, 3, 4, 5, 6, 7, 8], seed + 1)),
  ];
  for (const order of orders) {
    const held = oneChain(ws);
    const gone = new Set();
    const registry = new FinalizationRegistry((level) => gone.add(level));
    held.forEach((object, level) => registry.register(object, level));
    for (const level of order) {
      held[level] = null;
      await collect(2);
      // The deepest object still held keeps every level above it; the rest may go.
      const deepest = held.findLastIndex((object) => object !== null);
      for (let l = 0; l <= deepest; l += 1) {
        assert.ok(!gone.has(l), `order ${order}: level ${l} was collected while level ${deepest} is held`);
      }
      if (deepest >= 0) climb(held[deepest], deepest, ws);
    }
    for (let i = 0; i < 20 && gone.size < 9; i += 1) await collect(2);
    assert.equal(gone.size, 9, `order ${order}: every level is collected once nothing holds it`);
  }
});

test('objects kept among collected ones stay usable while the instance table closes the gaps', async () => {
  // The table of live instances is open addressing with linear probing: erasing a collected
  // instance pulls later entries of its probe run back into the hole. Thousands of instances
  // made in a row fill long runs; dropping every other one, every third one, a shuffled half or
  // a block at a time erases entries in the middle of runs, so a wrong shift loses a living
  // instance, whose next call is then refused. New instances are made in between so that
  // inserts land in the slots that erase freed.
  const ws = workspace(2);
  const [, , , , , , , file] = oneChain(ws);
  const made = [];
  const make = (count) => {
    for (let i = 0; i < count; i += 1) {
      const n = made.length;
      made.push({ n, uri: Uri.file(`/kept/${n}`), references: n % 8 === 0 ? ElementJsonFileReference.findAll(file) : null });
    }
  };
  const check = (label) => {
    for (const { n, uri, references } of made) {
      assert.equal(uri.toString(), `file:///kept/${n}`, `${label}: Uri ${n}`);
      if (references) assert.equal(references[1].getNameText(), 'n1', `${label}: references of ${n}`);
    }
  };
  const collected = { count: 0 };
  const registry = new FinalizationRegistry(() => { collected.count += 1; });
  const drop = async (label, keep) => {
    const kept = [];
    let dropped = 0;
    made.forEach((entry, index) => {
      if (keep(entry, index)) {
        kept.push(entry);
      } else {
        registry.register(entry.uri, null);
        dropped += 1;
      }
    });
    made.length = 0;
    made.push(...kept);
    const target = collected.count + dropped;
    for (let i = 0; i < 50 && collected.count < target; i += 1) await collect(1);
    assert.equal(collected.count, target, `${label}: the dropped instances were collected`);
    check(label);
  };
  const order = shuffled(Array.from({ length: 20000 }, (_, i) => i), 7);
  make(20000);
  await drop('every other one', (_, i) => i % 2 === 1);
  make(5000);
  await drop('every third one', (_, i) => i % 3 !== 0);
  make(5000);
  await drop('a shuffled half', (entry) => order[entry.n % 20000] % 2 === 0);
  make(8000);
  await drop('blocks of 37', (_, i) => Math.floor(i / 37) % 2 === 0);
  await drop('all but a few', (_, i) => i % 101 === 0);
  assert.ok(made.length > 50);
});

test('references kept alone keep their file and the whole chain alive', async () => {
  const ws = workspace(20);
  const gone = [];
  const registry = new FinalizationRegistry((what) => gone.push(what));
  const kept = [];
  {
    const chain = oneChain(ws);
    chain.forEach((object, level) => registry.register(object, `level ${level}`));
    const file = chain[7];
    for (let i = 0; i < 3; i += 1) {
      for (const reference of ElementJsonFileReference.findAll(file)) kept.push(reference);
    }
  }
  await collect(5);
  assert.deepEqual(gone, [], 'nothing above a kept reference is collected');
  for (const reference of kept) {
    climb(reference, 8, ws);
    const file = reference.getElementJsonFile();
    assert.equal(file.getContent().length > 0, true);
    assert.equal(ElementJsonFileReference.findAll(file).length, 20);
    assert.match(reference.toVexFormat(), /^app\.string\.n\d+$/);
  }
  const first = kept[0].getElementJsonFile();
  assert.ok(kept.every((reference) => reference.getElementJsonFile() === first));
});

// The body of the worker threads below: index a workspace from the top, many times, into a
// list of texts, keeping some objects alive in a global as a busy editor would.
const indexer = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { pathToFileURL } = require('node:url');
  const a = require(${JSON.stringify(root)});
  globalThis.alive = [];
  function index(ws) {
    const out = [];
    const detector = a.ProjectDetector.create(pathToFileURL(ws).href);
    for (const project of a.Project.findAll(detector))
      for (const module of a.Module.findAll(project))
        for (const product of a.Product.findAll(module))
          for (const resource of a.Resource.findAll(product))
            for (const directory of a.ResourceDirectory.findAll(resource)) {
              const element = a.ElementDirectory.from(directory);
              for (const file of a.ElementJsonFile.findAll(element)) {
                const references = a.ElementJsonFileReference.findAll(file);
                if (globalThis.alive.length < 5000) globalThis.alive.push(...references.slice(0, 10));
                for (const r of references) out.push(module.getModuleName() + ':' + directory.getUri().fsPath.slice(ws.length) + ':' + r.toVexFormat() + '@' + r.getNameStart());
              }
            }
    return out;
  }
  let result;
  for (let i = 0; workerData.forever || i < workerData.rounds; i += 1) {
    result = index(workerData.ws);
    if (i === 0 && parentPort) parentPort.postMessage({ started: true });
  }
  if (parentPort) parentPort.postMessage({ result });
`;

test('two workers and the main thread index at once and agree', async () => {
  const ws = workspace(200);
  const run = () => new Promise((resolve, reject) => {
    const worker = new Worker(indexer, { eval: true, workerData: { ws, rounds: 15 } });
    let result = null;
    worker.on('message', (m) => { if (m.result) result = m.result; });
    worker.on('error', reject);
    worker.on('exit', (code) => (code === 0 ? resolve(result) : reject(new Error(`worker exit ${code}`))));
  });
  const workers = [run(), run()];
  // The main thread indexes in between, giving the workers' messages a chance to arrive.
  const own = [];
  for (let i = 0; i < 15; i += 1) {
    const detector = ProjectDetector.create(pathToFileURL(ws).href);
    const out = [];
    for (const project of Project.findAll(detector)) {
      for (const module of Module.findAll(project)) {
        for (const product of Product.findAll(module)) {
          for (const resource of Resource.findAll(product)) {
            for (const directory of ResourceDirectory.findAll(resource)) {
              for (const file of ElementJsonFile.findAll(ElementDirectory.from(directory))) {
                for (const r of ElementJsonFileReference.findAll(file)) {
                  out.push(`${module.getModuleName()}:${directory.getUri().fsPath.slice(ws.length)}:${r.toVexFormat()}@${r.getNameStart()}`);
                }
              }
            }
          }
        }
      }
    }
    own.push(out);
    await new Promise(setImmediate);
  }
  const [first, second] = await Promise.all(workers);
  assert.equal(own[0].length, 2 * 3 * 201);
  for (const list of [...own, first, second]) assert.deepEqual(list, own[0]);
});

test('a worker terminated in the middle of a call tears down with live objects', () => {
  const ws = workspace(2000);
  // In a child process, so that a crash at teardown fails this test and not the whole run.
  const script = `
    const { Worker } = require('node:worker_threads');
    const { ProjectDetector, Uri } = require(${JSON.stringify(root)});
    const source = ${JSON.stringify(indexer)};
    let pending = 0;
    function round(delay) {
      pending += 1;
      const worker = new Worker(source, { eval: true, workerData: { ws: ${JSON.stringify(ws)}, forever: true } });
      worker.on('error', (e) => { console.error('worker error', e); process.exitCode = 1; });
      worker.once('message', () => setTimeout(() => worker.terminate(), delay));
      worker.on('exit', () => { pending -= 1; if (pending === 0) console.log('done'); });
    }
    for (const delay of [0, 1, 3, 7, 15, 30]) round(delay);
    // The main thread keeps working meanwhile, with its own tables.
    const keep = [];
    for (let i = 0; i < 2000; i += 1) keep.push(ProjectDetector.create('file:///x' + i).getWorkspaceFolder());
    if (Uri.file('/a').toString() !== 'file:///a') process.exitCode = 1;
  `;
  assert.equal(runScript(script, { flags: ['--expose-gc'], timeout: 25000 }).trim(), 'done');
});
