'use strict';
// Resource roots of a product and the qualifier directories inside them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { Module, Product, Resource, ResourceDirectory, Uri } = require('..');
const { osOrder, linkFailure, assertThrowsTable, workspace, projectLayout, chainOf, tempDir } = require('./helpers');

// A project whose module "entry" has the given targets and holds `tree`; its products by name.
function moduleWith(targets, tree = {}) {
  const root = workspace(projectLayout({ moduleProfile: JSON.stringify({ targets }), module: tree }), 'resources');
  const { module } = chainOf(root);
  const products = Object.fromEntries(Product.findAll(module).map((p) => [p.getName(), p]));
  return { root, entry: path.join(root, 'entry'), module, products };
}

// A resource root holding `tree`.
function resourceWith(tree) {
  const ws = moduleWith([{ name: 'default' }], { src: { main: { resources: tree } } });
  const [resource] = Resource.findAll(ws.products.default);
  return { ...ws, resource, dir: path.join(ws.entry, 'src/main/resources') };
}

const folders = (objects) => objects.map((o) => o.getUri().fsPath);

test('Resource.findAll: the default root, whether or not it exists', () => {
  const { entry, products } = moduleWith([{ name: 'default' }, { name: 'free', source: { sourceRoots: ['x'] } }]);
  const defaults = Resource.findAll(products.default);
  assert.deepEqual(folders(defaults), [path.join(entry, 'src/main/resources')]);
  assert.deepEqual(folders(Resource.findAll(products.free)), [path.join(entry, 'src/free/resources')]);
  assert.equal(defaults[0].getProduct(), products.default);
  assert.notEqual(Resource.findAll(products.default)[0], defaults[0]);
});

test('Resource.findAll: listed roots replace the default; only existing directories count', () => {
  const tree = { res: { a: {}, b: {}, file: 'x' }, src: { main: { resources: {} } } };
  const cases = [
    // [resource member, expected folders relative to the module folder]
    [{ directories: ['res/a', 'res/missing'] }, ['res/a']],
    [{ directories: ['res/missing', 'res/file'] }, []],
    [{ directories: ['res/b', './res/../res/a/', '../entry/res/b'] }, ['res/b', 'res/a', 'res/b']],
    [{ directories: [1] }, ['']],
    [{ directories: [] }, ['src/main/resources']],
    [{}, ['src/main/resources']],
    [{ directories: 'res/a' }, ['src/main/resources']],
    ['res/a', ['src/main/resources']],
    [['res/a'], ['src/main/resources']],
  ];
  for (const [resource, expected] of cases) {
    const { entry, products } = moduleWith([{ name: 'default', resource }], tree);
    assert.deepEqual(folders(Resource.findAll(products.default)), expected.map((f) => path.join(entry, f)),
      JSON.stringify(resource));
  }
  // An absolute entry is taken as it is.
  const outside = tempDir('outside');
  const { products } = moduleWith([{ name: 'default', resource: { directories: [outside] } }]);
  assert.deepEqual(folders(Resource.findAll(products.default)), [outside]);
});

test('Resource.findAll: a product whose target is gone gives nothing', () => {
  const { entry, module, products } = moduleWith([{ name: 'default' }, { name: 'free' }]);
  fs.writeFileSync(path.join(entry, 'build-profile.json5'), JSON.stringify({ targets: [{ name: 'free' }] }));
  Module.reload(module);
  assert.deepEqual(Resource.findAll(products.default), []);
  assert.equal(Resource.findAll(products.free).length, 1);
});

