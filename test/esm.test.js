'use strict';
// The package as a consumer loads it by name: `require`, ES module named imports, a namespace
// import and the default import all reach the same addon object, the package's own files
// outside the exports map stay closed, and TypeScript resolves the declarations for an ES module.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ADDON, tempDir, runNode } = require('./helpers');

const addon = require('..');
const NAMES = Object.keys(addon).sort();

// A consumer folder whose node_modules holds this package (a link to the clone).
function consumer() {
  const app = tempDir('esm');
  fs.mkdirSync(path.join(app, 'node_modules'));
  fs.symlinkSync(ADDON, path.join(app, 'node_modules', 'quorin-project-detector'));
  fs.writeFileSync(path.join(app, 'package.json'), '{"name":"app","private":true}\n');
  return app;
}

// Runs the program `source` saved as `name` in the consumer folder; returns what it printed as JSON.
function runIn(app, name, source) {
  fs.writeFileSync(path.join(app, name), source);
  const child = runNode([name], { cwd: app });
  assert.equal(child.status, 0, child.stderr);
  return JSON.parse(child.stdout);
}

test('require, named imports, a namespace import and the default import give the same addon', () => {
  const app = consumer();
  const check = `
    const out = {
      uri: Uri.file('/a b').toString(),
      kind: QualifierType.MCC,
      names: Object.keys(ns).filter((k) => k !== 'default').sort(),
      same: ns.Uri === Uri && ns.default.Uri === Uri && ns.default.Project === Project,
      shared: ns.default === required,
    };
    console.log(JSON.stringify(out));`;
  const named = runIn(app, 'named.mjs', `
    import { Uri, Project, QualifierType } from 'quorin-project-detector';
    import * as ns from 'quorin-project-detector';
    import { createRequire } from 'node:module';
    const required = createRequire(import.meta.url)('quorin-project-detector');
    ${check}`);
  assert.deepEqual(named, { uri: 'file:///a%20b', kind: 'MCC', names: NAMES, same: true, shared: true });

  const dynamic = runIn(app, 'dynamic.cjs', `
    const required = require('quorin-project-detector');
    import('quorin-project-detector').then((ns) => {
      const { Uri, Project, QualifierType } = ns;
      ${check}
    });`);
  assert.deepEqual(dynamic, named);

  const plain = runIn(app, 'plain.cjs', `
    const a = require('quorin-project-detector');
    console.log(JSON.stringify({ names: Object.keys(a).sort(), same: a === require('quorin-project-detector/package.json') }));`);
  assert.deepEqual(plain, { names: NAMES, same: false });
});

test('only the entry points of the exports map can be reached by name', () => {
  const app = consumer();
  const result = runIn(app, 'paths.cjs', `
    const tryLoad = (request) => { try { require(request); return 'loaded'; } catch (e) { return e.code; } };
    console.log(JSON.stringify({
      pkg: require('quorin-project-detector/package.json').name,
      index: tryLoad('quorin-project-detector/index.js'),
      scripts: tryLoad('quorin-project-detector/scripts/build.js'),
    }));`);
  assert.deepEqual(result, { pkg: 'quorin-project-detector', index: 'ERR_PACKAGE_PATH_NOT_EXPORTED',
    scripts: 'ERR_PACKAGE_PATH_NOT_EXPORTED' });
});

test('TypeScript resolves the declarations for named imports from an ES module', () => {
  const app = consumer();
  fs.writeFileSync(path.join(app, 'use.mts'), [
    "import { Uri, QualifierType, Project } from 'quorin-project-detector';",
    "import * as ns from 'quorin-project-detector';",
    "const u: Uri = Uri.file('/x');",
    'const k: QualifierType = QualifierType.MCC;',
    'const p: typeof Project = ns.Project;',
    'export { u, k, p };',
    '',
  ].join('\n'));
  fs.writeFileSync(path.join(app, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'node16', moduleResolution: 'node16', types: [] },
    files: ['use.mts'],
  }));
  const tsc = runNode([path.join(ADDON, 'node_modules', 'typescript', 'bin', 'tsc'), '-p', app], { cwd: app });
  assert.equal(tsc.status, 0, tsc.stdout + tsc.stderr);
});
