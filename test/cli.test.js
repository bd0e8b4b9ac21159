'use strict';
// The quorin-detect command, run as a user would, on the example workspace and on small
// workspaces made for one case.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const url = require('node:url');
const { spawnSync } = require('node:child_process');
const { makeTree, projectLayout, tempDir, runNode } = require('./helpers');

const root = path.join(__dirname, '..');
const bin = path.join(root, 'bin', 'quorin-detect.js');
const example = path.join(root, 'examples', 'notes-app');
const exampleRoot = 'entry/src/main/resources';

function run(args, options = {}) {
  const env = { ...process.env, ...options.env };
  delete env.NO_COLOR;
  const r = runNode([bin, ...args], { cwd: options.cwd || root, env });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

const tmp = tempDir('cli');

// A one-module workspace whose main resource root holds `dirs` ({ base: { 'string.json': text } }).
function workspace(name, dirs) {
  const resources = {};
  for (const [dir, files] of Object.entries(dirs)) resources[dir] = { element: files };
  return makeTree(path.join(tmp, name), projectLayout({ moduleProfile: '{ name: "entry", targets: [{ name: "default" }] }', resources }));
}

function treeDigest(dir) {
  const hash = crypto.createHash('sha256');
  const walk = (d) => {
    for (const name of fs.readdirSync(d).sort()) {
      const p = path.join(d, name);
      const st = fs.lstatSync(p);
      hash.update(`${path.relative(dir, p)}\0${st.mode}\0${st.mtimeMs}\0`);
      if (st.isDirectory()) walk(p);
      else hash.update(fs.readFileSync(p));
    }
  };
  walk(dir);
  return hash.digest('hex');
}

test('the tree of the example shows projects, modules, products, roots, qualifier folders and files', () => {
  const r = run([example]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stderr, '');
  assert.doesNotMatch(r.stdout, /\x1b\[/, 'no colour when stdout is not a terminal');
  const lines = r.stdout.split('\n').map((l) => l.trimEnd());
  for (const expected of [
    `workspace ${example}`,
    'project .',
    '  module entry  (entry)',
    '  module library  (library)',
    '    product default',
    '    product free',
    '    product tablet',
    `      resources ${exampleRoot}`,
    '      resources entry/src/free/resources',
    '      resources library/src/tablet/resources  (not found)',
    '        base  default resources',
    '        rawfile  raw files',
    '        dark  ColorMode=dark',
    '        en_US  LanguageCode=en RegionCode=US',
    '        zh_CN  LanguageCode=zh RegionCode=CN',
    `          ${exampleRoot}/base/element/string.json  7 entries`,
    `          ${exampleRoot}/zh_CN/element/string.json  6 entries`,
    '          library/src/main/resources/base/element/color.json  1 entry',
  ]) {
    assert.ok(lines.includes(expected), `missing line ${JSON.stringify(expected)} in\n${r.stdout}`);
  }
  // Run from inside the workspace with no argument, or given its file URL, the tree is the same.
  assert.equal(run([], { cwd: example }).stdout, r.stdout);
  assert.equal(run([url.pathToFileURL(example).href]).stdout, r.stdout);
});

test('--json prints the same tree as one document, --entries adds every entry', () => {
  const r = run(['--json', example]);
  assert.equal(r.status, 0, r.stderr);
  const doc = JSON.parse(r.stdout);
  assert.equal(doc.workspace, example);
  assert.deepEqual(doc.projects.map((p) => p.path), ['.']);
  const [entry, library] = doc.projects[0].modules;
  assert.deepEqual([entry.name, entry.path, library.name, library.path], ['entry', 'entry', 'library', 'library']);
  assert.deepEqual(entry.products.map((p) => p.name), ['default', 'free']);
  assert.deepEqual(entry.products[1].resources.map((res) => res.path), [exampleRoot, 'entry/src/free/resources']);
  const dirs = entry.products[0].resources[0].directories;
  assert.deepEqual(dirs.map((d) => d.name), ['base', 'dark', 'en_US', 'rawfile', 'zh_CN']);
  const zh = dirs.find((d) => d.name === 'zh_CN');
  assert.deepEqual(zh.qualifiers, [{ type: 'LanguageCode', value: 'zh' }, { type: 'RegionCode', value: 'CN' }]);
  assert.deepEqual(zh.files.map((f) => [f.path, f.entryCount]), [[`${exampleRoot}/zh_CN/element/string.json`, 6]]);
  assert.equal(dirs.find((d) => d.name === 'rawfile').special, 'rawfile');
  assert.equal(zh.files[0].entries, undefined, 'entries only with --entries');

  const full = JSON.parse(run(['--json', '--entries', example]).stdout);
  const files = full.projects[0].modules.flatMap((m) => m.products.flatMap((p) => p.resources
    .flatMap((res) => res.directories.flatMap((d) => d.files))));
  // The default and the free product of "entry" share the main resource root, so its files come twice.
  const main = [['base/element/color.json', 3], ['base/element/float.json', 3], ['base/element/string.json', 7],
    ['dark/element/color.json', 3], ['en_US/element/string.json', 7], ['zh_CN/element/string.json', 6]]
    .map(([file, count]) => [`${exampleRoot}/${file}`, count]);
  assert.deepEqual(files.map((f) => [f.path, f.entryCount]), [...main, ...main,
    ['entry/src/free/resources/base/element/string.json', 2],
    ['library/src/main/resources/base/element/color.json', 1],
    ['library/src/main/resources/base/element/string.json', 3],
    ['library/src/main/resources/zh_CN/element/string.json', 3]]);
  for (const file of files) {
    assert.equal(file.entries.length, file.entryCount);
    // Every reported line:column is where the name literal starts, counted in code points.
    const lines = fs.readFileSync(path.join(example, file.path), 'utf8').split('\n');
    for (const e of file.entries) {
      const at = Array.from(lines[e.line - 1]).slice(e.column - 1).join('');
      assert.ok(at.startsWith(`"${e.name}"`), `${file.path}:${e.line}:${e.column} is ${e.name}`);
      assert.equal(e.reference, `app.${e.type}.${e.name}`);
      assert.equal(e.resourceReference, `$${e.type}:${e.name}`);
    }
  }
  const zhStrings = files.find((f) => f.path === `${exampleRoot}/zh_CN/element/string.json`);
  assert.deepEqual(zhStrings.entries[0], { line: 3, column: 15, type: 'string', name: 'app_name', value: '便笺',
    reference: 'app.string.app_name', resourceReference: '$string:app_name' });
  const enStrings = files.find((f) => f.path === `${exampleRoot}/en_US/element/string.json`);
  assert.equal(enStrings.entries.find((e) => e.name === 'search_hint').value, 'Search notes, e.g. \\"café résumé\\"');
});

test('--entries lists file:line:column, reference and value; columns count code points', () => {
  const ws = workspace('columns', {
    base: { 'string.json': '{"string":[{"name":"😀","value":"x"},{"name":"b","value":"y"}]}\n' },
  });
  const r = run(['--entries', ws]);
  assert.equal(r.status, 0, r.stderr);
  const file = 'entry/src/main/resources/base/element/string.json';
  const entries = r.stdout.split('\n').filter((l) => l.startsWith('            ')).map((l) => l.trim());
  // A UTF-16 index would put "b" one column further, at 46.
  assert.deepEqual(entries, [`${file}:1:20  app.string.😀  x`, `${file}:1:45  app.string.b  y`]);

  const text = run(['--entries', example]).stdout;
  assert.ok(text.split('\n').includes(`            ${exampleRoot}/zh_CN/element/string.json:3:15  app.string.app_name  便笺`));
  assert.match(text, /:4:15 {2}app\.string\.app_tagline {2}📝 Write it down before it's gone$/m);
});

test('missing finds the planted gap in the example and exits 1', () => {
  const r = run(['missing', example]);
  assert.equal(r.status, 1, r.stderr);
  assert.match(r.stdout, new RegExp(`^ {2}zh_CN {2}missing app\\.string\\.note_delete_confirm {2}`
    + `\\(base: ${exampleRoot}/base/element/string\\.json:7:15\\)$`, 'm'));
  assert.match(r.stdout, /^1 problem in 4 resource roots$/m);

  const doc = JSON.parse(run(['missing', '--json', example]).stdout);
  assert.equal(doc.problems, 1);
  assert.deepEqual(doc.roots.flatMap((root) => root.missing.map((m) => [root.path, m.directory, m.reference])),
    [[exampleRoot, 'zh_CN', 'app.string.note_delete_confirm']]);
  // dark defines only colours, so only --strict expects it to translate strings and floats too.
  const strict = JSON.parse(run(['missing', '--strict', '--json', example]).stdout);
  assert.ok(strict.roots[0].missing.some((m) => m.directory === 'dark' && m.reference === 'app.string.app_name'));
});

test('missing reports names defined twice in one folder, and exits 0 on a clean workspace', () => {
  const dup = workspace('dup', {
    base: {
      // Columns count code points: the astral character before the second name is one.
      'string.json': '{"string":[{"name":"a","value":"1"},\n{"value":"😀","name":"a"}]}',
      'more.json': '{"color":[{"name":"c","value":"#fff"}]}',
    },
    en_GB: { 'string.json': '{"string":[{"name":"a","value":"1"}]}' },
  });
  const r = run(['missing', '--json', dup]);
  assert.equal(r.status, 1);
  const [rootReport] = JSON.parse(r.stdout).roots;
  assert.deepEqual(rootReport.missing, []);
  assert.deepEqual(rootReport.duplicates.map((d) => [d.directory, d.reference, d.locations]), [
    ['base', 'app.string.a',
      ['entry/src/main/resources/base/element/string.json:1:20', 'entry/src/main/resources/base/element/string.json:2:21']],
  ]);

  const clean = workspace('clean', {
    base: { 'string.json': '{"string":[{"name":"a","value":"A"}]}' },
    fr_FR: { 'string.json': '{"string":[{"name":"a","value":"À"}]}' },
  });
  const ok = run(['missing', clean]);
  assert.equal(ok.status, 0, ok.stdout);
  assert.match(ok.stdout, /^no missing or duplicate names in 1 resource root$/m);
});

test('qualifier explains each name or says why it is refused', () => {
  const r = run(['qualifier', 'zh_CN-dark', 'base', 'mcc460_mnc00', 'vertical-phone']);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(r.stdout.trimEnd().split('\n'), [
    'zh_CN-dark  LanguageCode=zh RegionCode=CN ColorMode=dark',
    'base  special folder: the default resources, used when no qualifier folder matches',
    'mcc460_mnc00  MCC=mcc460 MNC=mnc00',
    'vertical-phone  Orientation=vertical DeviceType=phone',
  ]);

  for (const [name, reason] of [
    ['foo', /^foo {2}refused: not a qualifier directory name: 'foo' is no language/],
    ['dark-phone', /'phone' cannot come after 'dark'/],
    ['zh_cn', /'zh_cn' is no locale/],
    ['a/b', /cannot contain "\/"/],
  ]) {
    const refused = run(['qualifier', 'zh', name]);
    assert.equal(refused.status, 1, name);
    assert.match(refused.stdout.split('\n')[1], reason);
  }

  const doc = JSON.parse(run(['qualifier', '--json', 'en_US', 'rawfile', 'x']).stdout);
  assert.deepEqual(doc[0].qualifiers, [{ type: 'LanguageCode', value: 'en' }, { type: 'RegionCode', value: 'US' }]);
  assert.equal(doc[1].special, 'rawfile');
  assert.match(doc[2].refused, /^not a qualifier directory name/);
});

test('bad arguments and missing workspaces give one line on stderr and exit 2', () => {
  const file = path.join(example, 'build-profile.json5');
  for (const args of [
    ['--bogus'], [path.join(tmp, 'does-not-exist')], [file], ['qualifier'], ['a', 'b'],
    ['missing', example, 'x'], ['qualifier', '--entries', 'zh'], ['--strict', example], ['file://server/ws'],
  ]) {
    const r = run(args);
    assert.equal(r.status, 2, `${args.join(' ')}: ${r.stdout}${r.stderr}`);
    assert.equal(r.stdout, '');
    assert.match(r.stderr, /^quorin-detect: [^\n]+\n$/, args.join(' '));
  }
});

test('--help and --version', () => {
  const help = run(['--help']);
  assert.equal(help.status, 0);
  assert.match(help.stdout, /^Usage:\n {2}quorin-detect \[options\] \[WORKSPACE\]/);
  for (const word of ['missing', 'qualifier', '--entries', '--json', 'Exit status']) assert.ok(help.stdout.includes(word));
  const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  assert.equal(run(['--version']).stdout, `quorin-detect ${version}\n`);
});

test('a workspace inside a skipped folder says why nothing is found', () => {
  const hidden = makeTree(path.join(tmp, '.cache', 'ws'), { 'build-profile.json5': '{app:{},modules:[]}' });
  const r = run([hidden]);
  assert.equal(r.status, 0);
  assert.match(r.stdout, /no projects found: the search skips everything inside '\.cache'/);
});

test('the command never writes to the workspace', () => {
  const before = treeDigest(example);
  run([example]);
  run(['--entries', '--json', example]);
  run(['missing', example]);
  assert.equal(treeDigest(example), before);
});

test('colour on a terminal only, and never with NO_COLOR', (t) => {
  // util-linux's `script` gives the command a pseudo-terminal.
  if (spawnSync('script', ['--version']).status !== 0) return t.skip('no `script` command to make a terminal');
  const onTerminal = (env) => spawnSync('script', ['-qec', `"${process.execPath}" "${bin}" qualifier zh_CN`, '/dev/null'],
    { encoding: 'utf8', env: { ...process.env, ...env } }).stdout;
  assert.match(onTerminal({ NO_COLOR: '' }), /\x1b\[1mzh_CN\x1b\[0m/);
  assert.doesNotMatch(onTerminal({ NO_COLOR: '1' }), /\x1b\[/);
});

test('control characters from the workspace and the arguments reach the terminal escaped', () => {
  // Each hostile character is one a terminal acts on: ESC starts a sequence (clear screen,
  // window title), BEL ends one, CSI (U+009B) is ESC [ in one character, and the separators
  // and bidi controls break or reorder lines.
  const hostile = ['\x1b[2J', '\x1b]0;owned\x07', '\x9b31m', '\x7f', '\r', '\u2028', '\u2029', '\u202a', '\u202e',
    '\u2066', '\u2069', '\u200f', '\u061c'];
  const escaped = ['\\x1b[2J', '\\x1b]0;owned\\x07', '\\x9b31m', '\\x7f', '\\x0d', '\\u2028', '\\u2029', '\\u202a',
    '\\u202e', '\\u2066', '\\u2069', '\\u200f', '\\u061c'];
  const raw = /[\x00-\x09\x0b-\x1f\x7f-\x9f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/;
  const entries = hostile.map((h, i) => `{"name":"n${i}${h}","value":"v${h}"}`).join(',');
  const fileName = 'x\x1b[2J\u202e.json';
  const ws = workspace('hostile-text', { base: { 'string.json': `{"string":[${entries}]}`, [fileName]: '{}' } });

  const text = run(['--entries', ws]);
  assert.equal(text.status, 0, text.stderr);
  assert.doesNotMatch(text.stdout, raw);
  for (const [i, e] of escaped.entries()) {
    assert.ok(text.stdout.includes(`  app.string.n${i}${e}  v${e}\n`), `entry ${i} shown as ${e}`);
  }
  assert.ok(text.stdout.includes('/base/element/x\\x1b[2J\\u202e.json  0 entries'));

  // JSON escapes C0 itself; everything else is written as \u escapes, and the document still
  // reads back as the workspace's own text.
  const json = run(['--json', '--entries', ws]);
  assert.equal(json.status, 0, json.stderr);
  assert.doesNotMatch(json.stdout, raw);
  assert.match(json.stdout, /\\u009b31m/);
  const [dir] = JSON.parse(json.stdout).projects[0].modules[0].products[0].resources[0].directories;
  assert.deepEqual(dir.files.find((f) => f.name === 'string.json').entries.map((e) => [e.name, e.value]),
    hostile.map((h, i) => [`n${i}${h}`, `v${h}`]));
  assert.ok(dir.files.some((f) => f.name === fileName));

  const missing = run(['missing', ws]);
  assert.doesNotMatch(missing.stdout, raw);

  // Arguments come back in the qualifier explanation and in error messages.
  const qualifier = run(['qualifier', 'en\x1b]0;t\x07', 'zh\u202e']);
  assert.equal(qualifier.status, 1);
  assert.doesNotMatch(qualifier.stdout, raw);
  assert.match(qualifier.stdout, /^en\\x1b\]0;t\\x07 {2}refused/m);
  assert.match(qualifier.stdout, /^zh\\u202e {2}refused/m);
  assert.doesNotMatch(run(['qualifier', '--json', '\x9b\u2028']).stdout, raw);
  const usage = run([path.join(tmp, 'gone\x1b[2J')]);
  assert.equal(usage.status, 2);
  assert.match(usage.stderr, /gone\\x1b\[2J/);
  assert.doesNotMatch(usage.stderr.slice(0, -1), raw);
});
