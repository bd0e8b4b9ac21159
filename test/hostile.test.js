'use strict';
// Hostile workspaces: special files where documents are expected, very deep folders and
// documents, names that are not UTF-8, URLs that decode to NUL or "/", and very large files.
// Each gives the documented null, empty array or skipped entry. The addon calls run in a child
// process with a timeout, so that a hang or a crash fails one test and not the whole run, and
// the child's last act is a check that the process is still healthy.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { execFileSync } = require('node:child_process');
const helpers = require('./helpers');

const { makeTree, inChild, projectLayout, RESOURCES } = helpers;
const tempDir = () => helpers.tempDir('hostile');

// A project with one module and target whose resource root holds base/element; `profile` and
// `elements` are laid into the project folder and the element folder.
function project(dir, { profile, elements = {} } = {}) {
  makeTree(dir, projectLayout({ profile, resources: { base: { element: elements } } }));
  return { folder: dir, element: path.join(dir, RESOURCES, 'base/element') };
}

// In the child: the element directory of such a project, found from the top.
const elementDirectory = `
  function elementDirectory(folder) {
    const p = Project.create(detectorFor(folder), folder);
    const r = Resource.findAll(Product.findAll(Module.findAll(p)[0])[0])[0];
    return ElementDirectory.from(ResourceDirectory.findAll(r)[0]);
  }`;

test('special files where a build profile or an element file is expected', () => {
  const dir = tempDir();
  const kinds = {
    notUtf8: Buffer.from([0x7b, 0x20, 0xff, 0x7d]),
    pipe: { fifo: true },
    zero: { symlink: '/dev/zero' },
    dangling: { symlink: 'nowhere' },
    loop: { symlink: 'build-profile.json5' },
    directory: {},
  };
  for (const [kind, layout] of Object.entries(kinds)) {
    makeTree(path.join(dir, 'profiles', kind), { 'build-profile.json5': layout });
    makeTree(path.join(dir, 'modules', kind), { 'build-profile.json5': layout });
  }
  const loop = (name) => ({ [name]: { symlink: name } });
  const { folder, element } = project(path.join(dir, 'app'), {
    profile: `{ app: {}, modules: [{ srcPath: "entry" }, ${Object.keys(kinds).map((k) => `{ srcPath: "../modules/${k}" }`).join(', ')}] }`,
    elements: {
      'ok.json': '{ "string": [{ "name": "a", "value": "b" }] }',
      'pipe.json': { fifo: true },
      'zero.json': { symlink: '/dev/zero' },
      'dangling.json': { symlink: 'nowhere.json' },
      ...loop('loop.json'),
      'dir.json': {},
    },
  });
  const result = inChild(`
    ${elementDirectory}
    const detector = detectorFor(data.dir);
    const out = {};
    out.projects = Object.keys(data.kinds).map((k) => Project.create(detector, data.dir + '/profiles/' + k));
    out.found = Project.findAll(detector).map((p) => p.getUri().fsPath);
    out.modules = Module.findAll(Project.create(detector, data.folder)).map((m) => m.getUri().fsPath);
    const elements = elementDirectory(data.folder);
    out.listed = ElementJsonFile.findAll(elements).map((f) => f.getUri().fsPath);
    out.created = ['pipe', 'zero', 'dangling', 'loop', 'dir'].map((k) => ElementJsonFile.create(elements, data.element + '/' + k + '.json'));
    // A file that turns into a pipe or a device between reads reads as empty.
    const file = ElementJsonFile.create(elements, data.element + '/ok.json');
    out.before = file.getContent();
    const fs = require('node:fs');
    fs.renameSync(data.element + '/ok.json', data.element + '/ok.bak');
    require('node:child_process').execFileSync('mkfifo', [data.element + '/ok.json']);
    ElementJsonFile.reload(file);
    out.reloaded = [file.getContent(), ElementJsonFileReference.findAll(file).length];
    fs.rmSync(data.element + '/ok.json');
    fs.symlinkSync('/dev/zero', data.element + '/ok.json');
    ElementJsonFile.reload(file);
    out.reloaded.push(file.getContent(), ElementJsonFileReference.findAll(file).length);
    const p = Project.create(detector, data.folder);
    fs.renameSync(data.folder + '/build-profile.json5', data.folder + '/profile.bak');
    require('node:child_process').execFileSync('mkfifo', [data.folder + '/build-profile.json5']);
    Project.reload(p);
    out.profileKept = p.getBuildProfileContent().length > 0;
    done(out);
  `, { data: { dir, folder, element, kinds: Object.keys(kinds) } });
  assert.deepEqual(result.projects, Object.keys(kinds).map(() => null));
  assert.deepEqual(result.found, [folder]);
  assert.deepEqual(result.modules, [path.join(folder, 'entry')]);
  assert.deepEqual(result.listed, [path.join(element, 'ok.json')]);
  assert.deepEqual(result.created, [null, null, null, null, null]);
  assert.equal(result.before, '{ "string": [{ "name": "a", "value": "b" }] }');
  assert.deepEqual(result.reloaded, ['', 0, '', 0]);
  assert.equal(result.profileKept, true);
});