test('Resource.create: existing directories only, links followed', () => {
  const { entry, products } = moduleWith([{ name: 'default' }], {
    res: { a: {} },
    file: 'x',
    link: { symlink: 'res/a' },
    dangling: { symlink: 'missing' },
  });
  const product = products.default;
  const cases = [
    [path.join(entry, 'res/a'), path.join(entry, 'res/a')],
    [`${path.join(entry, 'res/a')}/`, path.join(entry, 'res/a')],
    [pathToFileURL(path.join(entry, 'res/a')).href, path.join(entry, 'res/a')],
    [path.join(entry, 'link'), path.join(entry, 'link')],
    [path.join(entry, 'file'), null],
    [path.join(entry, 'missing'), null],
    [path.join(entry, 'dangling'), null],
    [`${pathToFileURL(entry).href}/res%00a`, null],
    [pathToFileURL(path.join(entry, 'res/a')).href.replace('file:///', 'file://server/'), null],
  ];
  for (const [location, expected] of cases) {
    const resource = Resource.create(product, location);
    assert.equal(resource === null ? null : resource.getUri().fsPath, expected, location);
    if (resource) assert.equal(resource.getProduct(), product);
  }
  const plain = Resource.create(product, path.join(entry, 'res/a'));
  const fromUrl = Resource.create(product, pathToFileURL(path.join(entry, 'res/a')).href);
  assert.ok(plain.getUri().isEqual(fromUrl.getUri()));
  assert.equal(plain.getUri().toString(), fromUrl.getUri().toString());
  assert.notEqual(plain.getUri(), plain.getUri());
});

test('ResourceDirectory.findAll: accepted directories in listing order; files and links left out', () => {
  const { resource, dir } = resourceWith({
    base: {}, rawfile: {}, resfile: {}, zh_CN: {}, 'vertical-phone': {},
    foo: {}, Base: {},
    dark: 'a plain file named like a qualifier',
    en: { symlink: '../elsewhere/base' },
  });
  fs.mkdirSync(path.join(dir, '../elsewhere/base'), { recursive: true });
  const accepted = ['base', 'rawfile', 'resfile', 'zh_CN', 'vertical-phone'];
  const expected = osOrder(dir).filter((n) => accepted.includes(n)).map((n) => path.join(dir, n));
  const directories = ResourceDirectory.findAll(resource);
  assert.deepEqual(folders(directories), expected);
  for (const d of directories) assert.equal(d.getResource(), resource);
  // The link is accepted when named directly: create follows it.
  const linked = ResourceDirectory.create(resource, path.join(dir, 'en'));
  assert.equal(linked.getUri().fsPath, path.join(dir, 'en'));
  assert.deepEqual(linked.getQualifiers(), [{ qualifier_type: 'LanguageCode', qualifier_value: 'en' }]);
});

test('ResourceDirectory.findAll: a missing root or a file gives an empty array', () => {
  const { products } = moduleWith([{ name: 'default' }]);
  const [missing] = Resource.findAll(products.default);
  assert.equal(fs.existsSync(missing.getUri().fsPath), false);
  assert.deepEqual(ResourceDirectory.findAll(missing), []);
  // The default root is not tested, so it may even be a file.
  const { products: filed, entry } = moduleWith([{ name: 'default' }], { src: { main: { resources: 'a file' } } });
  const [file] = Resource.findAll(filed.default);
  assert.equal(file.getUri().fsPath, path.join(entry, 'src/main/resources'));
  assert.deepEqual(ResourceDirectory.findAll(file), []);
});

test('ResourceDirectory.create: the name test on the last URL segment; links followed', () => {
  const { resource, dir } = resourceWith({
    base: {}, zh_CN: {}, foo: {}, Base: {},
    other: { base: 'a regular file named base' },
    link: { symlink: 'base' },
    dark: { symlink: 'zh_CN' },
  });
  const cases = [
    [path.join(dir, 'base'), path.join(dir, 'base')],
    [`${path.join(dir, 'base')}/`, path.join(dir, 'base')],
    [`${path.join(dir, 'base')}//./`, path.join(dir, 'base')],
    [pathToFileURL(path.join(dir, 'base')).href, path.join(dir, 'base')],
    // A URL ending in "/" has an empty last segment, which no test accepts.
    [`${pathToFileURL(path.join(dir, 'base')).href}/`, null],
    // The segment is tested as written, still percent-encoded: "zh%5FCN" is not "zh_CN".
    [`${pathToFileURL(dir).href}/zh%5FCN`, null],
    [path.join(dir, 'zh_CN'), path.join(dir, 'zh_CN')],
    [path.join(dir, 'foo'), null],
    [path.join(dir, 'Base'), null],
    [path.join(dir, 'missing'), null],
    [path.join(dir, 'other/base'), null],
    // The name tested is the link's own.
    [path.join(dir, 'link'), null],
    [path.join(dir, 'dark'), path.join(dir, 'dark')],
    [`${pathToFileURL(dir).href}/ba%00se`, null],
  ];
  for (const [location, expected] of cases) {
    const directory = ResourceDirectory.create(resource, location);
    assert.equal(directory === null ? null : directory.getUri().fsPath, expected, location);
    if (directory) assert.equal(directory.getResource(), resource);
  }
});

