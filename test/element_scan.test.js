'use strict';
// The element scan has two ways: a single pass for the texts whose tree-sitter tree it proves
// free of errors, and the tree-sitter parse and walk for everything else. The environment
// variable QPD_ELEMENT_SCAN, read once per process, fixes the way ("tree-sitter": always the
// parse; "single-pass": only the single pass, no entries where it gives up), so each way runs
// in a child process of its own and the results are compared entry by entry.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const helpers = require('./helpers');
const { generate } = require('../bench/generate');

const ROOT = path.resolve(__dirname, '..');

// The files below `dir` whose path has the shape <qualifier>/element/<name>.json.
function elementFiles(dir) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    if (entry.isFile() && entry.name.endsWith('.json') && path.basename(path.dirname(file)) === 'element' &&
        !file.split(path.sep).includes('node_modules')) found.push(file);
  }
  return found.sort();
}

// A project whose default resource root has an element folder: the parent of every file scanned.
let project;

// Every entry of each file, as found by `findAll` in a child whose scan takes `ways`.
function scanAll(files, ways) {
  project ??= helpers.workspace(helpers.projectLayout({ resources: { base: { element: {} } } }), 'scan');
  const env = { ...process.env };
  if (ways === undefined) delete env.QPD_ELEMENT_SCAN; else env.QPD_ELEMENT_SCAN = ways;
  const script = `
    const { ElementDirectory, ElementJsonFile, ElementJsonFileReference, ResourceDirectory } = require(${JSON.stringify(ROOT)});
    const { chainOf } = require(${JSON.stringify(path.join(__dirname, 'helpers.js'))});
    const files = JSON.parse(process.argv[1]);
    const chain = chainOf(${JSON.stringify(project)});
    const folder = require('node:path').join(${JSON.stringify(project)}, ${JSON.stringify(helpers.RESOURCES)}, 'base');
    const elementDirectory = ElementDirectory.from(ResourceDirectory.create(chain.resource, folder));
    const result = files.map((file) => ElementJsonFileReference.findAll(ElementJsonFile.create(elementDirectory, file)).map(
      (r) => [r.getFullElementType(), r.getNameFullText(), r.getValueFullText(), r.getNameStart(), r.getNameEnd(),
        r.getValueStart(), r.getValueEnd()]));
    process.stdout.write(JSON.stringify(result));
  `;
  const child = helpers.runNode(['-e', script, JSON.stringify(files)], { env, timeout: 120000 });
  assert.equal(child.error, undefined, String(child.error));
  assert.equal(child.status, 0, child.stderr);
  return JSON.parse(child.stdout);
}

function assertSameEntries(files, expected, actual, what) {
  assert.equal(actual.length, files.length);
  for (let i = 0; i < files.length; i++) {
    assert.equal(actual[i].length, expected[i].length, `${what}: number of entries of ${files[i]}`);
    for (let e = 0; e < expected[i].length; e++) {
      assert.deepEqual(actual[i][e], expected[i][e], `${what}: entry ${e} of ${files[i]}`);
    }
  }
}

test('both ways of the scan find the same entries in the example and in generated workspaces', () => {
  const files = elementFiles(path.join(ROOT, 'examples'));
  for (const seed of [1, 2, 3]) {
    const out = helpers.tempDir(`scan-seed${seed}`);
    generate('small', { seed, out });
    files.push(...elementFiles(out));
  }
  assert.ok(files.length > 500, `only ${files.length} element files`);
  const tree = scanAll(files, 'tree-sitter');
  // Every one of these files has entries, so a single pass that gave up would show as none.
  tree.forEach((entries, i) => assert.ok(entries.length > 0, `no entries in ${files[i]}`));
  assertSameEntries(files, tree, scanAll(files, 'single-pass'), 'single pass');
  assertSameEntries(files, tree, scanAll(files, undefined), 'default');
});

