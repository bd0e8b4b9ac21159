'use strict';
// Element directories, element JSON files and the references found in them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const {
  ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory, ElementJsonFile,
  ElementJsonFileReference, Uri,
} = require('..');
const helpers = require('./helpers');

const { osOrder, linkFailure, assertThrowsTable, projectLayout, RESOURCES, chainOf, tempDir } = helpers;

// A project with one module whose default resource root holds `resources`.
function workspace(resources = {}) {
  const root = helpers.workspace(projectLayout({ resources }), 'elements');
  return { root, resources: path.join(root, RESOURCES) };
}

// The chain of parents down to the resource root of a fresh workspace.
function resourceOf(resources) {
  const ws = workspace(resources);
  return { ...ws, ...chainOf(ws.root) };
}

// An element directory "base/element" holding `files`.
function elementDirectoryOf(files = {}) {
  const chain = resourceOf({ base: { element: files } });
  const resourceDirectory = ResourceDirectory.create(chain.resource, path.join(chain.resources, 'base'));
  const elementDirectory = ElementDirectory.from(resourceDirectory);
  return { ...chain, resourceDirectory, elementDirectory, dir: path.join(chain.resources, 'base/element') };
}

// The references of one element file holding `text`.
function referencesOf(text) {
  const { elementDirectory, dir } = elementDirectoryOf({ 'string.json': text });
  const file = ElementJsonFile.create(elementDirectory, path.join(dir, 'string.json'));
  return { file, refs: ElementJsonFileReference.findAll(file) };
}

const summary = (r) => [r.getElementType(), r.getNameText(), r.getValueText()];
const codePoints = (text, start, end) => [...text].slice(start, end).join('');

test('ElementDirectory.from: the "element" folder, links followed, files and missing folders refused', () => {
  const chain = resourceOf({
    base: { element: { 'string.json': '{}' } },
    dark: {},
    en: { element: 'not a folder' },
    zh_CN: { element: { symlink: '../base/element' } },
    rawfile: { element: {} },
    resfile: { element: { symlink: '../base/element/string.json' } },
  });
  const cases = [
    ['base', true],
    ['dark', false],
    ['en', false],
    ['zh_CN', true],
    ['rawfile', true],
    ['resfile', false],
  ];
  for (const [name, found] of cases) {
    const resourceDirectory = ResourceDirectory.create(chain.resource, path.join(chain.resources, name));
    const elementDirectory = ElementDirectory.from(resourceDirectory);
    assert.equal(elementDirectory !== null, found, name);
    if (!found) continue;
    // A linked "element" keeps the link's own path.
    assert.equal(elementDirectory.getUri().fsPath, path.join(chain.resources, name, 'element'));
    assert.equal(elementDirectory.getResourceDirectory(), resourceDirectory);
    assert.equal(elementDirectory.getResourceDirectory(), resourceDirectory);
    assert.notEqual(elementDirectory.getUri(), elementDirectory.getUri());
    assert.ok(elementDirectory.getUri().isEqual(elementDirectory.getUri()));
    assert.notEqual(ElementDirectory.from(resourceDirectory), elementDirectory);
  }
});

test('ElementJsonFile.findAll: regular files named *.json, in listing order', () => {
  const { elementDirectory, dir } = elementDirectoryOf({
    'string.json': '{"string":[]}',
    'color.json': '{"color":[]}',
    'a.b.json': '{}',
    'notes.txt': '',
    'sub.json': {},
    'link.json': { symlink: 'string.json' },
    '.json': '{}',
    'a.JSON': '{}',
    'a.json5': '{}',
    json: '{}',
    'dangling.json': { symlink: 'missing.json' },
  });
  const files = ElementJsonFile.findAll(elementDirectory);
  const expected = osOrder(dir).filter((n) => ['string.json', 'color.json', 'a.b.json'].includes(n));
  assert.deepEqual(files.map((f) => path.basename(f.getUri().fsPath)), expected);
  for (const file of files) {
    assert.equal(file.getElementDirectory(), elementDirectory);
    assert.equal(file.getContent(), fs.readFileSync(file.getUri().fsPath, 'utf8'));
  }
  assert.notEqual(ElementJsonFile.findAll(elementDirectory)[0], files[0]);
  assert.notEqual(files[0].getUri(), files[0].getUri());
});