test('a folder tree 5,000 levels deep, its deepest project found and loaded to its entries', () => {
  const dir = tempDir();
  project(path.join(dir, 'top'));
  // Built in chunks with relative paths: the whole path, over 10,000 bytes, is longer than
  // PATH_MAX. The deepest project has a module with one element file.
  execFileSync('bash', ['-c', `
    set -e; cd "$1"; chunk=$(printf 'd/%.0s' $(seq 500))
    for i in $(seq 10); do mkdir -p "$chunk"; cd "$chunk"; done
    printf '{ app: {}, modules: [{ srcPath: "entry" }] }' > build-profile.json5
    mkdir -p entry/src/main/resources/base/element
    printf '{ targets: [{ name: "default" }] }' > entry/build-profile.json5
    printf '{ "string": [{ "name": "deep", "value": "yes" }] }' > entry/src/main/resources/base/element/string.json`,
  'deep', dir]);
  const shallow = path.join(dir, ...Array(100).fill('d'));
  fs.writeFileSync(path.join(shallow, 'build-profile.json5'), '{ app: {}, modules: [] }');
  const result = inChild(`
    const found = Project.findAll(detectorFor(data.dir));
    const deepest = found.find((p) => p.getUri().fsPath.length > 10000);
    const module = Module.findAll(deepest)[0];
    const resource = Resource.findAll(Product.findAll(module)[0])[0];
    const directories = ResourceDirectory.findAll(resource);
    const files = ElementJsonFile.findAll(ElementDirectory.from(directories[0]));
    const references = ElementJsonFileReference.findAll(files[0]).map((r) => r.toVexFormat());
    // Reading again by the long path works as well.
    require('node:child_process').execFileSync('bash', ['-c', 'cd "$1"; for i in $(seq 10); do cd "$2"; done; ' +
      'printf "{ app: { again: 1 }, modules: [] }" > build-profile.json5', 'again', data.dir, 'd/'.repeat(500)]);
    Project.reload(deepest);
    done({
      found: found.map((p) => p.getUri().fsPath.slice(data.dir.length)).map((p) => (p === '/top' ? p : p.length)).sort(),
      profile: deepest.getBuildProfileContent(),
      module: module.getModuleName(),
      directories: directories.map((d) => d.getUri().fsPath.endsWith('/resources/base')),
      files: files.map((f) => [f.getUri().fsPath.endsWith('/element/string.json'), f.getContent().length]),
      references,
    });
  `, { data: { dir } });
  assert.deepEqual(result, {
    found: ['/top', 10000, 200],
    profile: '{ app: { again: 1 }, modules: [] }',
    module: '',
    directories: [true],
    files: [[true, '{ "string": [{ "name": "deep", "value": "yes" }] }'.length]],
    references: ['app.string.deep'],
  });
});

test('a project 120 levels deep is found with few descriptors to spare', () => {
  const dir = tempDir();
  const depth = 120;
  const deep = path.join(dir, ...Array(depth).fill('d'));
  makeTree(deep, { 'build-profile.json5': '{ app: {}, modules: [] }' });
  // The descriptors a child holds once the addon is loaded, then a limit that leaves a few
  // more than the walk's own handles need but far fewer than one per level.
  const { open } = inChild("done({ open: require('node:fs').readdirSync('/proc/self/fd').length });");
  const fileLimit = open + 16;
  const result = inChild(`
    done({ found: Project.findAll(detectorFor(data.dir)).map((p) => p.getUri().fsPath) });
  `, { data: { dir }, fileLimit });
  assert.deepEqual(result.found, [deep], `under ulimit -n ${fileLimit}`);
});

