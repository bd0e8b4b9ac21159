'use strict';
// The Uri class: building from paths and URL texts, the local path, parents, base names,
// equality, and the refusals of wrong receivers and arguments.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Uri, ProjectDetector } = require('..');

const fields = ['scheme', 'username', 'password', 'host', 'port', 'path', 'query', 'fragment', 'fsPath'];
function view(uri) {
  const out = { href: uri.toString() };
  for (const key of fields) out[key] = uri[key];
  return out;
}

const ROOT = { href: 'file:///', scheme: 'file', username: '', password: '', host: '', port: 0, path: '/',
  query: '', fragment: '', fsPath: '/' };
const fileUrl = (href, path, fsPath) => ({ ...ROOT, href, path, fsPath });

test('Uri.file and Uri.parse: the resulting URL and its parts', () => {
  const cases = [
    ['file', '/a b/c', fileUrl('file:///a%20b/c', '/a%20b/c', '/a b/c')],
    ['file', '/a//b/./c/', fileUrl('file:///a/b/c', '/a/b/c', '/a/b/c')],
    ['file', '/', ROOT],
    ['file', '//', ROOT],
    ['file', '/././/.', ROOT],
    // A path is taken as it is: ".." is not resolved, and a drive-like segment stays.
    ['file', '/a/../b', fileUrl('file:///a/../b', '/a/../b', '/a/../b')],
    ['parse', 'file:///a/../b', fileUrl('file:///b', '/b', '/b')],
    ['file', '/100%', fileUrl('file:///100%25', '/100%25', '/100%')],
    ['file', '/a?b#c', fileUrl('file:///a%3Fb%23c', '/a%3Fb%23c', '/a?b#c')],
    ['file', '/\u00E4', fileUrl('file:///%C3%A4', '/%C3%A4', '/\u00E4')],
    ['file', '/a\\b', fileUrl('file:///a%5Cb', '/a%5Cb', '/a\\b')],
    ['file', '/\u0001\u007F\n', fileUrl('file:///%01%7F%0A', '/%01%7F%0A', '/\u0001\u007F\n')],
    ['file', '/ !"#$%&\'()*+,-.:;<=>?@[\\]^_`{|}~',
      fileUrl('file:///%20!%22%23$%25&\'()*+,-.:;%3C=%3E%3F@[%5C]^_%60%7B|%7D~',
        '/%20!%22%23$%25&\'()*+,-.:;%3C=%3E%3F@[%5C]^_%60%7B|%7D~', '/ !"#$%&\'()*+,-.:;<=>?@[\\]^_`{|}~')],
    // A lone surrogate reaches the addon as U+FFFD.
    ['file', '/\uD800', fileUrl('file:///%EF%BF%BD', '/%EF%BF%BD', '/\uFFFD')],
    ['file', '/C:', fileUrl('file:///C:', '/C:', '/C:/')],
    // Anything else is URL text; text that is no absolute URL gives the root.
    ['file', '', ROOT],
    ['file', 'src/x', ROOT],
    ['file', './a', ROOT],
    ['parse', 'not a url', ROOT],
    ['parse', '/a/b', ROOT],
    ['parse', 'http://exa mple.com/', ROOT],
    ['file', 'ftp://server/x', { ...ROOT, href: 'ftp://server/x', scheme: 'ftp', host: 'server', path: '/x', fsPath: '' }],
    ['file', 'C:\\x', { ...ROOT, href: 'c:\\x', scheme: 'c', path: '\\x', fsPath: '' }],
    ['parse', 'file://localhost/a', fileUrl('file:///a', '/a', '/a')],
    ['parse', 'file://server/a', { ...fileUrl('file://server/a', '/a', ''), host: 'server' }],
    ['parse', 'ftp://localhost/a%20b', { ...ROOT, href: 'ftp://localhost/a%20b', scheme: 'ftp', host: 'localhost',
      path: '/a%20b', fsPath: '/a b' }],
    ['parse', 'ftp://127.0.0.1/a', { ...ROOT, href: 'ftp://127.0.0.1/a', scheme: 'ftp', host: '127.0.0.1', path: '/a',
      fsPath: '' }],
    ['parse', 'file:///c:', fileUrl('file:///c:', '/c:', '/c:/')],
    ['parse', 'file:///C|/x', fileUrl('file:///C:/x', '/C:/x', '/C:/x')],
    ['parse', 'file:///%FF', fileUrl('file:///%FF', '/%FF', '/\uFFFD')],
    ['parse', 'ftp://Server:2121/p?q#f', { ...ROOT, href: 'ftp://server:2121/p?q#f', scheme: 'ftp', host: 'server',
      port: 2121, path: '/p', query: 'q', fragment: 'f', fsPath: '' }],
    ['parse', 'ftp://Server:21/p?q#f', { ...ROOT, href: 'ftp://server/p?q#f', scheme: 'ftp', host: 'server',
      path: '/p', query: 'q', fragment: 'f', fsPath: '' }],
    ['parse', 'https://u%20x:p%40w@h.test/', { ...ROOT, href: 'https://u%20x:p%40w@h.test/', scheme: 'https',
      username: 'u%20x', password: 'p%40w', host: 'h.test', fsPath: '' }],
    ['parse', 'https://u@h.test/', { ...ROOT, href: 'https://u@h.test/', scheme: 'https', username: 'u',
      host: 'h.test', fsPath: '' }],
    ['parse', 'ftp://[::1]/', { ...ROOT, href: 'ftp://[::1]/', scheme: 'ftp', host: '[::1]', fsPath: '' }],
    ['parse', 'urn:a:b', { ...ROOT, href: 'urn:a:b', scheme: 'urn', path: 'a:b', fsPath: '' }],
    ['parse', 'http://h.test/?#', { ...ROOT, href: 'http://h.test/?#', scheme: 'http', host: 'h.test', fsPath: '' }],
    // Any scheme yields a local path when it has no host, an empty one, or "localhost".
    ['parse', 'sc:/a/b', { ...ROOT, href: 'sc:/a/b', scheme: 'sc', path: '/a/b', fsPath: '/a/b' }],
    ['parse', 'sc:///x', { ...ROOT, href: 'sc:///x', scheme: 'sc', path: '/x', fsPath: '/x' }],
    ['parse', 'sc://localhost/x', { ...ROOT, href: 'sc://localhost/x', scheme: 'sc', host: 'localhost', path: '/x',
      fsPath: '/x' }],
    ['parse', 'sc://h/x', { ...ROOT, href: 'sc://h/x', scheme: 'sc', host: 'h', path: '/x', fsPath: '' }],
    ['parse', 'sc://h', { ...ROOT, href: 'sc://h', scheme: 'sc', host: 'h', path: '', fsPath: '' }],
  ];
  for (const [how, input, expected] of cases) {
    assert.deepEqual(view(Uri[how](input)), expected, `${how}(${JSON.stringify(input)})`);
  }
});

