'use strict';
// Makes the prebuilt binary for this platform, where node-gyp-build looks for it:
// prebuilds/<platform>-<arch>/<package name>.napi[.musl|.glibc].node. The name carries the tags
// that node-gyp-build matches: "napi" (one binary serves every Node-API 8 runtime, so no ABI
// tag) and, on Linux, the C library it was linked against. It is stripped.
//
// On Linux x64 the binary is compiled inside a Debian 11 root file system (made once by
// `scripts/debian-root.sh build`, from Debian's own packages) with that release's GCC 10 and
// glibc 2.31, the C++ runtime linked in: a binary linked against a newer glibc asks for that
// glibc's newer symbols, even from the toolchain's own libraries. The result is checked to need
// only glibc's own libraries and no symbol version above GLIBC_2.28 (scripts/elf.js); a binary
// that does not pass is not left behind.
//
// QPD_PREBUILD_TOOLCHAIN=host builds with this machine's compiler instead (in build/prebuild, so
// that it never replaces the development build under build/Release while tests load it): the
// binary then needs what this machine has, so it is for trying the packed package here, not for
// publishing. Other platforms always build with the host's compiler.

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { build, buildDeps, locate, root, pkg } = require('./build');
const { portabilityFaults, newestGlibc, GLIBC_FLOOR } = require('./elf');

const BINARY = 'quorin_project_detector.node';
const WORKSPACE_BINARY = 'quorin_workspace.node';

function libc() {
  if (process.platform !== 'linux') return null;
  // Same test as node-gyp-build's: musl when this is Alpine, glibc otherwise.
  return fs.existsSync('/etc/alpine-release') ? 'musl' : 'glibc';
}

function toolchain() {
  const asked = process.env.QPD_PREBUILD_TOOLCHAIN;
  if (asked === 'host' || asked === 'debian11') return asked;
  if (asked) throw new Error(`QPD_PREBUILD_TOOLCHAIN is "debian11" or "host", not "${asked}"`);
  return process.platform === 'linux' && process.arch === 'x64' && libc() === 'glibc' ? 'debian11' : 'host';
}

function debianBuildRoot() {
  if (process.getuid() !== 0) {
    throw new Error('the portable prebuild is compiled in a Debian 11 root, which only root can enter (chroot); '
      + 'QPD_PREBUILD_TOOLCHAIN=host builds one with this machine\'s compiler, for this machine only');
  }
  const r = spawnSync('bash', [path.join(__dirname, 'debian-root.sh'), 'build'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 2] });
  if (r.status !== 0) {
    throw new Error('the portable prebuild is compiled in a Debian 11 root that `scripts/debian-root.sh build` makes, '
      + 'as root; QPD_PREBUILD_TOOLCHAIN=host builds one with this machine\'s compiler, for this machine only');
  }
  return r.stdout.trim();
}

// Makes `to` a copy of the tree `from`, touching only files whose content differs, so that make
// inside the root rebuilds only what changed (file times from the clone are not trusted: a
// checkout may move them backwards).
function mirror(from, to) {
  const stat = fs.statSync(from);
  if (!stat.isDirectory()) {
    if (fs.existsSync(to) && fs.statSync(to).isFile() && fs.readFileSync(to).equals(fs.readFileSync(from))) return;
    fs.rmSync(to, { recursive: true, force: true });
    fs.copyFileSync(from, to);
    return;
  }
  if (fs.existsSync(to) && !fs.statSync(to).isDirectory()) fs.rmSync(to);
  fs.mkdirSync(to, { recursive: true });
  const names = new Set(fs.readdirSync(from));
  for (const name of fs.readdirSync(to)) {
    if (!names.has(name)) fs.rmSync(path.join(to, name), { recursive: true, force: true });
  }
  for (const name of names) mirror(path.join(from, name), path.join(to, name));
}

// Each clone builds in its own folder inside the root, named after the clone's path; folders of
// clones that are gone are removed.
function workFolder(buildRoot) {
  const base = path.join(buildRoot, 'qpd');
  fs.mkdirSync(base, { recursive: true });
  for (const name of fs.readdirSync(base)) {
    let clone = null;
    try {
      clone = fs.readFileSync(path.join(base, name, 'clone'), 'utf8');
    } catch {
      // an unfinished folder: only its own clone can tell, so it stays
    }
    if (clone !== null && !fs.existsSync(path.join(clone, 'package.json'))) {
      fs.rmSync(path.join(base, name), { recursive: true, force: true });
    }
  }
  const work = path.join(base, crypto.createHash('sha256').update(root).digest('hex').slice(0, 16));
  fs.mkdirSync(work, { recursive: true });
  fs.writeFileSync(path.join(work, 'clone'), root);
  return work;
}