test('folders and files swapped for links while the search runs are never read through', () => {
  // A mutator process keeps swapping a real folder of the workspace, and an element file, for
  // links to look-alikes outside it with atomic renames, for a few seconds, while the child
  // searches again and again. Whatever the timing, no project or file content may come from
  // outside the workspace.
  const dir = tempDir();
  const inside = '{ app: { side: "inside" }, modules: [] }';
  const outside = '{ app: { side: "outside" }, modules: [] }';
  const insideEntry = '{ "string": [{ "name": "side", "value": "inside" }] }';
  const outsideEntry = '{ "string": [{ "name": "side", "value": "outside" }] }';
  const { folder, element } = project(path.join(dir, 'ws/app'), { elements: { 'string.json': insideEntry } });
  const look = { 'build-profile.json5': inside, p: { 'build-profile.json5': inside } };
  makeTree(path.join(dir, 'ws/a'), look);
  makeTree(path.join(dir, 'outside'), {
    'build-profile.json5': outside, p: { 'build-profile.json5': outside }, 'string.json': outsideEntry,
  });
  makeTree(path.join(dir, 'hold'), {});
  fs.symlinkSync(path.join(dir, 'outside'), path.join(dir, 'ws/a.link'));
  fs.symlinkSync(path.join(dir, 'outside/string.json'), path.join(element, 'string.link'));
  const mutator = `
    const fs = require('node:fs');
    const [dir, element] = process.argv.slice(1);
    const swap = (real, link, held) => {
      fs.renameSync(real, held);   // the real one out of the way,
      fs.renameSync(link, real);   // the link in its place,
      fs.renameSync(real, link);   // and back again
      fs.renameSync(held, real);
    };
    fs.writeFileSync(dir + '/started', '');
    let rounds = 0;
    for (const end = Date.now() + 2500; Date.now() < end; rounds += 1) {
      swap(dir + '/ws/a', dir + '/ws/a.link', dir + '/hold/a');
      swap(element + '/string.json', element + '/string.link', dir + '/hold/string.json');
    }
    fs.writeFileSync(dir + '/rounds', String(rounds));
  `;
  const result = inChild(`
    ${elementDirectory}
    const fs = require('node:fs');
    const mutator = require('node:child_process').spawn(process.execPath, ['-e', data.mutator, data.dir, data.element],
      { stdio: 'ignore' });
    const out = { searches: 0, listings: 0, fromOutside: [] };
    try {
      for (const end = Date.now() + 10000; !fs.existsSync(data.dir + '/started') && Date.now() < end;);
      const detector = detectorFor(data.dir + '/ws');
      const elements = elementDirectory(data.folder);
      for (const end = Date.now() + 3000; Date.now() < end;) {
        for (const p of Project.findAll(detector)) {
          const text = p.getBuildProfileContent();
          if (text.includes('outside') || !p.getUri().fsPath.startsWith(data.dir + '/ws/')) out.fromOutside.push(p.getUri().fsPath);
        }
        out.searches += 1;
        for (const f of ElementJsonFile.findAll(elements)) {
          if (f.getContent().includes('outside')) out.fromOutside.push(f.getUri().fsPath);
        }
        out.listings += 1;
      }
      // The mutator stops by itself; wait for its count of swaps.
      for (const end = Date.now() + 10000; !fs.existsSync(data.dir + '/rounds') && Date.now() < end;);
    } finally {
      mutator.kill();
    }
    done(out);
  `, { timeout: 60000, data: { dir, folder, element, mutator } });
  const rounds = Number(fs.readFileSync(path.join(dir, 'rounds'), 'utf8'));
  assert.ok(rounds > 100 && result.searches > 100, `${rounds} swaps during ${result.searches} searches`);
  assert.deepEqual(result.fromOutside.slice(0, 5), [], `${result.fromOutside.length} results from outside in ${result.searches} searches`);
});