test('fsPath keeps a NUL that percent-decoding produced', () => {
  const uri = Uri.parse('file:///etc/passwd%00.json');
  assert.equal(uri.fsPath, '/etc/passwd\u0000.json');
  assert.equal(uri.toString(), 'file:///etc/passwd%00.json');
  assert.equal(Uri.file('/a\u0000b').fsPath, '/a\u0000b');
  assert.equal(Uri.file('/a\u0000b').toString(), 'file:///a%00b');
});

test('basename is the last segment of the path as serialised', () => {
  const cases = [
    [Uri.file('/a/b c'), 'b%20c'],
    [Uri.parse('file:///a/b/'), ''],
    [Uri.parse('file:///'), ''],
    [Uri.parse('ftp://x/a?q'), 'a'],
    [Uri.parse('urn:a:b'), ''],
    [Uri.parse('sc://h'), ''],
    [Uri.parse('https://h.test/d/%C3%A4.json#x'), '%C3%A4.json'],
  ];
  for (const [uri, expected] of cases) assert.equal(Uri.basename(uri), expected, uri.toString());
});

test('dirname is built from the parent of the local path', () => {
  const cases = [
    [Uri.parse('file:///a/b'), 'file:///a'],
    [Uri.parse('file:///a/b/'), 'file:///a'],
    [Uri.parse('file:///a'), 'file:///'],
    [Uri.parse('file:///'), 'file:///'],
    [Uri.parse('ftp://server/x'), 'file:///'],
    [Uri.parse('urn:a:b'), 'file:///'],
    [Uri.file('/a b/c'), 'file:///a%20b'],
    [Uri.file('/a/..'), 'file:///a'],
    [Uri.file('/a/../b'), 'file:///a/..'],
    [Uri.parse('ftp://localhost/a/b'), 'file:///a'],
    [Uri.parse('file:///a%3Fb/c?q#f'), 'file:///a%3Fb'],
    [Uri.parse('file:///%FF/x'), 'file:///%EF%BF%BD'],
  ];
  for (const [uri, expected] of cases) assert.equal(Uri.dirname(uri).toString(), expected, uri.toString());
  const uri = Uri.file('/a/b');
  const first = Uri.dirname(uri);
  assert.ok(first instanceof Uri);
  assert.notEqual(Uri.dirname(uri), first, 'each call makes a new instance');
  assert.equal(uri.toString(), 'file:///a/b', 'the argument is unchanged');
});

