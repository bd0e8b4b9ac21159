'use strict';
// Shared test helpers: temporary folders and workspaces, the OS listing order of a folder,
// Node child processes for risky cases, the class table, and JSON5 parsing through the addon's
// own chain of objects.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { execFileSync, spawnSync } = require('node:child_process');
const { mulberry32 } = require('../bench/generate');

const ADDON = path.resolve(__dirname, '..');

// Temporary folders, each removed when the test process ends, whether its tests passed,
// failed or threw. `rm -rf` copes with trees deeper than PATH_MAX, which fs.rmSync does not.
const madeFolders = [];
process.on('exit', () => {
  for (const dir of madeFolders) spawnSync('rm', ['-rf', '--', dir]);
});

// A new empty folder qpd-<name>-XXXXXX in the temporary folder.
function tempDir(name = 'test') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `qpd-${name}-`));
  madeFolders.push(dir);
  return dir;
}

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

// A new temporary folder holding `layout` (see makeTree).
const workspace = (layout, name) => makeTree(tempDir(name), layout);

const PROJECT_PROFILE = '{ app: {}, modules: [{ srcPath: "entry" }] }';
const MODULE_PROFILE = '{ targets: [{ name: "default" }] }';
// Where projectLayout puts the resource root, relative to the project folder.
const RESOURCES = 'entry/src/main/resources';

// The layout of a project whose one module "entry" has the target "default"; `module` is laid
// into the module folder and `resources`, when given, into its default resource root.
function projectLayout({ profile = PROJECT_PROFILE, moduleProfile = MODULE_PROFILE, module = {}, resources } = {}) {
  const entry = { 'build-profile.json5': moduleProfile, ...module };
  if (resources !== undefined) entry.src = { main: { resources } };
  return { 'build-profile.json5': profile, entry };
}

const detectorFor = (folder) => require('..').ProjectDetector.create(pathToFileURL(folder).href);

// The first object of each level from the detector down to a resource root of the workspace
// folder `root`, whose project is `root` itself.
function chainOf(root) {
  const { Project, Module, Product, Resource } = require('..');
  const detector = detectorFor(root);
  const project = Project.create(detector, root);
  const module = only(Module.findAll(project), 'module');
  const product = Product.findAll(module)[0];
  const resource = product === undefined ? undefined : Resource.findAll(product)[0];
  return { detector, project, module, product, resource };
}

// Runs Node with `args` and returns what it did; nothing is checked. With `fileLimit` the child
// runs under that limit of open descriptors (`ulimit -n`).
function runNode(args, { timeout = 60000, env = process.env, cwd, maxBuffer = 256 << 20, fileLimit } = {}) {
  const options = { encoding: 'utf8', timeout, env, cwd, maxBuffer };
  if (fileLimit === undefined) return spawnSync(process.execPath, args, options);
  return spawnSync('bash', ['-c', `ulimit -n ${Number(fileLimit)} && exec "$0" "$@"`, process.execPath, ...args], options);
}

// Runs `script` in a child Node process, so that a hang or a crash fails one test and not the
// whole run; checks that it finished by itself with status 0 and returns its standard output.
function runScript(script, { timeout = 30000, flags = [], env, fileLimit } = {}) {
  const assert = require('node:assert/strict');
  const child = runNode([...flags, '-e', script], { timeout, env, fileLimit });
  assert.equal(child.error, undefined, `the child did not finish: ${child.error}`);
  assert.equal(child.signal, null, `the child was killed by ${child.signal}: ${child.stderr}`);
  assert.equal(child.status, 0, child.stderr);
  return child.stdout;
}

