'use strict';
// URL parsing and serialisation as seen through Uri: the URL Standard's own conformance data,
// and a seeded comparison with Node's URL class.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Uri } = require('..');
const { runScript, seededRandom } = require('./helpers');

const dataDir = path.join(__dirname, 'data', 'url');

function loadData(name) {
  return JSON.parse(fs.readFileSync(path.join(dataDir, name), 'utf8'));
}

// What a Uri reports, in the vocabulary of the URL class and of the test data.
function components(uri) {
  return {
    href: uri.toString(),
    protocol: uri.scheme,
    username: uri.username,
    password: uri.password,
    hostname: uri.host,
    port: uri.port,
    pathname: uri.path,
    search: uri.query,
    hash: uri.fragment,
  };
}

function expectedComponents(entry) {
  return {
    href: entry.href,
    protocol: entry.protocol.replace(/:$/, ''),
    username: entry.username,
    password: entry.password,
    hostname: entry.hostname,
    port: entry.port === '' ? 0 : Number(entry.port),
    pathname: entry.pathname,
    search: entry.search.replace(/^\?/, ''),
    hash: entry.hash.replace(/^#/, ''),
  };
}

const ROOT = 'file:///';

test('every no-base entry of urltestdata parses, or fails, as the data says', () => {
  const data = loadData('urltestdata.json');
  const entries = data.filter((e) => typeof e === 'object' && e.base === null);
  assert.ok(entries.length > 500, 'the data holds its no-base entries');
  const mismatches = [];
  for (const entry of entries) {
    const uri = Uri.parse(entry.input);
    if (entry.failure) {
      if (uri.toString() !== ROOT) mismatches.push({ input: entry.input, expected: 'failure', got: uri.toString() });
      continue;
    }
    const got = components(uri);
    const want = expectedComponents(entry);
    for (const key of Object.keys(want)) {
      if (got[key] !== want[key]) mismatches.push({ input: entry.input, key, expected: want[key], got: got[key] });
    }
  }
  assert.deepEqual(mismatches, []);
});

// Domain to ASCII through host parsing of a special URL: a failure leaves no URL, a success
// leaves the host. The tables follow Unicode 17.0.0, the version of both files.
function hostMismatches(entries) {
  const mismatches = [];
  for (const entry of entries) {
    const uri = Uri.parse(`https://${entry.input}/x`);
    const got = uri.toString() === ROOT ? null : uri.host;
    if (got !== entry.output) mismatches.push({ input: entry.input, expected: entry.output, got, comment: entry.comment });
  }
  return mismatches;
}

test('toascii: every entry through host parsing', () => {
  const entries = loadData('toascii.json').filter((e) => typeof e === 'object');
  assert.ok(entries.length > 80);
  assert.deepEqual(hostMismatches(entries), []);
});

test('IdnaTestV2: every entry through host parsing', () => {
  const entries = loadData('IdnaTestV2.json').filter((e) => typeof e === 'object');
  assert.equal(entries.length, 2671);
  // The empty input cannot be a host: the URL fails whatever its domain to ASCII gives. The native
  // Unicode test checks that entry through UTS #46 ToASCII directly.
  assert.deepEqual(entries.filter((e) => e.input === ''), [{ comment: 'A4_1 (ignored); A4_2 (ignored)', input: '', output: '' }]);
  assert.deepEqual(hostMismatches(entries.filter((e) => e.input !== '')), []);
});

test('percent-encoding: UTF-8 cases in query and fragment', () => {
  const data = loadData('percent-encoding.json');
  for (const entry of data.filter((e) => typeof e === 'object')) {
    const uri = Uri.parse(`https://doesnotmatter.invalid/?${entry.input}#${entry.input}`);
    assert.equal(uri.query, entry.output['utf-8'], entry.input);
    // The fragment set leaves out "\\" and "|" just like the query set; both keep them.
    assert.equal(uri.fragment, entry.output['utf-8'], entry.input);
  }
});

// --- Differential test against Node's URL ------------------------------------------------------

// A fixed-seed generator, so a failure is reproducible from the seed.
function generator(seed) {
  const next = seededRandom(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const chance = (p) => next() < p;
  return { next, pick, chance };
}

const specialSchemes = ['http', 'https', 'ws', 'wss', 'ftp', 'HTTP', 'Https', 'wS'];
const otherSchemes = ['sc', 'foo+bar', 'a.b-c', 'git', 'Web+Demo', 'x'];
const opaqueSchemes = ['mailto', 'urn', 'data', 'javascript', 'tel', 'blob'];
// IDNA inputs whose mapping is the same in every Unicode version since 6.0, so that this
// system's tables and those of Node's own ICU agree.
const domains = ['example.com', 'EXAMPLE.COM', 'ex%41mple.org', 'a.b.c', 'localhost', 'b\u00FCcher.de',
  'B\u00DCCHER.de', 'fa\u00DF.de', '\u65E5\u672C.jp', '\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45\uFF0Ecom',
  'xn--bcher-kva.de', 'www.\u0430\u0431\u0432.ru', 'host-1.test', 'a..b', 'trailing.dot.', 'x_y'];
const ipv4Hosts = ['127.0.0.1', '0x7f.1', '0177.0.0.1', '2130706433', '127.1', '1.2.3.4.', '0x', '0X1.0xFF',
  '256.0.0.1', '1.2.3.09', '4294967295', '4294967296', '1.2.3.4.5', '00', '0.0.0.0', '192.168.0.257'];
const ipv6Hosts = ['[::1]', '[0:0:0:0:0:0:0:1]', '[2001:DB8::1:0:0:1]', '[::ffff:192.168.0.1]', '[1:2:3:4:5:6:7:8]',
  '[::]', '[1::]', '[1:0:0:2::3]', '[::1.2.3.4]', '[1:2:3:4:5:6:1.2.3.4]', '[::1', '[1:2]', '[:::]', '[::1.2.3]',
  '[0::0:0]', '[ffff::ffff:ffff]'];
const badHosts = ['a b', 'exa<mple', 'a^b', 'a|b', '%', 'ex%zzample', 'a%00b', ''];
const opaqueHosts = ['h', 'H', 'ex%41mple', 'b\u00FCcher', 'a.b', '[::1]', '', 'a b', 'a<b', 'x%2'];
const userinfos = ['', '', '', 'user@', 'user:pass@', 'us%20er:p@ss@', ':secret@', 'a@b@', 'u\u00FC:p w@', '@'];
const ports = ['', '', '', ':80', ':443', ':21', ':8080', ':0', ':65535', ':65536', ':', ':0080', ':a', ':99999999999'];
const segments = ['a', 'b', 'dir', '.', '..', '%2e', '%2E%2e', '.%2E', 'c d', '\u00FC', '%7e', 'x\\y', 'q"<>`{}',
  'C:', 'c|', '%41', '%zz', '%', '%c3%bc', "it's", 'a;b=c', '@', '~', ''];
const queries = ['', '', '?', '?a=b', "?a b'\"<>`", '?\u00FC', '?%zz', '?x?y', '?a/b\\c'];
const fragments = ['', '', '#', '#f', '#a b`<>"', '#\u00FC', '#x#y', '#%20'];
const opaqueBodies = ['a@b.c', 'isbn:123', 'text/plain,hi there', 'alert(1)', '+1-555', '\u00FC\u00E9', 'a%20b',
  'x"y<z>', '%zz'];
const doubleDots = new Set(['..', '%2E%2e', '.%2E']);

function makePath(rnd, special) {
  const count = Math.floor(rnd.next() * 4);
  const parts = [];
  for (let i = 0; i < count; i++) parts.push(rnd.pick(segments));
  // Node 20 drops the last empty segment that a final ".." leaves in a URL that is not special.
  if (!special && parts.length > 0 && doubleDots.has(parts[parts.length - 1])) parts.push('z');
  const sep = special && rnd.chance(0.2) ? '\\' : '/';
  let text = parts.length ? sep + parts.join(rnd.chance(0.15) && special ? '\\' : '/') : '';
  if (rnd.chance(0.2)) text += '/';
  return text;
}

function makeUrl(rnd) {
  const kind = rnd.pick(['special', 'special', 'special', 'file', 'other', 'other', 'opaque']);
  let text;
  if (kind === 'special') {
    const slashes = rnd.pick(['//', '//', '//', '\\\\', '/\\', '///', '', '/']);
    const host = rnd.pick([domains, domains, ipv4Hosts, ipv6Hosts, badHosts]);
    text = `${rnd.pick(specialSchemes)}:${slashes}${rnd.pick(userinfos)}${rnd.pick(host)}${rnd.pick(ports)}` +
      makePath(rnd, true);
  } else if (kind === 'file') {
    const authority = rnd.pick(['', 'localhost', 'LOCALHOST', 'server', 'C:', 'c|', '127.0.0.1', '[::1]']);
    const start = rnd.pick(['file://' + authority, 'file:', 'file:/', 'FILE:\\\\' + authority, 'file:///']);
    text = start + makePath(rnd, true);
  } else if (kind === 'other') {
    const withHost = rnd.chance(0.75);
    const authority = withHost ? `//${rnd.pick(userinfos)}${rnd.pick(opaqueHosts)}${rnd.pick(ports)}` : '';
    let p = makePath(rnd, false);
    if (!withHost && p === '' && rnd.chance(0.5)) p = '/';
    text = `${rnd.pick(otherSchemes)}:${authority}${p}`;
  } else {
    // Node 20 leaves a space before "?" or "#" in an opaque path as it is; keep none there.
    let body = rnd.pick(opaqueBodies);
    if (body.endsWith(' ')) body += 'z';
    text = `${rnd.pick(opaqueSchemes)}:${body}`;
  }
  text += rnd.pick(queries) + rnd.pick(fragments);
  // Tabs and newlines anywhere, and C0 controls or spaces around, are all removed first.
  if (rnd.chance(0.15)) {
    const at = Math.floor(rnd.next() * (text.length + 1));
    text = text.slice(0, at) + rnd.pick(['\t', '\n', '\r', '\t\n']) + text.slice(at);
  }
  if (rnd.chance(0.1)) text = rnd.pick([' ', '\u0001', '\u001F ']) + text;
  if (rnd.chance(0.1)) text += rnd.pick([' ', '\u0000', '  \u0007']);
  return text;
}

function nodeComponents(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  return {
    href: url.href,
    protocol: url.protocol.slice(0, -1),
    username: url.username,
    password: url.password,
    hostname: url.hostname,
    port: url.port === '' ? 0 : Number(url.port),
    pathname: url.pathname,
    search: url.search.slice(1),
    hash: url.hash.slice(1),
  };
}

test('seeded differential test against Node\'s URL', () => {
  const seed = 20240611;
  const rnd = generator(seed);
  const mismatches = [];
  let parsed = 0;
  for (let i = 0; i < 600; i++) {
    const text = makeUrl(rnd);
    const want = nodeComponents(text);
    const got = components(Uri.parse(text));
    if (want === null) {
      if (got.href !== ROOT) mismatches.push({ text, expected: 'failure', got: got.href });
      continue;
    }
    parsed++;
    for (const key of Object.keys(want)) {
      if (got[key] !== want[key]) mismatches.push({ text, key, expected: want[key], got: got[key] });
    }
  }
  assert.deepEqual(mismatches, [], `seed ${seed}`);
  assert.ok(parsed > 300, `most generated texts parse (${parsed})`);
});

test('long and repetitive inputs finish and parse as expected', () => {
  // In a child process, so that a parser that went quadratic or looped would be stopped.
  const script = `
    const { Uri } = require(${JSON.stringify(path.join(__dirname, '..'))});
    const n = 200000;
    const results = [
      Uri.parse('http://' + 'a@'.repeat(n) + 'h/').username.length,
      Uri.parse('http://h/' + '../'.repeat(n) + 'x').path,
      Uri.parse('sc://' + '['.repeat(n)).toString(),
      Uri.parse('http://' + '1.'.repeat(n) + '/').toString(),
      Uri.parse('http://h:' + '0'.repeat(n) + '8/').port,
      Uri.parse('http://[' + '1:'.repeat(n) + ']/').toString(),
      Uri.parse('a:' + ' '.repeat(n) + '#').path.length,
    ];
    process.stdout.write(JSON.stringify(results));
  `;
  const [userLength, dotsPath, brackets, dots, port, ipv6, opaqueLength] = JSON.parse(runScript(script, { timeout: 60000 }));
  // "a@" n times: every "@" but the last becomes "%40" in the user name, which keeps the "a"s.
  assert.equal(userLength, 200000 + 3 * (200000 - 1));
  assert.equal(dotsPath, '/x');
  assert.equal(brackets, ROOT);
  assert.equal(dots, ROOT);
  assert.equal(port, 8);
  assert.equal(ipv6, ROOT);
  assert.equal(opaqueLength, 200000 - 1 + 3);
});
