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

function main() {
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