// Runs `body` in a child process with the addon's classes, `data` and `detectorFor` in scope
// and returns the value it passes to `done`. The child must also finish a round of ordinary
// work after the body, so a case that leaves the process broken fails.
function inChild(body, { timeout = 30000, data = {}, flags = [], fileLimit, env } = {}) {
  const script = `
    'use strict';
    const a = require(${JSON.stringify(ADDON)});
    const { ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory,
      ElementJsonFile, ElementJsonFileReference, Uri, QualifierUtils } = a;
    const { pathToFileURL } = require('node:url');
    const data = ${JSON.stringify(data)};
    const detectorFor = (folder) => ProjectDetector.create(pathToFileURL(folder).href);
    let result;
    const done = (value) => { result = value; };
    ${body}
    global.gc();
    if (Uri.file('/a b').toString() !== 'file:///a%20b' || QualifierUtils.analyzeQualifier('zh_CN').length !== 2) {
      throw new Error('the process is not healthy after the case');
    }
    process.stdout.write(JSON.stringify(result));
  `;
  return JSON.parse(runScript(script, { timeout, flags: ['--expose-gc', '--max-old-space-size=4096', ...flags], fileLimit, env }));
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
let json5 = null;
function json5Workspace() {
  if (json5 === null) {
    const ws = workspace(projectLayout({ resources: { base: { element: { 'doc.json': '{}' } } } }), 'json5');
    json5 = { ws, doc: path.join(ws, RESOURCES, 'base/element/doc.json') };
  }
  return json5;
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
  const project = only(addon.Project.findAll(detectorFor(ws)), 'project');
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

// A small generator with a fixed seed (the benchmark generator's), so that a failure can be replayed.
const seededRandom = mulberry32;

// The exported classes with their static and prototype members, each list in the order the
// addon defines them, and which prototype members are accessors.
const CLASSES = {
  ProjectDetector: [['create'], ['getWorkspaceFolder']],
  Project: [['create', 'findAll', 'reload'],
    ['getBuildProfileContent', 'getBuildProfileUri', 'getParsedBuildProfile', 'getProjectDetector', 'getUri']],
  Module: [['create', 'findAll', 'reload'],
    ['getBuildProfileContent', 'getBuildProfileUri', 'getModuleName', 'getParsedBuildProfile', 'getProject', 'getUri']],
  Product: [['findAll'],
    ['getCurrentTargetConfig', 'getModule', 'getName', 'getResourceDirectories', 'getSourceDirectories']],
  Resource: [['create', 'findAll'], ['getProduct', 'getUri']],
  ResourceDirectory: [['create', 'findAll'], ['getQualifiers', 'getResource', 'getUri']],
  ElementDirectory: [['from'], ['getResourceDirectory', 'getUri']],
  ElementJsonFile: [['create', 'findAll', 'reload'], ['getContent', 'getElementDirectory', 'getUri', 'parse']],
  ElementJsonFileReference: [['findAll'],
    ['getElementJsonFile', 'getElementType', 'getFullElementType', 'getNameEnd', 'getNameFullText',
      'getNameStart', 'getNameText', 'getValueEnd', 'getValueFullText', 'getValueStart', 'getValueText',
      'toJsonFormat', 'toVexFormat']],
  Uri: [['basename', 'dirname', 'file', 'parse'],
    ['fragment', 'fsPath', 'host', 'isEqual', 'password', 'path', 'port', 'query', 'scheme', 'toString', 'username']],
  QualifierUtils: [['analyzeQualifier', 'isColorMode', 'isDeviceType', 'isLanguageCode', 'isMcc', 'isMccCode',
    'isMnc', 'isMncCode', 'isOrientation', 'isRegionCode', 'isScreenDensity'], []],
};
// The native probes of test/native/ (helpers for what JavaScript cannot reach), built once per
// process: `runTool` runs one of them (or the compiler) and gives its output; the compiler and
// the probes run without the sanitizer runtime the sanitizer suite preloads.
const nativeSanitize = Boolean(process.env.QPD_TEST_SANITIZE);
const nativeBuildDir = path.join(ADDON, nativeSanitize ? 'build-asan' : 'build', 'native-tests');
const toolEnv = { ...process.env };
delete toolEnv.LD_PRELOAD;
delete toolEnv.NODE_OPTIONS;

// A probe run gets two minutes; a build (the sanitizer one is slow) gets fifteen.
function runTool(command, args, input, timeout = 120000) {
  const assert = require('node:assert/strict');
  const result = spawnSync(command, args, { cwd: ADDON, env: toolEnv, input, encoding: 'utf8', maxBuffer: 256 << 20, timeout });
  assert.equal(result.error, undefined, `${command}: ${result.error}`);
  assert.equal(result.status, 0, result.stdout.slice(0, 2000) + result.stderr);
  return result.stdout;
}

// Test files run in processes of their own, and more than one of them builds the probes: the
// builds take turns, or one links against a library the other is still writing. The turn is a
// folder made beside the build (mkdir is atomic) naming its process; a turn left by a process
// that is gone is taken over.
function inBuildTurn(dir, body, timeout = 900000) {
  const turn = `${dir}.turn`;
  const owner = path.join(turn, 'pid');
  fs.mkdirSync(path.dirname(turn), { recursive: true });
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      fs.mkdirSync(turn);
      fs.writeFileSync(owner, String(process.pid));
      break;
    } catch (error) {
      if (error.code !== 'EEXIST') throw error;
      let pid = NaN;
      try { pid = Number(fs.readFileSync(owner, 'utf8')); } catch { /* being made */ }
      let gone = false;
      try { if (pid > 0) process.kill(pid, 0); } catch (e) { gone = e.code === 'ESRCH'; }
      // A turn whose process never wrote its name for seconds was left at its start.
      if (!(pid > 0)) gone = Date.now() - (fs.statSync(turn, { throwIfNoEntry: false })?.mtimeMs ?? Date.now()) > 10000;
      if (gone) fs.rmSync(turn, { recursive: true, force: true });
      else if (Date.now() > deadline) throw new Error(`${turn} is still held by process ${pid}`);
      else Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 200);
    }
  }
  try {
    return body();
  } finally {
    fs.rmSync(turn, { recursive: true, force: true });
  }
}

let nativeBuilt = false;
function nativeProbe(name) {
  if (!nativeBuilt) {
    inBuildTurn(nativeBuildDir, () => {
      runTool('cmake', ['-S', path.join('test', 'native'), '-B', nativeBuildDir, `-DQPD_NATIVE_SANITIZE=${nativeSanitize ? 'ON' : 'OFF'}`], undefined, 900000);
      runTool('cmake', ['--build', nativeBuildDir, '--parallel', String(Math.max(2, os.availableParallelism()))], undefined, 900000);
    });
    nativeBuilt = true;
  }
  return path.join(nativeBuildDir, name);
}

const ACCESSORS = new Set(['fragment', 'fsPath', 'host', 'password', 'path', 'port', 'query', 'scheme', 'username']);

module.exports = {
  ADDON, tempDir, makeTree, workspace, projectLayout, PROJECT_PROFILE, MODULE_PROFILE, RESOURCES, detectorFor, chainOf,
  runNode, runScript, inChild, osOrder, parseJson5, linkFailure, assertThrowsTable, CLASSES, ACCESSORS,
  seededRandom, runTool, nativeProbe,
};
