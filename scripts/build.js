'use strict';
// Source build of the addon with cmake-js.
//
// The build tools (cmake-js) and the C sources of tree-sitter and its JSON grammar are only needed
// to compile, so they are devDependencies rather than runtime dependencies: a user who gets a
// prebuilt binary never downloads them. They are looked up, in order, in this package's own
// node_modules (a clone), in the node_modules folders above it (an installed copy whose
// consumer happens to have them), and in build/deps, a private folder that is filled from the
// registry, at the versions named in package.json, only when a source build of an installed copy
// needs them.

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..');
const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
const depsDir = path.join(root, 'build', 'deps');
const BUILD_DEPS = ['cmake-js', 'tree-sitter', 'tree-sitter-json'];

function locate(name, paths = [root, depsDir]) {
  try {
    return path.dirname(require.resolve(`${name}/package.json`, { paths }));
  } catch {
    return null;
  }
}

function runNpm(args, options) {
  // Inside an npm script npm names itself; elsewhere take the one on PATH.
  const cli = process.env.npm_execpath;
  return cli && /\.[cm]?js$/.test(cli)
    ? spawnSync(process.execPath, [cli, ...args], options)
    : spawnSync(process.platform === 'win32' ? 'npm.cmd' : 'npm', args, { shell: process.platform === 'win32', ...options });
}

// Resolves npm's "$name" references in overrides to the versions this package names.
function resolveOverrides(value) {
  if (typeof value === 'string') return value.startsWith('$') ? (pkg.devDependencies || {})[value.slice(1)] || value : value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, resolveOverrides(v)]));
}

function fetchBuildDeps(names, log) {
  const dependencies = Object.fromEntries(names.map((name) => [name, (pkg.devDependencies || {})[name] || 'latest']));
  const packages = Object.entries(dependencies).map((e) => e.join('@')).join(' ');
  log(`fetching build tools into ${path.relative(root, depsDir)}: ${packages}`);
  fs.mkdirSync(depsDir, { recursive: true });
  // The same overrides as this package's own, so the grammar's peer range does not conflict.
  const manifest = { private: true, dependencies, overrides: resolveOverrides(pkg.overrides || {}) };
  fs.writeFileSync(path.join(depsDir, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  // --ignore-scripts: only their sources and JavaScript are used, never their own native builds.
  const result = runNpm(['install', '--no-package-lock', '--ignore-scripts', '--no-audit', '--no-fund',
    '--loglevel=error', '--prefix', depsDir], { stdio: ['ignore', 2, 2] });
  if (result.status !== 0) {
    throw new Error(`could not fetch the build tools (${Object.keys(dependencies).join(', ')}); `
      + 'install them next to this package and retry');
  }
}

function buildDeps(log) {
  let missing = BUILD_DEPS.filter((name) => !locate(name));
  if (missing.length) fetchBuildDeps(missing, log);
  missing = BUILD_DEPS.filter((name) => !locate(name));
  if (missing.length) throw new Error(`build tools not found: ${missing.join(', ')}`);
  return Object.fromEntries(BUILD_DEPS.map((name) => [name, locate(name)]));
}

// Compiles the addon; `out` is the build folder (cmake-js puts the binary in out/Release).
// Returns the path of the built binary.
function build({ out = path.join(root, 'build'), cmakeArgs = [], log = () => {}, clean = false } = {}) {
  const deps = buildDeps(log);
  const cmakeJs = path.join(deps['cmake-js'], 'bin', 'cmake-js');
  // A clean build empties the folder here rather than through `cmake-js rebuild`, which would
  // remove it after the log inside it was opened and so lose the log.
  if (clean) fs.rmSync(out, { recursive: true, force: true });
  const args = [cmakeJs, 'compile', '--log-level', 'error', '--directory', root, '--out', out,
    `--CDQPD_TS_ROOT=${path.join(deps['tree-sitter'], 'vendor', 'tree-sitter', 'lib')}`,
    `--CDQPD_TS_JSON_ROOT=${path.join(deps['tree-sitter-json'], 'src')}`,
    ...cmakeArgs];
  // Build output goes to stderr, so that `npm pack --json` (which builds first) keeps its stdout
  // clean: by default one line of progress, the compiler's output kept in out/build.log (and
  // shown when the build fails); all of it as it comes with QPD_BUILD_VERBOSE=1.
  const verbose = Boolean(process.env.QPD_BUILD_VERBOSE);
  const command = verbose ? args
    : [path.join(__dirname, 'logged-run.js'), path.join(out, 'build.log'), 'quorin-project-detector build', '--',
      process.execPath, ...args];
  const result = spawnSync(process.execPath, command, { cwd: root, stdio: ['ignore', 2, 2] });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    // With the tools there, the reason is in the compiler's output printed above.
    const cmake = spawnSync('cmake', ['--version'], { stdio: 'ignore' });
    throw new Error(cmake.status === 0
      ? `the source build failed; the compiler's output is above${verbose ? '' : ` and in ${path.join(out, 'build.log')}`}`
      : 'the source build failed: it needs cmake (3.18 or newer), a C++20 compiler and make or ninja '
        + '(Debian/Ubuntu: apt-get install cmake g++ make)');
  }
  const binary = path.join(out, 'Release', 'quorin_project_detector.node');
  if (!fs.existsSync(binary)) throw new Error(`the build finished but ${binary} is missing`);
  return binary;
}

module.exports = { build, buildDeps, locate, root, pkg };

// `npm run build` and `npm run rebuild` (--clean) in a clone.
if (require.main === module) {
  try {
    build({ clean: process.argv.includes('--clean'), log: (line) => console.error(`quorin-project-detector: ${line}`) });
  } catch (err) {
    console.error(`quorin-project-detector: ${err.message}`);
    process.exitCode = 1;
  }
}