test('ElementJsonFile.create: the ".json" ending, regular files only, links followed', () => {
  const { elementDirectory, dir } = elementDirectoryOf({
    'string.json': '{"string":[]}',
    '.json': '{"whole":"name"}',
    'a.JSON': '{}',
    'link.json': { symlink: 'string.json' },
    'sub.json': {},
    'bad.json': Buffer.from([0x7b, 0x22, 0xff, 0x22, 0x7d]),
  });
  const elsewhere = tempDir('elsewhere');
  fs.writeFileSync(path.join(elsewhere, 'other.json'), '[1]');
  const cases = [
    [path.join(dir, 'string.json'), '{"string":[]}'],
    [pathToFileURL(path.join(dir, 'string.json')).href, '{"string":[]}'],
    [path.join(dir, '.json'), '{"whole":"name"}'],
    [path.join(dir, 'a.JSON'), null],
    [path.join(dir, 'link.json'), '{"string":[]}'],
    [path.join(dir, 'missing.json'), null],
    [path.join(dir, 'sub.json'), null],
    [path.join(dir, 'bad.json'), ''],
    [`${pathToFileURL(dir).href}/a%00.json`, null],
    [`${path.join(dir, 'string.json')}/`, '{"string":[]}'],
    // The file need not lie in the directory it is created for.
    [path.join(elsewhere, 'other.json'), '[1]'],
  ];
  for (const [location, content] of cases) {
    const file = ElementJsonFile.create(elementDirectory, location);
    assert.equal(file === null ? null : file.getContent(), content, location);
    if (file) assert.equal(file.getElementDirectory(), elementDirectory);
  }
  assert.equal(ElementJsonFile.create(elementDirectory, path.join(dir, 'link.json')).getUri().fsPath,
    path.join(dir, 'link.json'));
});

test('ElementJsonFile: content is stored until reload; records are independent', () => {
  const { elementDirectory, dir } = elementDirectoryOf({ 'string.json': 'old' });
  const file = path.join(dir, 'string.json');
  const a = ElementJsonFile.create(elementDirectory, file);
  const b = ElementJsonFile.create(elementDirectory, file);
  fs.writeFileSync(file, 'new');
  assert.equal(a.getContent(), 'old');
  assert.equal(ElementJsonFile.reload(a), undefined);
  assert.equal(a.getContent(), 'new');
  assert.equal(b.getContent(), 'old');
  fs.writeFileSync(file, Buffer.from([0xc3]));
  ElementJsonFile.reload(b);
  assert.equal(b.getContent(), '');
  fs.rmSync(file);
  ElementJsonFile.reload(a);
  assert.equal(a.getContent(), '');
  assert.equal(a.getUri().fsPath, file);
});

test('ElementJsonFile.parse: JSON5 to a plain value; malformed text throws with the position', () => {
  const { elementDirectory, dir } = elementDirectoryOf({
    'a.json': '{ a: 1, }',
    'b.json': '{"string":[{"name":"x","value":"y"}]}',
    'bad.json': '{\n  "a": 1,\n  "b": ]\n}',
    'empty.json': '',
    'broken.json': Buffer.from([0xff]),
  });
  const open = (name) => ElementJsonFile.create(elementDirectory, path.join(dir, name));
  assert.deepEqual(open('a.json').parse(), { a: 1 });
  const b = open('b.json');
  assert.deepEqual(b.parse(), { string: [{ name: 'x', value: 'y' }] });
  assert.notEqual(b.parse(), b.parse());
  for (const name of ['bad.json', 'empty.json', 'broken.json']) {
    assert.throws(() => open(name).parse(), (e) => {
      assert.ok(e instanceof Error);
      assert.equal(e.code, 'GenericFailure');
      assert.match(e.message, /at line \d+, column \d+: \S/);
      assert.ok(e.message.includes(path.join(dir, name)), e.message);
      return true;
    }, name);
  }
  assert.throws(() => open('bad.json').parse(), /line 3, column 8/);
});