test('isEqual: equal local paths, else identical serialisations', () => {
  const cases = [
    ['file:///a/b', 'file:///a/b/', true],
    ['file:///a/b', 'file:///a//b', true],
    ['file:///a/b?x', 'file:///a/b#y', true],
    ['file://localhost/a', 'ftp://localhost/a', true],
    ['file:///a', 'file:///b', false],
    ['file:///a/b', 'file:///A/b', false],
    // Without a local path only the serialisations decide.
    ['ftp://a/', 'ftp://b/', false],
    ['ftp://a/', 'ftp://a/', true],
    ['FTP://A:21/', 'ftp://a/', true],
    ['urn:a', 'urn:b', false],
    ['urn:a', 'urn:a', true],
    ['ftp://a/x', 'file:///x', false],
  ];
  for (const [a, b, expected] of cases) {
    assert.equal(Uri.parse(a).isEqual(Uri.parse(b)), expected, `${a} vs ${b}`);
    assert.equal(Uri.parse(b).isEqual(Uri.parse(a)), expected, `${b} vs ${a}`);
  }
  assert.equal(Uri.file('/a/./b').isEqual(Uri.parse('file:///a/b')), true);
  assert.equal(Uri.file('/a/../b').isEqual(Uri.parse('file:///a/../b')), false, '"/b" is not "/a/../b"');
});

test('values: string conversion, instance identity and independence', () => {
  const uri = Uri.parse('https://h.test/p');
  assert.ok(uri instanceof Uri);
  assert.equal(`${uri}`, 'https://h.test/p');
  assert.equal('<' + uri + '>', '<https://h.test/p>');
  assert.equal(typeof uri.port, 'number');
  assert.notEqual(Uri.parse('https://h.test/p'), uri);
  assert.throws(() => { 'use strict'; uri.host = 'x'; }, TypeError);
  assert.equal(uri.host, 'h.test');
});

test('new Uri() is refused', () => {
  assert.throws(() => new Uri(), { message: 'Class contains no `constructor`, can not new it!' });
  assert.throws(() => new Uri('file:///a'), /can not new it/);
});

const THIS_MESSAGE = 'Failed to unwrap exclusive reference of `Uri` type from napi value';
const ARGUMENT_MESSAGE = 'Failed to recover `Uri` type from napi value';

function wrongUris() {
  return [{}, undefined, null, 1, 'file:///a', Object.create(Uri.prototype), ProjectDetector.create('file:///a')];
}

test('accessors refuse a receiver that is not a Uri', () => {
  for (const key of fields) {
    const get = Object.getOwnPropertyDescriptor(Uri.prototype, key).get;
    wrongUris().forEach((receiver, i) => {
      assert.throws(() => get.call(receiver), { message: THIS_MESSAGE }, `${key} on wrong receiver #${i}`);
    });
    assert.doesNotThrow(() => get.call(Uri.parse('file:///a')));
  }
  assert.throws(() => Object.getOwnPropertyDescriptor(Uri.prototype, 'host').get.call({}), {
    message: THIS_MESSAGE,
    code: 'InvalidArg',
  });
});

test('methods refuse a receiver that is not a Uri', () => {
  for (const receiver of wrongUris()) {
    assert.throws(() => Uri.prototype.toString.call(receiver), { message: THIS_MESSAGE });
    assert.throws(() => Uri.prototype.isEqual.call(receiver, Uri.parse('file:///a')), { message: THIS_MESSAGE });
  }
});

test('Uri arguments and text arguments are checked', () => {
  const uri = Uri.parse('file:///a');
  for (const value of wrongUris()) {
    assert.throws(() => Uri.dirname(value), { message: ARGUMENT_MESSAGE });
    assert.throws(() => Uri.basename(value), { message: ARGUMENT_MESSAGE });
    assert.throws(() => uri.isEqual(value), { message: ARGUMENT_MESSAGE });
  }
  assert.throws(() => Uri.dirname(), { message: ARGUMENT_MESSAGE });
  assert.throws(() => uri.isEqual(), { message: ARGUMENT_MESSAGE });
  for (const how of ['file', 'parse']) {
    assert.throws(() => Uri[how](42), { code: 'StringExpected' });
    assert.throws(() => Uri[how](), { code: 'StringExpected' });
    assert.throws(() => Uri[how]({ toString: () => '/a' }), { code: 'StringExpected' });
  }
  // Extra arguments are ignored.
  assert.equal(Uri.file('/a', 'ignored').toString(), 'file:///a');
  assert.equal(uri.isEqual(Uri.parse('file:///a'), 42), true);
});