test('documents nested 100,000 levels deep', () => {
  const dir = tempDir();
  const depth = 100000;
  const arrays = `${'['.repeat(depth)}${']'.repeat(depth)}`;
  const objects = `${'{"a":'.repeat(depth)}1${'}'.repeat(depth)}`;
  const elements = {
    'arrays.json': `{ "string": [{ "name": "n", "value": "v" }], "deep": ${arrays} }`,
    'objects.json': `{ "string": [{ "name": "n", "value": "v", "x": ${objects} }] }`,
    'unclosed.json': '['.repeat(depth),
  };
  const { folder, element } = project(path.join(dir, 'app'), { elements });
  makeTree(path.join(dir, 'deep-profile'), { 'build-profile.json5': `{ app: {}, modules: [], x: ${arrays} }` });
  makeTree(path.join(dir, 'deep-module'), { 'build-profile.json5': `{ targets: [${objects}] }` });
  const result = inChild(`
    ${elementDirectory}
    const detector = detectorFor(data.dir);
    const out = { project: Project.create(detector, data.dir + '/deep-profile') };
    out.module = Module.create(Project.create(detector, data.folder), data.dir + '/deep-module');
    const files = ElementJsonFile.findAll(elementDirectory(data.folder));
    out.files = files.map((f) => {
      let parsed;
      try {
        parsed = f.parse() === null ? 'null' : 'value';
      } catch (e) {
        parsed = e instanceof Error ? 'Error' : 'thrown';
      }
      return [require('node:path').basename(f.getUri().fsPath), f.getContent().length,
        ElementJsonFileReference.findAll(f).map((r) => r.toVexFormat()), parsed];
    }).sort();
    done(out);
  `, { data: { dir, folder, element } });
  assert.equal(result.project, null);
  assert.equal(result.module, null);
  // Too deep for the JSON5 reader: parse() refuses it (null or an Error) without harm, while
  // the reference scan, which never descends that far, still finds the entries.
  for (const [, , , parsed] of result.files) assert.ok(['null', 'Error'].includes(parsed), parsed);
  assert.deepEqual(result.files.map(([name, length, references]) => [name, length, references]), [
    ['arrays.json', elements['arrays.json'].length, ['app.string.n']],
    ['objects.json', elements['objects.json'].length, ['app.string.n']],
    ['unclosed.json', depth, []],
  ]);
});

test('file and folder names that are not valid UTF-8', () => {
  const dir = tempDir();
  const raw = (...parts) => Buffer.concat(parts.map((p) => (Buffer.isBuffer(p) ? p : Buffer.from(p))));
  const bad = Buffer.from([0xff, 0xfe]);
  const ok = '{ "string": [{ "name": "a", "value": "b" }] }';
  const { folder, element } = project(path.join(dir, 'app'), { elements: { 'ok.json': ok } });
  const resources = path.join(folder, 'entry/src/main/resources');
  const make = (buffer, content) => {
    if (content === undefined) fs.mkdirSync(buffer, { recursive: true });
    else fs.writeFileSync(buffer, content);
  };
  // A project in a folder whose name is not UTF-8, element files and a resource directory
  // named so, and a JSON file whose content is not UTF-8.
  make(raw(dir, '/', bad));
  make(raw(dir, '/', bad, '/build-profile.json5'), '{ app: {}, modules: [] }');
  make(raw(element, '/', bad, '.json'), '{ "string": [{ "name": "x", "value": "y" }] }');
  make(raw(element, '/a', bad, 'b.json'), '{}');
  make(raw(resources, '/zh_', bad));
  make(raw(resources, '/', bad, '/element'));
  fs.writeFileSync(path.join(element, 'latin1.json'), Buffer.from('{ "string": [{ "name": "\xe9", "value": "v" }] }', 'latin1'));
  const result = inChild(`
    ${elementDirectory}
    const detector = detectorFor(data.dir);
    const elements = elementDirectory(data.folder);
    const files = ElementJsonFile.findAll(elements);
    const resource = ResourceDirectory.findAll(elements.getResourceDirectory().getResource()).map((d) => d.getUri().fsPath);
    done({
      projects: Project.findAll(detector).map((p) => p.getUri().fsPath),
      files: files.map((f) => [f.getUri().fsPath.slice(data.element.length), f.getContent().length]).sort(),
      directories: resource,
      fromText: [Uri.file(data.dir + '/\\uFFFD').fsPath.endsWith('\\uFFFD'), Uri.file('/\\uD800').toString()],
    });
  `, { data: { dir, folder, element } });
  // Names are turned into text with U+FFFD, so the folder or file they name cannot be reached
  // again: such entries are skipped. Content that is not UTF-8 reads as empty.
  assert.deepEqual(result.projects, [folder]);
  assert.deepEqual(result.files, [['/latin1.json', 0], ['/ok.json', ok.length]]);
  assert.deepEqual(result.directories, [path.join(resources, 'base')]);
  assert.deepEqual(result.fromText, [true, 'file:///%EF%BF%BD']);
});

