'use strict';
// The TypeScript declarations: they compile under --strict together with a program that uses the
// whole API, and they name exactly the members that the loaded addon has.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const addon = require('..');
const { CLASSES, ACCESSORS } = require('./helpers');

const root = path.join(__dirname, '..');

// Reads the declared vocabulary back out of index.d.ts, which is written in one regular layout:
// `export declare class Name {` ... `}` with one member per line, and the QualifierType object.
function declared() {
  const text = fs.readFileSync(path.join(root, 'index.d.ts'), 'utf8');
  const classes = {};
  for (const [, name, body] of text.matchAll(/^export declare class (\w+) \{\n([\s\S]*?)^\}/gm)) {
    const members = { statics: [], methods: [], getters: [] };
    for (const line of body.split('\n')) {
      let m;
      if ((m = /^ {2}static (\w+)\(/.exec(line))) members.statics.push(m[1]);
      else if ((m = /^ {2}get (\w+)\(\)/.exec(line))) members.getters.push(m[1]);
      else if ((m = /^ {2}(\w+)\(/.exec(line))) members.methods.push(m[1]);
    }
    classes[name] = members;
  }
  const consts = {};
  for (const [, name, body] of text.matchAll(/^export declare const (\w+): \{\n([\s\S]*?)^\};/gm)) {
    consts[name] = [...body.matchAll(/^ {2}readonly (\w+): '([^']*)';/gm)].map(([, k, v]) => [k, v]);
  }
  return { classes, consts };
}

test('the declarations compile with tsc --strict against a program using the whole API', () => {
  const tsc = path.join(root, 'node_modules', '.bin', 'tsc');
  assert.ok(fs.existsSync(tsc), 'typescript (a devDependency) is installed');
  const result = spawnSync(tsc, ['--noEmit', '--strict', '-p', path.join(__dirname, 'types', 'tsconfig.json')],
    { cwd: root, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stdout + result.stderr);
});

test('the declarations name exactly the classes, members and constants the addon has', () => {
  // The addon itself is checked against the same class table in binding.test.js.
  const { classes, consts } = declared();
  assert.deepEqual(Object.keys(classes).sort(), Object.keys(CLASSES).sort());
  for (const [name, [statics, members]] of Object.entries(CLASSES)) {
    const { statics: declaredStatics, methods, getters } = classes[name];
    assert.deepEqual([...declaredStatics].sort(), [...statics].sort(), `${name} statics`);
    assert.deepEqual([...methods].sort(), members.filter((m) => !ACCESSORS.has(m)).sort(), `${name} methods`);
    assert.deepEqual([...getters].sort(), members.filter((m) => ACCESSORS.has(m)).sort(), `${name} accessors`);
  }
  assert.deepEqual(Object.keys(consts), ['QualifierType']);
  for (const [name, entries] of Object.entries(consts)) {
    assert.deepEqual(Object.entries(addon[name]), entries, name);
  }
});

test('the package points at its declarations and its command', () => {
  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  assert.equal(pkg.types, 'index.d.ts');
  assert.ok(pkg.files.includes('index.d.ts'));
  assert.equal(pkg.bin['quorin-detect'], 'bin/quorin-detect.js');
  assert.deepEqual(pkg.exports['./workspace'], { types: './workspace.d.ts', default: './workspace.js' });
  for (const file of ['workspace.js', 'workspace.d.ts', 'lib/']) assert.ok(pkg.files.includes(file), file);
  assert.equal(typeof require('quorin-project-detector/workspace').openWorkspace, 'function');
});
