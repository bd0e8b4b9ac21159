'use strict';
// Shared test helpers: temporary trees, the OS listing order of a folder, and JSON5 parsing
// through the addon's own chain of objects.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { execFileSync } = require('node:child_process');

const isLink = (layout) => layout !== null && typeof layout === 'object' && !Buffer.isBuffer(layout) &&
  Object.keys(layout).length === 1 && typeof layout.symlink === 'string';
const isFifo = (layout) => layout !== null && typeof layout === 'object' && !Buffer.isBuffer(layout) &&
  Object.keys(layout).length === 1 && layout.fifo === true;

// Builds `layout` inside the existing folder `root`: a string or Buffer is a file with that
// content, `{ symlink: target }` a symbolic link, `{ fifo: true }` a named pipe, and any other
// object a folder whose members are built the same way. Returns `root`.
function makeTree(root, layout) {
  fs.mkdirSync(root, { recursive: true });
  for (const [name, value] of Object.entries(layout)) {
    const target = path.join(root, name);
    if (typeof value === 'string' || Buffer.isBuffer(value)) {
      fs.writeFileSync(target, value);
    } else if (isLink(value)) {
      fs.symlinkSync(value.symlink, target);
    } else if (isFifo(value)) {
      execFileSync('mkfifo', [target]);
    } else {
      makeTree(target, value);
    }
  }
  return root;
}

// The entry names of `dir` in the order the system lists them (`fs.readdirSync` sorts).
function osOrder(dir) {
  const handle = fs.opendirSync(dir);
  const names = [];
  try {
    for (let entry; (entry = handle.readSync()) !== null;) names.push(entry.name);
  } finally {
    handle.closeSync();
  }
  return names;
}

// One workspace per process, holding a project, a module with one target and one element
// file; parseJson5 rewrites the file and walks the chain down to it again.
let workspace = null;
function json5Workspace() {
  if (workspace === null) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qpd-json5-'));
    const ws = path.join(root, 'ws');
    makeTree(ws, {
      'build-profile.json5': '{app:{},modules:[{srcPath:"entry"}]}',
      entry: {
        'build-profile.json5': '{targets:[{name:"default"}]}',
        src: { main: { resources: { base: { element: { 'doc.json': '{}' } } } } },
      },
    });
    process.on('exit', () => fs.rmSync(root, { recursive: true, force: true }));
    workspace = { ws, doc: path.join(ws, 'entry/src/main/resources/base/element/doc.json') };
  }
  return workspace;
}

const only = (list, what) => {
  if (!Array.isArray(list) || list.length !== 1) throw new Error(`expected one ${what}, got ${list && list.length}`);
  return list[0];
};

// Parses `text` as JSON5 with the addon: writes it as an element file and returns that file's
// parse() (which throws when the text is not JSON5).
function parseJson5(text) {
  const addon = require('..');
  const { ws, doc } = json5Workspace();
  fs.writeFileSync(doc, text);
  const detector = addon.ProjectDetector.create(pathToFileURL(ws).href);
  const project = only(addon.Project.findAll(detector), 'project');
  const module = only(addon.Module.findAll(project), 'module');
  const product = only(addon.Product.findAll(module), 'product');
  const resource = only(addon.Resource.findAll(product), 'resource');
  const directory = only(addon.ResourceDirectory.findAll(resource), 'resource directory');
  const elements = addon.ElementDirectory.from(directory);
  if (elements === null) throw new Error('no element directory');
  const file = only(addon.ElementJsonFile.findAll(elements), 'element file');
  return file.parse();
}

// The message of a parent argument of the wrong class.
const linkFailure = (nativeName) => `Unwrap value [quorin_project_detector::${nativeName}] from class Reference failed`;

// Checks a table of [call, message, code] rows: each call throws an Error with that message
// (when given) and that code (when given), and always with some string code.
function assertThrowsTable(cases) {
  const assert = require('node:assert/strict');
  for (const [call, message, code] of cases) {
    assert.throws(call, (e) => {
      if (message !== undefined) assert.equal(e.message, message);
      if (code !== undefined) assert.equal(e.code, code);
      assert.equal(typeof e.code, 'string');
      return true;
    }, String(call));
  }
}

// mulberry32: a small generator with a fixed seed, so that a failure can be replayed.
function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let x = a;
    x = Math.imul(x ^ (x >>> 15), x | 1);
    x ^= x + Math.imul(x ^ (x >>> 7), x | 61);
    return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
  };
}

module.exports = { makeTree, osOrder, parseJson5, linkFailure, assertThrowsTable, seededRandom };