test('ResourceDirectory.getQualifiers: the fixed names as text, otherwise the analysis', () => {
  const { resource, dir } = resourceWith({ base: {}, rawfile: {}, resfile: {}, zh_CN: {}, 'vertical-phone': {} });
  const qualifiers = (name) => ResourceDirectory.create(resource, path.join(dir, name)).getQualifiers();
  assert.equal(qualifiers('base'), 'base');
  assert.equal(qualifiers('rawfile'), 'rawfile');
  assert.equal(qualifiers('resfile'), 'resfile');
  const zh = qualifiers('zh_CN');
  assert.deepEqual(zh, [
    { qualifier_type: 'LanguageCode', qualifier_value: 'zh' },
    { qualifier_type: 'RegionCode', qualifier_value: 'CN' },
  ]);
  assert.deepEqual(Object.keys(zh[0]), ['qualifier_type', 'qualifier_value']);
  assert.deepEqual(qualifiers('vertical-phone'), [
    { qualifier_type: 'Orientation', qualifier_value: 'vertical' },
    { qualifier_type: 'DeviceType', qualifier_value: 'phone' },
  ]);
  const directory = ResourceDirectory.create(resource, path.join(dir, 'zh_CN'));
  const first = directory.getQualifiers();
  first[0].qualifier_value = 'changed';
  assert.equal(directory.getQualifiers()[0].qualifier_value, 'zh');
  assert.notEqual(directory.getUri(), directory.getUri());
  assert.ok(directory.getUri().isEqual(directory.getUri()));
});

test('wrong receivers and arguments', () => {
  const { resource, module, products, dir } = resourceWith({ base: {} });
  const directory = ResourceDirectory.create(resource, path.join(dir, 'base'));
  const cases = [
    [() => Resource.findAll(module), linkFailure('product::Product'), 'InvalidArg'],
    [() => Resource.findAll({}), linkFailure('product::Product')],
    [() => Resource.create(resource, '/'), linkFailure('product::Product'), 'InvalidArg'],
    [() => Resource.create(products.default, 42), undefined, 'StringExpected'],
    [() => Resource.create(products.default), undefined, 'StringExpected'],
    [() => Resource.prototype.getUri.call(products.default),
      'Failed to unwrap exclusive reference of `Resource` type from napi value', 'InvalidArg'],
    [() => Resource.prototype.getProduct.call({}), 'Failed to unwrap exclusive reference of `Resource` type from napi value'],
    [() => ResourceDirectory.findAll(products.default), linkFailure('resource::Resource'), 'InvalidArg'],
    [() => ResourceDirectory.findAll(Uri.file(dir)), linkFailure('resource::Resource'), 'InvalidArg'],
    [() => ResourceDirectory.create(resource, null), undefined, 'StringExpected'],
    // The resource is converted before the location.
    [() => ResourceDirectory.create(1, 2), linkFailure('resource::Resource')],
    [() => ResourceDirectory.prototype.getQualifiers.call(resource),
      'Failed to unwrap exclusive reference of `ResourceDirectory` type from napi value', 'InvalidArg'],
    [() => ResourceDirectory.prototype.getResource.call(undefined),
      'Failed to unwrap exclusive reference of `ResourceDirectory` type from napi value'],
    [() => ResourceDirectory.prototype.getUri.call(Object.create(directory)),
      'Failed to unwrap exclusive reference of `ResourceDirectory` type from napi value'],
  ];
  assertThrowsTable(cases);
  // Extra arguments are ignored.
  assert.equal(ResourceDirectory.findAll(resource, 1, 2).length, 1);
});