test('URLs whose paths decode to NUL or to "/"', () => {
  const dir = tempDir();
  const { folder } = project(path.join(dir, 'app'));
  const href = pathToFileURL(folder).href;
  const slashed = href.replace(/\/app$/, '%2Fapp');
  const result = inChild(`
    const nul = ProjectDetector.create(data.href + '%00x');
    const slashed = ProjectDetector.create(data.slashed);
    const plain = detectorFor(data.folder);
    done({
      nulPath: nul.getWorkspaceFolder().fsPath,
      nulProjects: Project.findAll(nul).length,
      nulCreate: [Project.create(plain, data.href + '%00'), Project.create(plain, data.folder + '\\0'),
        Module.create(Project.create(plain, data.folder), data.href + '/entry%00')],
      nulElement: Uri.parse('file:///a%00b').fsPath,
      slashedPath: slashed.getWorkspaceFolder().fsPath,
      slashedProjects: Project.findAll(slashed).map((p) => p.getUri().fsPath),
      slashedCreate: Project.create(plain, data.slashed).getUri().fsPath,
      slashedBasename: Uri.basename(Uri.parse(data.slashed)),
    });
  `, { data: { folder, href, slashed } });
  assert.equal(result.nulPath, `${folder}\0x`);
  assert.equal(result.nulProjects, 0);
  assert.deepEqual(result.nulCreate, [null, null, null]);
  assert.equal(result.nulElement, '/a\0b');
  // "%2F" decodes to a separator in the file-system path, so it names the same folder.
  assert.equal(result.slashedPath, folder);
  assert.deepEqual(result.slashedProjects, [folder]);
  assert.equal(result.slashedCreate, folder);
  assert.equal(result.slashedBasename, slashed.slice(slashed.lastIndexOf('/') + 1));
});

test('a 50 MB element file and a 10 MB build profile', () => {
  const dir = tempDir();
  const entries = Array.from({ length: 20000 }, (_, i) => `{"name":"n${i}","value":"v${i}"}`).join(',');
  const filler = 'é'.repeat(25 * 1024 * 1024); // 50 MB of two-byte characters
  const big = `{"string":[${entries},{"name":"big","value":"${filler}"},{"name":"last","value":"z"}]}`;
  const members = Array.from({ length: 150000 }, (_, i) => `k${i}: "${'v'.repeat(50)}"`).join(',\n');
  const profile = `// ${'c'.repeat(2 * 1024 * 1024)}\n{ app: { ${members} }, modules: [{ srcPath: "entry" }] }`;
  const { folder } = project(path.join(dir, 'app'), { profile, elements: { 'big.json': big } });
  const result = inChild(`
    ${elementDirectory}
    const p = Project.create(detectorFor(data.folder), data.folder);
    const file = ElementJsonFile.findAll(elementDirectory(data.folder))[0];
    const references = ElementJsonFileReference.findAll(file);
    const last = references[references.length - 1];
    const bigEntry = references[references.length - 2];
    done({
      profileLength: p.getBuildProfileContent().length,
      appMembers: Object.keys(p.getParsedBuildProfile().app).length,
      contentLength: file.getContent().length,
      references: references.length,
      bigValue: [bigEntry.getValueStart(), bigEntry.getValueEnd()],
      last: [last.toVexFormat(), last.getNameStart()],
      parsed: file.parse().string.length,
    });
  `, { timeout: 120000, data: { folder } });
  const offset = big.indexOf('"big"') + 5 + 9; // ,"value": after the name
  assert.ok(Buffer.byteLength(big) > 50 * 1024 * 1024 && Buffer.byteLength(profile) > 10 * 1024 * 1024);
  assert.equal(result.profileLength, profile.length);
  assert.equal(result.appMembers, 150000);
  assert.equal(result.contentLength, big.length);
  assert.equal(result.references, 20002);
  assert.deepEqual(result.bigValue, [offset, offset + filler.length + 2]);
  assert.deepEqual(result.last, ['app.string.last', big.length - '"last","value":"z"}]}'.length]);
  assert.equal(result.parsed, 20002);
});