test('references: the one-line examples, with code-point positions', () => {
  const cases = [
    ['{"string":[{"name":"app_name","value":"Demo"}]}',
      ['"string"', 'string', '"app_name"', 'app_name', '"Demo"', 'Demo', 19, 29, 38, 44,
        'app.string.app_name', '$string:app_name']],
    ['{"color":[{"name":"é","value":"😀x"}]}',
      ['"color"', 'color', '"é"', 'é', '"😀x"', '😀x', 18, 21, 30, 34, 'app.color.é', '$color:é']],
  ];
  for (const [text, expected] of cases) {
    const { file, refs } = referencesOf(text);
    assert.equal(refs.length, 1);
    const [r] = refs;
    assert.deepEqual([r.getFullElementType(), r.getElementType(), r.getNameFullText(), r.getNameText(),
      r.getValueFullText(), r.getValueText(), r.getNameStart(), r.getNameEnd(), r.getValueStart(), r.getValueEnd(),
      r.toVexFormat(), r.toJsonFormat()], expected);
    assert.equal(r.getElementJsonFile(), file);
    assert.equal(codePoints(text, r.getNameStart(), r.getNameEnd()), r.getNameFullText());
    assert.equal(codePoints(text, r.getValueStart(), r.getValueEnd()), r.getValueFullText());
  }
  // The emoji is one code point but two UTF-16 units: its value ends one before where a
  // JavaScript string index would put it.
  const text = '{"color":[{"name":"é","value":"😀x"}]}';
  const [emoji] = referencesOf(text).refs;
  assert.equal(emoji.getValueEnd(), [...text].length - '}]}'.length);
  assert.equal(emoji.getValueEnd(), text.indexOf('x"') + 2 - 1);
});

test('references: positions slice back to every literal in a larger document', () => {
  const text = [
    '// leading comment',
    '{',
    '  /* block */ "string": [',
    '    { "name": "greeting", "value": "Grüß dich 👋" },',
    '    { "value": "before name", "attr": { "x": 1 }, "name": "ordered" },',
    '    { "name": "esc\\"aped", "value": "tab\\there \\u00e9" },',
    '    { "name": "𝄞music", "value": "" },',
    '  ],',
    '  "color": [ { "name": "red", // trailing',
    '    "value": "#FF0000" } ],',
    '  "plural": [ { "name": "apples", "value": [ { "quantity": "one", "value": "apple" } ] } ],',
    '  "media": { "name": "x", "value": "y" },',
    '  "float": [ { "name": "pi", "value": "3.14" } ]',
    '}',
  ].join('\r\n');
  const { refs } = referencesOf(text);
  assert.deepEqual(refs.map(summary), [
    ['string', 'greeting', 'Grüß dich 👋'],
    ['string', 'ordered', 'before name'],
    ['string', 'esc\\"aped', 'tab\\there \\u00e9'],
    ['string', '𝄞music', ''],
    ['color', 'red', '#FF0000'],
    ['float', 'pi', '3.14'],
  ]);
  let previous = -1;
  for (const r of refs) {
    assert.equal(codePoints(text, r.getNameStart(), r.getNameEnd()), r.getNameFullText());
    assert.equal(codePoints(text, r.getValueStart(), r.getValueEnd()), r.getValueFullText());
    assert.equal(r.getNameEnd() - r.getNameStart(), [...r.getNameFullText()].length);
    assert.ok(Math.min(r.getNameStart(), r.getValueStart()) > previous, 'document order');
    previous = Math.min(r.getNameStart(), r.getValueStart());
  }
  assert.equal(refs[2].getNameFullText(), '"esc\\"aped"');
  assert.equal(refs[2].toVexFormat(), 'app.string.esc\\"aped');
});

