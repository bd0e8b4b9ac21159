'use strict';
// The quiet build: the compiler's output goes to a log file, the terminal gets one line (plus
// any warning as it comes), and a failed build shows the whole log.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ADDON, tempDir, runNode } = require('./helpers');

const runner = path.join(ADDON, 'scripts', 'logged-run.js');

// Runs the logged runner on a Node program that prints `lines` and exits with `status`; with
// `emptied`, the program then removes the log's folder first, as a clean rebuild does.
function logged(lines, status = 0, { emptied = false } = {}) {
  const log = path.join(tempDir('build'), 'out', 'build.log');
  const wipe = emptied ? `require('fs').rmSync(${JSON.stringify(path.dirname(log))}, { recursive: true });` : '';
  const program = `for (const l of ${JSON.stringify(lines)}) console.log(l); ${wipe} process.exit(${status});`;
  const run = runNode([runner, log, 'addon build', '--', process.execPath, '-e', program]);
  return { ...run, log: fs.readFileSync(log, 'utf8') };
}

test('a build that succeeds prints one line and keeps its whole output in the log', () => {
  const lines = ['-- Configuring done', '[1/3] Building CXX object a.cc.o', '[2/3] Building CXX object b.cc.o',
    '[3/3] Linking CXX shared library Release/addon.node'];
  const run = logged(lines);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stdout, '');
  assert.match(run.stderr, /^addon build: done in \d+\.\d s \(log: \/\S+\/out\/build\.log\)\n$/);
  assert.equal(run.log, `${lines.join('\n')}\n`);
});

test('warnings are shown as they come and counted', () => {
  const warning = 'src/a.cc:3:7: warning: unused variable ‘x’ [-Wunused-variable]';
  const run = logged(['[ 50%] Building CXX object a.cc.o', warning, '[100%] Linking']);
  assert.equal(run.status, 0);
  const [shown, done, ...rest] = run.stderr.split('\n');
  assert.equal(shown, warning);
  assert.match(done, /^addon build: done in .*, 1 warning line \(log: /);
  assert.deepEqual(rest, ['']);
});

test('a build that fails shows the whole log and passes its status on, also when its folder was emptied', () => {
  const lines = ['[1/2] Building CXX object a.cc.o', 'src/a.cc:1:1: error: expected declaration', 'ninja: build stopped'];
  for (const emptied of [false, true]) {
    const run = logged(lines, 3, { emptied });
    assert.equal(run.status, 3);
    assert.ok(run.stderr.startsWith(`${lines.join('\n')}\n`), run.stderr);
    assert.match(run.stderr, /addon build: failed after \d+\.\d s \(exit status 3\); the full log is \/\S+build\.log\n$/);
    assert.equal(run.log, `${lines.join('\n')}\n`);
  }
});

test('the install step names the loader error of a prebuild that is there but does not load', () => {
  // An installed copy without sources whose prebuild is not a loadable binary: the install
  // step says why it does not load, then tries a source build, which fails here for want of sources.
  const pkgDir = path.join(tempDir('install'), 'node_modules', 'quorin-project-detector');
  const platform = `${process.platform}-${process.arch}`;
  for (const file of ['package.json', 'index.js', 'scripts/install.js', 'scripts/build.js', 'scripts/logged-run.js']) {
    fs.mkdirSync(path.dirname(path.join(pkgDir, file)), { recursive: true });
    fs.copyFileSync(path.join(ADDON, file), path.join(pkgDir, file));
  }
  fs.mkdirSync(path.join(pkgDir, 'node_modules'));
  fs.symlinkSync(path.join(ADDON, 'node_modules', 'node-gyp-build'), path.join(pkgDir, 'node_modules', 'node-gyp-build'));
  const prebuild = `prebuilds/${platform}/quorin-project-detector.napi.glibc.node`;
  fs.mkdirSync(path.dirname(path.join(pkgDir, prebuild)), { recursive: true });
  fs.writeFileSync(path.join(pkgDir, prebuild), 'not a shared object');
  // The build tools come from this clone, so nothing is fetched.
  const env = { ...process.env, NODE_PATH: path.join(ADDON, 'node_modules') };
  const run = runNode([path.join(pkgDir, 'scripts', 'install.js')], { cwd: pkgDir, env });
  assert.notEqual(run.status, 0);
  const [first] = run.stderr.split('\n');
  assert.match(first, new RegExp(`^quorin-project-detector: no binary loads here \\(${prebuild}: .*(invalid ELF header|too short).*\\): building from source$`));

  fs.rmSync(path.join(pkgDir, 'prebuilds'), { recursive: true });
  const none = runNode([path.join(pkgDir, 'scripts', 'install.js')], { cwd: pkgDir, env });
  assert.match(none.stderr.split('\n')[0],
    new RegExp(`^quorin-project-detector: no binary loads here \\(no prebuild for ${platform} and no local build\\)`));
});