test('an element file whose syntax errors make error recovery slow', () => {
  // Entries without the commas between them: tree-sitter's error recovery grows one error
  // node over the whole rest of the file, at a cost quadratic in its length. Unbounded, this
  // 2 MB file would hold the calling thread for minutes.
  const dir = tempDir();
  const entries = Array.from({ length: 60000 }, (_, i) => `{"name":"n${i}","value":"v${i}"}`).join('\n');
  const { folder } = project(path.join(dir, 'app'), {
    elements: { 'broken.json': `{"string":[${entries}]}`, 'ok.json': '{"string":[{"name":"a","value":"b"}]}' },
  });
  const result = inChild(`
    ${elementDirectory}
    const files = ElementJsonFile.findAll(elementDirectory(data.folder));
    const found = files.map((f) => [require('node:path').basename(f.getUri().fsPath), ElementJsonFileReference.findAll(f).length]).sort();
    // The same file, mended: its parser starts afresh rather than resuming the abandoned parse.
    const broken = files.find((f) => f.getUri().fsPath.endsWith('broken.json'));
    require('node:fs').writeFileSync(broken.getUri().fsPath, '{"color":[{"name":"c","value":"#fff"}]}');
    ElementJsonFile.reload(broken);
    done({ found, mended: ElementJsonFileReference.findAll(broken).map((r) => r.toJsonFormat()) });
  `, { timeout: 60000, data: { folder } });
  // The scan gives up on the broken file (no entries, as for text that is not JSON).
  assert.deepEqual(result, { found: [['broken.json', 0], ['ok.json', 1]], mended: ['$color:c'] });
});

test('the parse budget: hard well-formed texts keep their entries through tree-sitter, broken ones give none', () => {
  // Every text goes through tree-sitter here (the single-pass scan would answer for the
  // well-formed ones before the budget matters). The well-formed cases are the costliest
  // structures for the parser: deep nesting and dense one-character values.
  const dir = tempDir();
  const entry = '{"name":"n","value":"v"}';
  const depth = 200000;
  const entries = Array.from({ length: 20000 }, (_, i) => `{"name":"n${i}","value":"v${i}"}`);
  let seed = 3;
  const random = (n) => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return Math.floor((seed / 2 ** 32) * n);
  };
  const cases = {
    'nested.json': [`{"string":[${entry}],"deep":${'['.repeat(depth)}${']'.repeat(depth)}}`, 1],
    'objects.json': [`{"string":[${entry}],"deep":${'{"a":'.repeat(depth / 2)}1${'}'.repeat(depth / 2)}}`, 1],
    'dense.json': [`{"string":[${entry}],"x":[${Array(400000).fill('0').join(',')}]}`, 1],
    'commented.json': [`// header\n{"string":[${entries.join(', /* c */\n')}]}`, entries.length],
    // A file being edited: one missing comma costs tree-sitter's recovery little.
    'one-gap.json': [`{"string":[${entries.slice(0, 10000).join(',')}\n${entries.slice(10000).join(',')}]}`, null],
    'no-commas.json': [`{"string":[${entries.join('\n')}]}`, 0],
    'punctuation.json': [Array.from({ length: 300000 }, () => '{}[]:,"a1 '[random(10)]).join(''), 0],
  };
  const { folder } = project(path.join(dir, 'app'), { elements: Object.fromEntries(Object.entries(cases).map(([k, [text]]) => [k, text])) });
  const result = inChild(`
    ${elementDirectory}
    const out = {};
    for (const f of ElementJsonFile.findAll(elementDirectory(data.folder))) {
      out[require('node:path').basename(f.getUri().fsPath)] = [ElementJsonFileReference.findAll(f).length, ElementJsonFileReference.findAll(f).length];
    }
    done(out);
  `, { timeout: 120000, data: { folder }, env: { ...process.env, QPD_ELEMENT_SCAN: 'tree-sitter' } });
  for (const [name, [, expected]] of Object.entries(cases)) {
    const [first, again] = result[name];
    assert.equal(again, first, `${name}: the same answer on the second scan`);
    if (expected === null) assert.ok(first >= 10000, `${name}: ${first} entries`);
    else assert.equal(first, expected, name);
  }
});