test('references: which entries count', () => {
  const wrap = (entries) => `{"string":[${entries}]}`;
  const cases = [
    // [entries, expected [name, value] pairs]
    ['{"name":"a","value":"b"}', [['a', 'b']]],
    ['{"value":"b","name":"a"}', [['a', 'b']]],
    ['{"name":"a","value":"b","attr":{"x":"y"}}', [['a', 'b']]],
    ['{"name":"a","value":1},{"name":"b","value":"ok"}', [['b', 'ok']]],
    ['{"name":"a","value":true}', []],
    ['{"name":"a","value":null}', []],
    ['{"name":"a","value":["one","two"]}', []],
    ['{"name":"a","value":{"v":"x"}}', []],
    ['{"name":1,"value":"b"}', []],
    ['{"name":"a"}', []],
    ['{"value":"b"}', []],
    ['{"name":"first","name":"second","value":"b"}', [['second', 'b']]],
    ['{"name":"a","value":"b","value":"c"}', [['a', 'c']]],
    ['{"\\u006eame":"a","value":"b"}', []],
    ['{"Name":"a","value":"b"}', []],
    ['"loose string",{"name":"a","value":"b"},["x"]', [['a', 'b']]],
    ['{"name":"","value":""}', [['', '']]],
    ['{/* c */"name"/* c */:"a",// c\n"value":"b"}', [['a', 'b']]],
  ];
  for (const [entries, expected] of cases) {
    const { refs } = referencesOf(wrap(entries));
    assert.deepEqual(refs.map((r) => [r.getNameText(), r.getValueText()]), expected, entries);
  }
});

test('references: documents and groups that give nothing, or only part', () => {
  const cases = [
    ['', []],
    ['   ', []],
    ['[{"name":"a","value":"b"}]', []],
    ['"string"', []],
    ['42', []],
    ['{}', []],
    ['{"string":{"name":"a","value":"b"}}', []],
    ['{"string":"a"}', []],
    ['{"string":[]}', []],
    ['{"string":[{"name":"a","value":"b"}],"color":[{"name":"c","value":"d"}]}', [['string', 'a'], ['color', 'c']]],
    ['{"string":[{"name":"a","value":"b"}]}{"color":[{"name":"c","value":"d"}]}', [['string', 'a'], ['color', 'c']]],
    ['{"string":[{"name":"a","value":"b"}],"broken":[{"name":}]}', [['string', 'a']]],
    ['{"string":[{"name":"a","value":"b"}]', [['string', 'a']]],
    ['{"":[{"name":"a","value":"b"}]}', [['', 'a']]],
    ['{"a\\"b":[{"name":"n","value":"v"}]}', [['a\\"b', 'n']]],
  ];
  for (const [text, expected] of cases) {
    const { refs } = referencesOf(text);
    assert.deepEqual(refs.map((r) => [r.getElementType(), r.getNameText()]), expected, text);
  }
});

test('references: quote removal and the two reference forms', () => {
  const { refs } = referencesOf('{"string":[{"name":"a\\"b","value":"x"},{"name":"","value":"y"}],"":[{"name":"n","value":"v"}]}');
  const forms = refs.map((r) => [r.getNameFullText(), r.getNameText(), r.toVexFormat(), r.toJsonFormat()]);
  assert.deepEqual(forms, [
    ['"a\\"b"', 'a\\"b', 'app.string.a\\"b', '$string:a\\"b'],
    ['""', '', 'app.string.', '$string:'],
    ['"n"', 'n', 'app..n', '$:n'],
  ]);
  assert.equal(refs[0].getNameEnd() - refs[0].getNameStart(), 6);
});