// Texts at the edges of what tree-sitter-json parses without an error. `answered` says whether
// the single pass must answer (the tree is error-free) or give up (an error somewhere, or a case
// it leaves to tree-sitter); either way the default scan must equal tree-sitter's.
const entry = '{"name":"a","value":"b"}';
const EDGE_TEXTS = [
  ['comments between all tokens', `// lead\n/*a*/{/*b*/"string"/*c*/:/*d*/[/*e*/${entry}/*f*/,{"name"/*g*/://h\n"c","value":"d"}]}//end`, true],
  ['vertical tab and form feed as white space', `\v{"string":\f[${entry}]}\f\v`, true],
  ['carriage returns', `{\r"string":\r\n[${entry}]}`, true],
  ['a BOM at the start', `\uFEFF{"string":[${entry}]}`, true],
  ['a BOM after white space', ` \uFEFF{"string":[${entry}]}`, false],
  ['several top-level values', `${'{"string":[' + entry + ']}'}[1]01truefalse"s"{"color":[{"name":"c","value":"d"}]}`, true],
  ['numbers 1. and 1.e5 and -0', `{"float":[{"name":"a","value":"b","n":[1.,1.e5,-0,0.5E-3,2e-1]}]}`, true],
  ['number 1e+5', `{"float":[{"name":"a","value":"b","n":1e+5}]}`, false],
  ['number 01 inside an array', `{"float":[${entry},01]}`, false],
  ['a lone minus', `{"float":[${entry},-]}`, false],
  ['raw control characters in strings', '{"string":[{"name":"a\u0001\u001f\u007f","value":"\t\r\u000b"}]}', true],
  ['\\u without hex digits', '{"string":[{"name":"\\u","value":"\\u12"}]}', true],
  ['an unknown escape', `{"string":[${entry},{"name":"\\x","value":"b"}]}`, false],
  ['a raw newline then only white space and comments', '{"string":[{"name":"a\n  /* c */\n ","value":"b\n"}]}', true],
  ['a raw newline, a comment, then more content', '{"string":[{"name":"a\n/*c*/b","value":"x\n//c\n \n"}]}', true],
  ['a raw newline then content', `{"string":[${entry},{"name":"a\nb","value":"x"}]}`, false],
  ['a trailing comma in an array', `{"string":[${entry},{"name":"c","value":"d"},]}`, false],
  ['a trailing comma in an object', `{"string":[${entry},{"name":"c","value":"d",}]}`, false],
  ['a missing closing brace', `{"string":[${entry}]`, false],
  ['a missing comma', `{"string":[${entry} {"name":"c","value":"d"}]}`, false],
  ['a NUL after the document', `{"string":[${entry}]}\u0000`, false],
  ['an unterminated block comment', `{"string":[${entry}]}/* open`, false],
  ['a backslash outside strings', `{"string":[${entry}]}\\n`, false],
  ['non-ASCII white space', `{"string":[${entry}]}\u00a0`, false],
  ['escaped keys and duplicate members', '{"string":[{"na\\u006de":"x","name":"a","name":"b","value":"c","value":{"v":"w"}}],"string":[{"value":"v","name":"n"}]}', true],
  ['a value word cut short', `{"string":[${entry}],"x":nul}`, false],
];

test('edge texts: the single pass answers exactly where the tree has no error, and the default equals tree-sitter', () => {
  const dir = helpers.tempDir('scan-edges');
  const files = EDGE_TEXTS.map(([, text], i) => {
    const file = path.join(dir, `edge${i}.json`);
    fs.writeFileSync(file, text);
    return file;
  });
  const tree = scanAll(files, 'tree-sitter');
  const single = scanAll(files, 'single-pass');
  const both = scanAll(files, undefined);
  EDGE_TEXTS.forEach(([what, , answered], i) => {
    assert.ok(tree[i].length > 0, `${what}: tree-sitter finds no entries`);
    assert.deepEqual(both[i], tree[i], `${what}: the default scan differs from tree-sitter`);
    assert.deepEqual(single[i], answered ? tree[i] : [], `${what}: the single pass ${answered ? 'did not answer' : 'answered'}`);
  });
});