test('the parse budget does not depend on time: a parse held up for seconds still finishes', (t) => {
  // The child is stopped for three seconds while it scans a deep file through tree-sitter
  // again and again; a budget counted in time would give up the scan that was held up.
  if (process.env.QPD_SANITIZED_ADDON) return t.skip('one run under the sanitizers is enough, and slow enough already');
  const dir = tempDir();
  const depth = 20000;
  const { folder } = project(path.join(dir, 'app'), {
    elements: { 'deep.json': `{"string":[{"name":"n","value":"v"}],"deep":${'['.repeat(depth)}${']'.repeat(depth)}}` },
  });
  const result = inChild(`
    ${elementDirectory}
    const file = ElementJsonFile.findAll(elementDirectory(data.folder))[0];
    const stopper = require('node:child_process').spawn('sh', ['-c',
      'sleep 0.3; kill -STOP ' + process.pid + '; sleep 3; kill -CONT ' + process.pid], { stdio: 'ignore' });
    const counts = [];
    const start = Date.now();
    while (Date.now() - start < 5000) counts.push(ElementJsonFileReference.findAll(file).length);
    stopper.unref();
    done({ counts: [...new Set(counts)], scans: counts.length, elapsed: Date.now() - start });
  `, { timeout: 60000, data: { folder }, env: { ...process.env, QPD_ELEMENT_SCAN: 'tree-sitter' } });
  assert.ok(result.elapsed >= 5000 && result.scans > 10, `${result.scans} scans in ${result.elapsed} ms`);
  assert.deepEqual(result.counts, [1]);
});

test('sparse files of 1 TB and just past 64 MiB read as unreadable, a file of 64 MiB is read', () => {
  // truncate makes them without using disk space; the addon must not try to hold them.
  const dir = tempDir();
  const limit = 64 * 1024 * 1024;
  const good = '{ "string": [{ "name": "a", "value": "b" }] }';
  const { folder, element } = project(path.join(dir, 'app'), { elements: { 'good.json': good, 'reloaded.json': good } });
  makeTree(path.join(dir, 'huge'), { 'build-profile.json5': '' });
  makeTree(path.join(dir, 'over'), { 'build-profile.json5': '' });
  const sparse = (file, size) => execFileSync('truncate', ['-s', String(size), file]);
  sparse(path.join(dir, 'huge/build-profile.json5'), '1T');
  sparse(path.join(dir, 'over/build-profile.json5'), limit + 1);
  sparse(path.join(element, 'huge.json'), '1T');
  sparse(path.join(element, 'over.json'), limit + 1);
  sparse(path.join(element, 'limit.json'), limit);
  const result = inChild(`
    ${elementDirectory}
    const fs = require('node:fs');
    const { execFileSync } = require('node:child_process');
    const name = (f) => require('node:path').basename(f.getUri().fsPath);
    const detector = detectorFor(data.dir);
    const out = {};
    out.found = Project.findAll(detector).map((p) => p.getUri().fsPath);
    out.created = [Project.create(detector, data.dir + '/huge'), Project.create(detector, data.dir + '/over')];
    const elements = elementDirectory(data.folder);
    out.listed = ElementJsonFile.findAll(elements).map((f) => [name(f), f.getContent().length]).sort();
    out.createdFiles = ['huge', 'over', 'limit'].map((k) => ElementJsonFile.create(elements, data.element + '/' + k + '.json').getContent().length);
    out.scanned = ElementJsonFileReference.findAll(ElementJsonFile.create(elements, data.element + '/huge.json')).length;
    // A file that grows past the bound after it was read: reload empties an element file and
    // keeps a project's last good profile.
    const file = ElementJsonFile.create(elements, data.element + '/reloaded.json');
    execFileSync('truncate', ['-s', '1T', data.element + '/reloaded.json']);
    ElementJsonFile.reload(file);
    out.reloaded = file.getContent();
    const p = Project.create(detector, data.folder);
    execFileSync('truncate', ['-s', '1T', data.folder + '/build-profile.json5']);
    Project.reload(p);
    out.profileKept = p.getBuildProfileContent();
    done(out);
  `, { timeout: 60000, data: { dir, folder, element } });
  assert.deepEqual(result.found, [folder]);
  assert.deepEqual(result.created, [null, null]);
  assert.deepEqual(result.listed, [['good.json', good.length], ['huge.json', 0], ['limit.json', limit], ['over.json', 0],
    ['reloaded.json', good.length]]);
  assert.deepEqual(result.createdFiles, [0, 0, limit]);
  assert.equal(result.scanned, 0);
  assert.equal(result.reloaded, '');
  assert.equal(result.profileKept, '{ app: {}, modules: [{ srcPath: "entry" }] }');
});

