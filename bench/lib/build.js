'use strict';
// Builds what the benchmark needs besides the addon, into bench/build/ (git-ignored):
// - the native floor, from bench/native/ and the tree-sitter sources in node_modules, with the
//   flags the addon's Release build uses;
// - the tree-sitter runtime binding for the JavaScript alternative, from its own sources, when
//   the prebuilt binary in the npm package does not load on this machine (it needs a newer
//   libstdc++ than some distributions ship).
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const repo = path.join(__dirname, '..', '..');
const out = path.join(__dirname, '..', 'build');
const nm = path.join(repo, 'node_modules');
const tsRoot = path.join(nm, 'tree-sitter', 'vendor', 'tree-sitter', 'lib');
const tsJson = path.join(nm, 'tree-sitter-json', 'src');

function newer(target, sources) {
  if (!fs.existsSync(target)) return false;
  const t = fs.statSync(target).mtimeMs;
  return sources.every((s) => fs.statSync(s).mtimeMs <= t);
}

function run(cmd, args) {
  execFileSync(cmd, args, { stdio: ['ignore', 'inherit', 'inherit'] });
}

function parallel(jobs) {
  // A handful of compiler runs at once; each job is [cmd, args].
  const { spawn } = require('child_process');
  return Promise.all(jobs.map(([cmd, args]) => new Promise((resolve, reject) => {
    const p = spawn(cmd, args, { stdio: ['ignore', 'inherit', 'inherit'] });
    p.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${cmd} ${args.join(' ')} failed`))));
  })));
}

const TS_C_FLAGS = ['-O3', '-DNDEBUG', '-fPIC', '-std=c11', '-D_POSIX_C_SOURCE=200112L', '-D_DEFAULT_SOURCE'];

async function buildFloor() {
  fs.mkdirSync(out, { recursive: true });
  const bin = path.join(out, 'floor');
  const src = path.join(__dirname, '..', 'native', 'floor.cc');
  const libc = path.join(tsRoot, 'src', 'lib.c');
  const parser = path.join(tsJson, 'parser.c');
  // The addon's own single-pass scan, and the UTF-8 helpers it calls.
  const core = ['references/element_fast_scan.cc', 'utils/unicode.cc'].map((f) => path.join(repo, 'src', f));
  const coreHeaders = ['references/element_scan.h', 'references/code_point_positions.h', 'utils/unicode.h', 'files/json_parser.h']
    .map((f) => path.join(repo, 'src', f));
  if (newer(bin, [src, libc, parser, ...core, ...coreHeaders, __filename])) return bin;
  const objLib = path.join(out, 'ts_lib.o');
  const objJson = path.join(out, 'ts_json.o');
  await parallel([
    ['gcc', [...TS_C_FLAGS, `-I${tsRoot}/src`, `-I${tsRoot}/include`, '-c', libc, '-o', objLib]],
    ['gcc', [...TS_C_FLAGS, `-I${tsJson}`, '-c', parser, '-o', objJson]],
  ]);
  run('g++', ['-O3', '-DNDEBUG', '-std=c++20', '-Wall', `-I${tsRoot}/include`, `-I${path.join(repo, 'src')}`, src, ...core,
    objLib, objJson, '-o', bin]);
  return bin;
}

function prebuiltTreeSitterLoads() {
  try {
    execFileSync(process.execPath, ['-e', "require('tree-sitter')"], { cwd: repo, stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Returns the path of a locally built binding, or null when the package's own binary works.
async function buildTreeSitterBinding() {
  const target = path.join(out, 'tree_sitter_runtime_binding.node');
  const pkg = path.join(nm, 'tree-sitter');
  const sources = fs.readdirSync(path.join(pkg, 'src')).filter((f) => f.endsWith('.cc')).map((f) => path.join(pkg, 'src', f));
  if (prebuiltTreeSitterLoads()) return null;
  if (newer(target, [...sources, __filename])) return target;
  const objDir = path.join(out, 'ts-binding');
  fs.mkdirSync(objDir, { recursive: true });
  // The sources include <node_object_wrap.h> without using it (they use node-addon-api only).
  fs.writeFileSync(path.join(objDir, 'node_object_wrap.h'), '// not used by the sources\n');
  const cxx = ['-O3', '-DNDEBUG', '-fPIC', '-std=c++17', '-include', 'cassert', '-fvisibility=hidden', '-Wno-cast-function-type',
    '-DNAPI_VERSION=8', '-DNAPI_CPP_EXCEPTIONS', '-DBUILDING_NODE_EXTENSION', `-I${objDir}`, `-I${path.join(nm, 'node-addon-api')}`,
    `-I${path.join(nm, 'node-api-headers', 'include')}`, `-I${tsRoot}/include`];
  const objs = [];
  const jobs = sources.map((s) => {
    const o = path.join(objDir, path.basename(s, '.cc') + '.o');
    objs.push(o);
    return ['g++', [...cxx, '-c', s, '-o', o]];
  });
  const libo = path.join(objDir, 'lib.o');
  objs.push(libo);
  jobs.push(['gcc', [...TS_C_FLAGS, `-I${tsRoot}/src`, `-I${tsRoot}/include`, '-c', path.join(tsRoot, 'src', 'lib.c'), '-o', libo]]);
  await parallel(jobs);
  run('g++', ['-shared', '-o', target, ...objs]);
  return target;
}

module.exports = { buildFloor, buildTreeSitterBinding, out };
