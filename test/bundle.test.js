'use strict';
// Bundling an application that uses the addon, with esbuild as an editor extension would: the
// native binary cannot go inside a bundle, so the bundle either leaves the package outside
// (--external) or has the binary copied next to it. Both recipes of the README run here.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ADDON, tempDir, runNode } = require('./helpers');

let esbuild = null;
try {
  esbuild = require('esbuild');
} catch {
  // a devDependency; without it the tests say why they skip
}
const skip = esbuild ? false : 'esbuild is not installed (npm install)';

const BINARY = path.join(ADDON, 'build', 'Release', 'quorin_project_detector.node');

// An application folder whose node_modules holds this package, with an entry file `app.js`
// (CommonJS) and `app.mjs` (an ES module), each printing what it got from the addon.
function application() {
  const app = tempDir('bundle');
  fs.mkdirSync(path.join(app, 'node_modules'));
  fs.symlinkSync(ADDON, path.join(app, 'node_modules', 'quorin-project-detector'));
  const body = "console.log(JSON.stringify([Uri.file('/a b').toString(), QualifierUtils.analyzeQualifier('zh_CN').length]));";
  fs.writeFileSync(path.join(app, 'app.js'), `const { Uri, QualifierUtils } = require('quorin-project-detector');\n${body}\n`);
  fs.writeFileSync(path.join(app, 'app.mjs'), `import { Uri, QualifierUtils } from 'quorin-project-detector';\n${body}\n`);
  return app;
}

function bundle(app, entry, outfile, options = {}) {
  esbuild.buildSync({
    entryPoints: [path.join(app, entry)], outfile: path.join(app, outfile), bundle: true, platform: 'node',
    logLevel: 'silent', absWorkingDir: app, ...options,
  });
  return path.join(app, outfile);
}

// Runs the bundle `file` from a folder of its own, where no node_modules can be found.
function runBundle(file) {
  const alone = path.join(path.dirname(file), 'run');
  fs.mkdirSync(alone, { recursive: true });
  return runNode([file], { cwd: alone });
}

test('a bundle with the package inside finds no binary and says so', { skip }, () => {
  const app = application();
  const out = bundle(app, 'app.js', 'dist/app.js');
  const run = runBundle(out);
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /quorin-project-detector: no native binary could be loaded for /);
});

test('with --external the bundle loads the package from node_modules at run time', { skip }, () => {
  const app = application();
  for (const [entry, format] of [['app.js', 'cjs'], ['app.mjs', 'esm']]) {
    const out = bundle(app, entry, `dist/${entry}`, { external: ['quorin-project-detector'], format });
    assert.match(fs.readFileSync(out, 'utf8'), /["']quorin-project-detector["']/, 'the package stays a run-time import');
    const run = runNode([out], { cwd: app });
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(JSON.parse(run.stdout), ['file:///a%20b', 2], entry);
  }
});

test('with the binary copied next to the bundle, the package can go inside it', { skip }, () => {
  const app = application();
  const out = bundle(app, 'app.js', 'dist/app.js');
  // The layout the package itself uses: prebuilds/<platform>-<arch>/*.node beside the code.
  const prebuilds = path.join(app, 'dist', 'prebuilds', `${process.platform}-${process.arch}`);
  fs.mkdirSync(prebuilds, { recursive: true });
  fs.copyFileSync(BINARY, path.join(prebuilds, 'quorin-project-detector.napi.glibc.node'));
  fs.rmSync(path.join(app, 'node_modules'), { recursive: true });
  const run = runBundle(out);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), ['file:///a%20b', 2]);
});