test('references: positions refer to the stored content until reload', () => {
  const { file } = referencesOf('{"string":[{"name":"a","value":"b"}]}');
  const before = ElementJsonFileReference.findAll(file);
  const edited = '{\n  "string": [ { "name": "renamed", "value": "b" } ]\n}';
  fs.writeFileSync(file.getUri().fsPath, edited);
  const stale = ElementJsonFileReference.findAll(file);
  assert.deepEqual(stale.map((r) => [r.getNameText(), r.getNameStart()]), [['a', 19]]);
  ElementJsonFile.reload(file);
  const fresh = ElementJsonFileReference.findAll(file);
  assert.deepEqual(fresh.map((r) => [r.getNameText(), r.getNameStart(), r.getNameEnd()]), [['renamed', edited.indexOf('"renamed"'), edited.indexOf('"renamed"') + 9]]);
  assert.deepEqual([before[0].getNameText(), before[0].getNameStart()], ['a', 19]);
  assert.notEqual(fresh[0], stale[0]);
  fs.rmSync(file.getUri().fsPath);
  ElementJsonFile.reload(file);
  assert.deepEqual(ElementJsonFileReference.findAll(file), []);
});

test('wrong receivers and arguments', () => {
  const { elementDirectory, resourceDirectory, resource, dir } = elementDirectoryOf({ 'string.json': '{}' });
  const file = ElementJsonFile.create(elementDirectory, path.join(dir, 'string.json'));
  const uri = Uri.file(dir);
  const cases = [
    [() => ElementDirectory.from(resource), linkFailure('resource_directory::ResourceDirectory'), 'InvalidArg'],
    [() => ElementDirectory.from({}), linkFailure('resource_directory::ResourceDirectory')],
    [() => ElementDirectory.from(), linkFailure('resource_directory::ResourceDirectory')],
    [() => ElementDirectory.prototype.getUri.call(resourceDirectory),
      'Failed to unwrap exclusive reference of `ElementDirectory` type from napi value', 'InvalidArg'],
    [() => ElementDirectory.prototype.getResourceDirectory.call(undefined),
      'Failed to unwrap exclusive reference of `ElementDirectory` type from napi value'],
    [() => ElementJsonFile.findAll(resourceDirectory), linkFailure('element_directory::ElementDirectory'), 'InvalidArg'],
    [() => ElementJsonFile.create(uri, dir), linkFailure('element_directory::ElementDirectory'), 'InvalidArg'],
    [() => ElementJsonFile.create(elementDirectory, 42), undefined, 'StringExpected'],
    [() => ElementJsonFile.create(elementDirectory), undefined, 'StringExpected'],
    [() => ElementJsonFile.reload(elementDirectory), 'Failed to recover `ElementJsonFile` type from napi value', 'InvalidArg'],
    [() => ElementJsonFile.reload({}), 'Failed to recover `ElementJsonFile` type from napi value'],
    [() => ElementJsonFile.prototype.getContent.call(elementDirectory),
      'Failed to unwrap exclusive reference of `ElementJsonFile` type from napi value', 'InvalidArg'],
    [() => ElementJsonFile.prototype.parse.call({}),
      'Failed to unwrap exclusive reference of `ElementJsonFile` type from napi value'],
    [() => ElementJsonFileReference.findAll(elementDirectory), linkFailure('files::element_json_file::ElementJsonFile'), 'InvalidArg'],
    [() => ElementJsonFileReference.findAll('x'), linkFailure('files::element_json_file::ElementJsonFile')],
    [() => ElementJsonFileReference.prototype.getNameStart.call(file),
      'Failed to unwrap exclusive reference of `ElementJsonFileReference` type from napi value', 'InvalidArg'],
    [() => ElementJsonFileReference.prototype.toVexFormat.call(null),
      'Failed to unwrap exclusive reference of `ElementJsonFileReference` type from napi value'],
  ];
  assertThrowsTable(cases);
  // Extra arguments are ignored.
  assert.equal(ElementJsonFileReference.findAll(file, 'extra').length, 0);
});

