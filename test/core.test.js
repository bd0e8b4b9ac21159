'use strict';
// The boundary between the core library and the binding: nothing outside src/binding/ includes
// a Node-API header or a binding header, and the core library built with the addon refers to
// no Node-API symbol.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..');
const src = path.join(root, 'src');

function sourceFiles(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...sourceFiles(full));
    else if (/\.(cc|h)$/.test(entry.name)) found.push(full);
  }
  return found;
}

// The headers that only the binding may include.
const bindingOnly = /^(node_api|node_api_types|js_native_api|js_native_api_types|napi)\.h$|^binding\//;

test('no file outside src/binding/ includes a Node-API header or a binding header', () => {
  const core = sourceFiles(src).filter((file) => !file.startsWith(path.join(src, 'binding') + path.sep));
  assert.ok(core.length > 20, 'the core sources were found');
  const offending = [];
  for (const file of core) {
    const text = fs.readFileSync(file, 'utf8');
    for (const [, header] of text.matchAll(/^\s*#\s*include\s*[<"]([^>"]+)[>"]/gm)) {
      if (bindingOnly.test(header)) offending.push(`${path.relative(root, file)}: ${header}`);
    }
  }
  assert.deepEqual(offending, []);
});

test('the core library refers to no Node-API symbol', () => {
  const build = process.env.QPD_TEST_SANITIZE ? 'build-asan' : 'build';
  const archive = path.join(root, build, 'src', 'libqpd_core.a');
  assert.ok(fs.existsSync(archive), `${archive} exists (the addon is built from source)`);
  const listed = spawnSync('nm', ['--undefined-only', '--format=posix', archive], { encoding: 'utf8', maxBuffer: 64 << 20 });
  assert.equal(listed.status, 0, listed.stderr);
  const undefinedSymbols = listed.stdout.split('\n').map((line) => line.split(' ')[0]).filter(Boolean);
  assert.ok(undefinedSymbols.length > 0, 'nm listed the archive');
  assert.deepEqual(undefinedSymbols.filter((name) => /^(napi|node_api|uv)_/.test(name)), []);
});
