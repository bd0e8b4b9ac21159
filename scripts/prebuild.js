'use strict';
// Makes the prebuilt binary for this platform, where node-gyp-build looks for it:
// prebuilds/<platform>-<arch>/<package name>.napi[.musl|.glibc].node. The name carries the tags
// that node-gyp-build matches: "napi" (one binary serves every Node-API 8 runtime, so no ABI
// tag) and, on Linux, the C library it was linked against. It is built in its own folder
// (build/prebuild) so that it never replaces the development build under build/Release while
// tests are loading it, and it is stripped.

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { build, root, pkg } = require('./build');

function libc() {
  if (process.platform !== 'linux') return null;
  // Same test as node-gyp-build's: musl when this is Alpine, glibc otherwise.
  return fs.existsSync('/etc/alpine-release') ? 'musl' : 'glibc';
}

// npm runs a script named "prebuild" before "build" as well, which would compile everything a
// second time on each `npm run build`. That case is recognised from npm's own command line
// (Linux's /proc; elsewhere the prebuild is simply made as well).
function hookOfBuild() {
  if (process.env.npm_lifecycle_event !== 'prebuild') return false;
  try {
    const parentOf = (pid) => Number(fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '').split(' ')[1]);
    for (let pid = process.ppid, depth = 0; pid > 1 && depth < 4; pid = parentOf(pid), depth += 1) {
      // npm sets its process title to its command ("npm run build"), so split at spaces too.
      const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/);
      const run = argv.findIndex((a) => a === 'run' || a === 'run-script' || a === 'rum' || a === 'urn');
      if (run >= 0) return argv.slice(run + 1).find((a) => !a.startsWith('-')) === 'build';
    }
  } catch {
    // not Linux, or the process is gone: make the prebuild
  }
  return false;
}

function main() {
  if (hookOfBuild()) return;
  const binary = build({ out: path.join(root, 'build', 'prebuild'), log: (l) => console.error(l) });
  const dir = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
  const name = [pkg.name.replace(/\//g, '+'), 'napi', libc()].filter(Boolean).join('.') + '.node';
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const dest = path.join(dir, name);
  fs.copyFileSync(binary, dest);
  if (process.platform !== 'win32') {
    // Best effort: a missing strip leaves a larger but equally working binary.
    spawnSync('strip', [process.platform === 'darwin' ? '-x' : '--strip-unneeded', dest], { stdio: 'ignore' });
  }
  console.error(`prebuild: ${path.relative(root, dest)} (${fs.statSync(dest).size} bytes)`);
}

try {
  main();
} catch (err) {
  console.error(`prebuild: ${err.message}`);
  process.exitCode = 1;
}