test('what create and from make returns the very parent instance it was made from', () => {
  const { root, resources, detector, project, module, product, resource } =
    resourceOf({ base: { element: { 'string.json': '{"string":[{"name":"a","value":"b"}]}' } } });
  const resourceDirectory = ResourceDirectory.create(resource, path.join(resources, 'base'));
  const elementDirectory = ElementDirectory.from(resourceDirectory);
  const file = ElementJsonFile.create(elementDirectory, path.join(resources, 'base/element/string.json'));
  const cases = [
    [project, 'getProjectDetector', detector],
    [Project.create(detector, root), 'getProjectDetector', detector],
    [Module.create(project, module.getUri().fsPath), 'getProject', project],
    [Resource.create(product, resources), 'getProduct', product],
    [resourceDirectory, 'getResource', resource],
    [elementDirectory, 'getResourceDirectory', resourceDirectory],
    [file, 'getElementDirectory', elementDirectory],
  ];
  for (const [child, getter, parent] of cases) {
    assert.notEqual(child, null, getter);
    assert.equal(child[getter](), parent, getter);
  }
});

test('the whole road: from a workspace folder to every reference and back up to the detector', () => {
  const ws = workspace({
    base: { element: { 'string.json': '{"string":[{"name":"app_name","value":"Demo"}]}',
      'color.json': '{"color":[{"name":"red","value":"#F00"},{"name":"blue","value":"#00F"}]}' } },
    dark: { element: { 'color.json': '{"color":[{"name":"red","value":"#800"}]}' } },
    rawfile: { 'data.bin': 'x' },
  });
  const detector = ProjectDetector.create(pathToFileURL(ws.root).href);
  const found = [];
  for (const project of Project.findAll(detector)) {
    assert.equal(project.getProjectDetector(), detector);
    for (const module of Module.findAll(project)) {
      assert.equal(module.getProject(), project);
      for (const product of Product.findAll(module)) {
        assert.equal(product.getModule(), module);
        for (const resource of Resource.findAll(product)) {
          assert.equal(resource.getProduct(), product);
          for (const resourceDirectory of ResourceDirectory.findAll(resource)) {
            assert.equal(resourceDirectory.getResource(), resource);
            const elementDirectory = ElementDirectory.from(resourceDirectory);
            if (elementDirectory === null) continue;
            assert.equal(elementDirectory.getResourceDirectory(), resourceDirectory);
            for (const file of ElementJsonFile.findAll(elementDirectory)) {
              assert.equal(file.getElementDirectory(), elementDirectory);
              for (const reference of ElementJsonFileReference.findAll(file)) {
                assert.equal(reference.getElementJsonFile(), file);
                // Every parent getter, climbing from the reference to the detector.
                const up = reference.getElementJsonFile().getElementDirectory().getResourceDirectory().getResource()
                  .getProduct().getModule().getProject().getProjectDetector();
                assert.equal(up, detector);
                found.push([path.relative(ws.resources, file.getUri().fsPath), reference.toVexFormat(), reference.getValueText()]);
              }
            }
          }
        }
      }
    }
  }
  const expected = [];
  for (const directory of osOrder(ws.resources).filter((n) => ['base', 'dark'].includes(n))) {
    for (const name of osOrder(path.join(ws.resources, directory, 'element'))) {
      const entries = {
        'base/element/string.json': [['app.string.app_name', 'Demo']],
        'base/element/color.json': [['app.color.red', '#F00'], ['app.color.blue', '#00F']],
        'dark/element/color.json': [['app.color.red', '#800']],
      }[`${directory}/element/${name}`];
      for (const [vex, value] of entries) expected.push([`${directory}/element/${name}`, vex, value]);
    }
  }
  assert.deepEqual(found, expected);
});