test('a file that cannot be allocated costs that file only, never the whole call', (t) => {
  // The child caps its own address space a little above what it uses and fills it from
  // JavaScript, leaving a few megabytes: a 60 MiB file (within the size bound) cannot be held
  // then, a small one can.
  if (process.env.QPD_SANITIZED_ADDON) return t.skip('the sanitizer runtime needs an uncapped address space');
  try {
    execFileSync('prlimit', ['--version'], { stdio: 'ignore' });
  } catch {
    return t.skip('no prlimit command');
  }
  const dir = tempDir();
  const good = '{ "string": [{ "name": "a", "value": "b" }] }';
  const { folder, element } = project(path.join(dir, 'app'), { elements: { 'good.json': good, 'reloaded.json': good } });
  makeTree(path.join(dir, 'big'), { 'build-profile.json5': '' });
  const size = 60 * 1024 * 1024;
  execFileSync('truncate', ['-s', String(size), path.join(dir, 'big/build-profile.json5'), path.join(element, 'big.json')]);
  const result = inChild(`
    ${elementDirectory}
    const { execFileSync } = require('node:child_process');
    const detector = detectorFor(data.dir);
    const elements = elementDirectory(data.folder);
    const reloaded = ElementJsonFile.create(elements, data.element + '/reloaded.json');
    execFileSync('truncate', ['-s', String(data.size), data.element + '/reloaded.json']);
    const used = Number(/VmSize:\\s*(\\d+) kB/.exec(require('node:fs').readFileSync('/proc/self/status', 'utf8'))[1]) * 1024;
    execFileSync('prlimit', ['--pid', String(process.pid), '--as=' + (used + 512 * 1024 * 1024) + ':unlimited']);
    const hoard = [];
    try { for (;;) hoard.push(Buffer.alloc(4 << 20, 1)); } catch {}
    hoard.splice(0, 6);
    const out = {};
    const attempt = (what, f) => { try { out[what] = f(); } catch (e) { out[what] = 'threw: ' + e.message; } };
    attempt('found', () => Project.findAll(detector).map((x) => x.getUri().fsPath));
    attempt('created', () => Project.create(detector, data.dir + '/big'));
    attempt('listed', () => ElementJsonFile.findAll(elements).map((f) => [f.getUri().fsPath.slice(data.element.length), f.getContent().length]).sort());
    attempt('createdFile', () => ElementJsonFile.create(elements, data.element + '/big.json').getContent().length);
    attempt('reloaded', () => { ElementJsonFile.reload(reloaded); return reloaded.getContent().length; });
    hoard.length = 0;
    global.gc();
    execFileSync('prlimit', ['--pid', String(process.pid), '--as=unlimited:unlimited']);
    done(out);
  `, { timeout: 60000, data: { dir, folder, element, size } });
  assert.deepEqual(result, {
    found: [folder],
    created: null,
    listed: [['/big.json', 0], ['/good.json', good.length], ['/reloaded.json', 0]],
    createdFile: 0,
    reloaded: 0,
  });
});