function buildInDebianRoot(log) {
  const buildRoot = debianBuildRoot();
  const deps = buildDeps(log);
  const headers = locate('node-api-headers', [root, deps['cmake-js']]);
  if (!headers) throw new Error('node-api-headers not found (npm install first)');
  const work = workFolder(buildRoot);
  // Only what the compiler reads goes in: the CMake project, the sources and the headers.
  const source = path.join(work, 'source');
  fs.mkdirSync(source, { recursive: true });
  const inputs = {
    'CMakeLists.txt': path.join(root, 'CMakeLists.txt'),
    src: path.join(root, 'src'),
    'tree-sitter': path.join(deps['tree-sitter'], 'vendor', 'tree-sitter', 'lib'),
    'tree-sitter-json': path.join(deps['tree-sitter-json'], 'src'),
    'node-api-headers': path.join(headers, 'include'),
  };
  for (const name of fs.readdirSync(source)) {
    if (!(name in inputs)) fs.rmSync(path.join(source, name), { recursive: true, force: true });
  }
  for (const [name, from] of Object.entries(inputs)) mirror(from, path.join(source, name));

  const inside = (p) => `/${path.relative(buildRoot, p)}`;
  const out = path.join(work, 'build');
  // The compiler's output is shown only when it fails (on stderr: `npm pack --json` runs this
  // first and keeps its stdout for the JSON).
  const chroot = (args) => {
    const r = spawnSync('chroot', [buildRoot, ...args], {
      encoding: 'utf8',
      maxBuffer: 256 * 1024 * 1024,
      env: { PATH: '/usr/sbin:/usr/bin:/sbin:/bin', HOME: '/root', LC_ALL: 'C' },
    });
    if (r.error) throw r.error;
    if (r.status !== 0) {
      process.stderr.write(`${r.stdout}${r.stderr}`.split('\n').filter((l) => !/^\[\s*\d+%\]/.test(l)).join('\n'));
      throw new Error(`the build in the Debian 11 root (${buildRoot}) failed: ${args.slice(0, 3).join(' ')} ...`);
    }
  };
  chroot(['cmake', '-S', inside(source), '-B', inside(out), '-G', 'Unix Makefiles', '-Wno-dev',
    '-DCMAKE_BUILD_TYPE=Release', '-DQPD_STATIC_CXX_RUNTIME=ON',
    `-DCMAKE_LIBRARY_OUTPUT_DIRECTORY=${inside(path.join(out, 'Release'))}`,
    `-DCMAKE_JS_INC=${inside(path.join(source, 'node-api-headers'))}`,
    `-DQPD_TS_ROOT=${inside(path.join(source, 'tree-sitter'))}`,
    `-DQPD_TS_JSON_ROOT=${inside(path.join(source, 'tree-sitter-json'))}`]);
  chroot(['cmake', '--build', inside(out), '--parallel', String(Math.max(1, Math.min(os.cpus().length, 8)))]);
  return path.join(out, 'Release', BINARY);
}

function main() {
  const chosen = toolchain();
  // A binary from this machine's compiler would break the users of a published package whose
  // systems are older than this one.
  if (chosen === 'host' && process.env.npm_command === 'publish' && process.platform === 'linux' && process.arch === 'x64') {
    throw new Error('publishing takes the portable prebuild: unset QPD_PREBUILD_TOOLCHAIN');
  }
  const log = (l) => console.error(l);
  const binary = chosen === 'debian11' ? buildInDebianRoot(log) : build({ out: path.join(root, 'build', 'prebuild'), log });
  const dir = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
  const name = [pkg.name.replace(/\//g, '+'), 'napi', libc()].filter(Boolean).join('.') + '.node';
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const dest = path.join(dir, name);
  // The workspace index module goes into a folder of its own: index.js loads any .node directly
  // in `dir`, and must never pick it.
  const workspaceDest = path.join(dir, 'workspace', WORKSPACE_BINARY);
  fs.mkdirSync(path.dirname(workspaceDest), { recursive: true });
  fs.copyFileSync(binary, dest);
  fs.copyFileSync(path.join(path.dirname(binary), WORKSPACE_BINARY), workspaceDest);
  for (const file of [dest, workspaceDest]) {
    if (process.platform !== 'win32') {
      // Best effort: a missing strip leaves a larger but equally working binary.
      spawnSync('strip', [process.platform === 'darwin' ? '-x' : '--strip-unneeded', file], { stdio: 'ignore' });
    }
  }
  let floor = '';
  if (chosen === 'debian11') {
    const faults = [dest, workspaceDest].flatMap((file) => portabilityFaults(file).map((f) => `${path.basename(file)}: ${f}`));
    if (faults.length) {
      fs.rmSync(dir, { recursive: true, force: true });
      throw new Error(`the binary would not load on every glibc ${GLIBC_FLOOR} or newer:\n  ${faults.join('\n  ')}`);
    }
    floor = `, glibc ${newestGlibc(dest)} or newer`;
  } else if (process.platform === 'linux') {
    floor = ', built with this machine\'s compiler: for this machine only';
  }
  console.error(`prebuild: ${path.relative(root, workspaceDest)} (${fs.statSync(workspaceDest).size} bytes)`);
  console.error(`prebuild: ${path.relative(root, dest)} (${fs.statSync(dest).size} bytes${floor})`);
}

try {
  main();
} catch (err) {
  console.error(`prebuild: ${err.message}`);
  process.exitCode = 1;
}
