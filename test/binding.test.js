'use strict';
// The exported vocabulary: classes, static and prototype members, attributes, construction.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('..');
const { CLASSES, ACCESSORS: accessors } = require('./helpers');

const classes = CLASSES;

test('exports hold exactly the eleven classes and QualifierType', () => {
  assert.deepEqual(Object.keys(addon).sort(), [...Object.keys(classes), 'QualifierType'].sort());
  for (const name of Object.keys(classes)) {
    assert.equal(typeof addon[name], 'function');
    assert.equal(addon[name].name, name);
  }
});

test('QualifierType maps each of its eight keys, in order, to itself', () => {
  const keys = ['MCC', 'MNC', 'RegionCode', 'Orientation', 'ScreenDensity', 'ColorMode', 'LanguageCode', 'DeviceType'];
  assert.deepEqual(Object.keys(addon.QualifierType), keys);
  for (const key of keys) assert.equal(addon.QualifierType[key], key);
  assert.equal(Object.getPrototypeOf(addon.QualifierType), Object.prototype);
});

test('every class refuses construction from JavaScript', () => {
  for (const name of Object.keys(classes)) {
    assert.throws(() => new addon[name](), (e) => {
      assert.equal(e.message, 'Class contains no `constructor`, can not new it!');
      assert.equal(e.code, undefined);
      return true;
    }, name);
    assert.throws(() => Reflect.construct(addon[name], [1, 2]), /can not new it/);
  }
});

test('static members sit on the class, not enumerable, writable or configurable, in byte order', () => {
  for (const [name, [statics]] of Object.entries(classes)) {
    const own = Object.getOwnPropertyNames(addon[name]).filter((k) => !['length', 'name', 'prototype', 'arguments', 'caller'].includes(k));
    assert.deepEqual(own, statics, name);
    assert.deepEqual(Object.keys(addon[name]), [], `${name} has no enumerable statics`);
    for (const key of statics) {
      const d = Object.getOwnPropertyDescriptor(addon[name], key);
      assert.equal(typeof d.value, 'function');
      assert.deepEqual([d.writable, d.enumerable, d.configurable], [false, false, false], `${name}.${key}`);
    }
  }
});

test('instance members sit on the prototype, enumerable and configurable, in byte order', () => {
  for (const [name, [, members]] of Object.entries(classes)) {
    const proto = addon[name].prototype;
    assert.deepEqual(Object.keys(proto), members, name);
    for (const key of members) {
      const d = Object.getOwnPropertyDescriptor(proto, key);
      assert.equal(d.enumerable, true);
      assert.equal(d.configurable, true);
      if (accessors.has(key)) {
        assert.equal(typeof d.get, 'function', `${name}.${key} is an accessor`);
        assert.equal(d.set, undefined);
      } else {
        assert.equal(typeof d.value, 'function', `${name}.${key} is a method`);
        assert.equal(d.writable, true);
      }
    }
  }
});

test('a wrong receiver is refused with the class name, never read', () => {
  const { ProjectDetector, Project } = addon;
  const detector = ProjectDetector.create('file:///nowhere');
  const getUri = Project.prototype.getUri;
  for (const receiver of [detector, {}, undefined, 1, Symbol('s'), Object.create(detector)]) {
    assert.throws(() => getUri.call(receiver), {
      message: 'Failed to unwrap exclusive reference of `Project` type from napi value',
    });
  }
  assert.throws(() => ProjectDetector.prototype.getWorkspaceFolder.call({}), (e) => e.code === 'InvalidArg');
});

test('text arguments: wrong kinds give StringExpected with a readable message', () => {
  const { ProjectDetector } = addon;
  for (const value of [42, undefined, null, {}, [1], true, Symbol('x'), () => 1, 10n]) {
    assert.throws(() => ProjectDetector.create(value), (e) => {
      assert.ok(e instanceof Error);
      assert.equal(e.code, 'StringExpected');
      assert.match(e.message, /text/);
      return true;
    });
  }
  assert.throws(() => ProjectDetector.create(), { code: 'StringExpected' });
  // The message names the received value.
  const trap = function trap() {};
  Object.defineProperty(trap, 'name', { get() { throw new Error('planted'); } });
  for (const [value, named] of [[42, /number 42 /], [1.5, /number 1\.5 /], [1e300, /number 1e\+300 /], [NaN, /number NaN /],
    [-Infinity, /number -Infinity /], [true, /boolean true/], [{}, /object \{\} /],
    [{ a: 1, b: 2, c: 3, d: 4 }, /object \{a, b, c, \.\.\.\} /],
    [new Proxy({}, { ownKeys() { throw new Error('planted'); } }), /object \{\.\.\.\} /], [function loader() {}, /function loader/],
    [() => 1, /anonymous function/], [trap, /anonymous function/]]) {
    assert.throws(() => ProjectDetector.create(value), { code: 'StringExpected', message: named });
  }
  // Extra arguments are ignored.
  assert.equal(ProjectDetector.create('file:///a', 1, 2).getWorkspaceFolder().toString(), 'file:///a');
});

test('parent arguments of another class are refused without reading them', () => {
  const { ProjectDetector, Project, Module } = addon;
  const detector = ProjectDetector.create('file:///nowhere');
  assert.throws(() => Module.findAll(detector), {
    message: 'Unwrap value [quorin_project_detector::project::Project] from class Reference failed',
    code: 'InvalidArg',
  });
  assert.throws(() => Project.create({}, '/x'), {
    message: 'Unwrap value [quorin_project_detector::project_detector::ProjectDetector] from class Reference failed',
  });
  assert.throws(() => Project.reload({}), { message: 'Failed to recover `Project` type from napi value' });
  assert.throws(() => Project.reload(detector), { message: 'Failed to recover `Project` type from napi value' });
  // A bad detector is reported before a bad location.
  assert.throws(() => Project.create(1, 2), /Unwrap value/);
  assert.throws(() => Project.create(detector, 2), { code: 'StringExpected' });
});
