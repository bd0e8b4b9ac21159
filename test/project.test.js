'use strict';
// Workspace detector, build profiles, projects, modules and products.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { ProjectDetector, Project, Module, Product } = require('..');
const { makeTree, osOrder, tempDir, detectorFor } = require('./helpers');

const PROJECT = '{ app: {}, modules: [] }';
const moduleProfile = (targets = '[{ name: "default" }]', extra = '') => `{ ${extra} targets: ${targets} }`;

// The workspace is a folder of its own in the temporary folder, so a test may add siblings.
const workspace = (layout) => makeTree(path.join(tempDir('project'), 'ws'), layout);
const folders = (objects) => objects.map((o) => o.getUri().fsPath);

test('detector: keeps the workspace URI; a plain path is not URI text', () => {
  const d = ProjectDetector.create('file:///home/user/ws');
  assert.equal(d.getWorkspaceFolder().fsPath, '/home/user/ws');
  assert.notEqual(d.getWorkspaceFolder(), d.getWorkspaceFolder());
  assert.equal(String(d.getWorkspaceFolder()), String(d.getWorkspaceFolder()));
  const plain = ProjectDetector.create('/home/user/ws');
  assert.equal(plain.getWorkspaceFolder().toString(), 'file:///');
  assert.equal(plain.getWorkspaceFolder().fsPath, '/');
  assert.notEqual(ProjectDetector.create('file:///a'), ProjectDetector.create('file:///a'));
});

test('build profiles: accepted and refused shapes and contents', () => {
  const cases = [
    ['{\n  // a comment\n  app: {},\n  modules: [],\n}\n', true],
    ['\uFEFF{"app":{"x":1},"modules":[{"srcPath":"a"}]}', true],
    ['{ app: {}, modules: {} }', false],
    ['{ modules: [] }', false],
    ['{ app: [], modules: [] }', false],
    ['[{ app: {}, modules: [] }]', false],
    ['', false],
    ['{ app: {}, modules: [] ', false],
    ['{ app: {}, modules: [] } x', false],
  ];
  for (const [content, accepted] of cases) {
    const root = workspace({ 'build-profile.json5': content });
    const project = Project.create(detectorFor(root), root);
    assert.equal(project !== null, accepted, JSON.stringify(content));
    if (project) {
      assert.equal(project.getBuildProfileContent(), content);
      assert.equal(project.getBuildProfileUri().fsPath, path.join(root, 'build-profile.json5'));
    }
  }
});

test('build profiles: the parsed tree converts with ascending keys and exact numbers', () => {
  const root = workspace({
    'build-profile.json5': `{ zeta: 1, alpha: 2, '10': 3, "2": 4, b: 1, a: 2, b: 3, app: { __proto__: { x: 1 } }, modules: [],
      inf: Infinity, nan: NaN, hex: 0x10, neg: -5, big: 18446744073709551615, over: 9007199254740993, half: 1.5 }`,
  });
  const project = Project.create(detectorFor(root), root);
  const tree = project.getParsedBuildProfile();
  assert.deepEqual(Object.keys(tree), ['2', '10', 'a', 'alpha', 'app', 'b', 'big', 'half', 'hex', 'inf', 'modules', 'nan', 'neg', 'over', 'zeta']);
  assert.equal(tree.b, 3);
  assert.equal(tree.inf, null);
  assert.equal(tree.nan, null);
  assert.equal(tree.hex, 16);
  assert.equal(tree.neg, -5);
  assert.equal(tree.big, '18446744073709551615');
  assert.equal(tree.over, 2 ** 53);
  assert.equal(tree.half, 1.5);
  assert.ok(Object.hasOwn(tree.app, '__proto__'), '__proto__ stays an own member');
  assert.equal(Object.getPrototypeOf(tree.app), Object.prototype);
  assert.deepEqual(tree.app.__proto__, { x: 1 });
  const again = project.getParsedBuildProfile();
  assert.notEqual(again, tree);
  tree.modules.push(1);
  assert.deepEqual(project.getParsedBuildProfile().modules, []);
});

test('reload: replaces content and tree together, keeps them when the file breaks', () => {
  const root = workspace({ 'build-profile.json5': PROJECT });
  const project = Project.create(detectorFor(root), root);
  const file = path.join(root, 'build-profile.json5');
  const uri = project.getBuildProfileUri().toString();
  fs.writeFileSync(file, '{ app: { v: 2 }, modules: [] }');
  assert.equal(project.getBuildProfileContent(), PROJECT, 'nothing changes before reload');
  assert.equal(Project.reload(project), undefined);
  assert.equal(project.getBuildProfileContent(), '{ app: { v: 2 }, modules: [] }');
  assert.deepEqual(project.getParsedBuildProfile().app, { v: 2 });
  for (const broken of ['{ app: 1, modules: [] }', 'not json5']) {
    fs.writeFileSync(file, broken);
    Project.reload(project);
    assert.deepEqual(project.getParsedBuildProfile().app, { v: 2 });
  }
  fs.rmSync(file);
  Project.reload(project);
  assert.equal(project.getBuildProfileContent(), '{ app: { v: 2 }, modules: [] }');
  assert.equal(project.getBuildProfileUri().toString(), uri);
});

test('findAll: finds project profiles in walk order, skips module profiles and pruned folders', () => {
  const root = workspace({
    a: { 'build-profile.json5': PROJECT, entry: { 'build-profile.json5': moduleProfile() }, b: { 'build-profile.json5': PROJECT } },
    c: { 'build-profile.json5': PROJECT },
    node_modules: { p: { 'build-profile.json5': PROJECT } },
    qv_modules: { 'build-profile.json5': PROJECT },
    '.hidden': { 'build-profile.json5': PROJECT },
    deep: { x: { '.cache': { 'build-profile.json5': PROJECT } } },
    broken: { 'build-profile.json5': '{ app: {}, modules: [' },
    dirnamed: { 'build-profile.json5': {} },
    linked: { symlink: 'c' },
    linkedProfile: { 'build-profile.json5': { symlink: '../c/build-profile.json5' } },
  });
  // Expected order: pre-order walk in the order the system lists each folder.
  const expected = [];
  const visit = (dir) => {
    for (const name of osOrder(dir)) {
      const full = path.join(dir, name);
      if (name === 'node_modules' || name === 'qv_modules' || name.startsWith('.')) continue;
      const st = fs.lstatSync(full);
      if (st.isDirectory()) visit(full);
      else if (name === 'build-profile.json5' && st.isFile() && !dir.endsWith('/entry') && !dir.endsWith('/broken')) expected.push(dir);
    }
  };
  visit(root);
  const detector = detectorFor(root);
  const projects = Project.findAll(detector);
  assert.deepEqual(folders(projects), expected);
  assert.deepEqual([...expected].sort(), [path.join(root, 'a'), path.join(root, 'a/b'), path.join(root, 'c')].sort());
  for (const p of projects) assert.equal(p.getProjectDetector(), detector);
  const again = Project.findAll(detector);
  assert.notEqual(again[0], projects[0]);
  assert.deepEqual(folders(again), folders(projects));
  // A linked folder is not entered by the walk, but create follows the link.
  assert.equal(Project.create(detector, path.join(root, 'linked')).getUri().fsPath, path.join(root, 'linked'));
});

test('findAll: a generated tree deeper than the open-handle limit is walked in the order of a plain walk', () => {
  // Folders over 25 levels deep with siblings at every level, so the walk has to set listings
  // aside and take folder handles again on its way back up; pruned names, links and module
  // profiles on the way. A small seeded generator keeps the tree the same every run.
  let seed = 7;
  const random = (n) => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return Math.floor((seed / 2 ** 32) * n);
  };
  // Random folder paths up to 35 levels deep over a few names, so they share prefixes and
  // every level has siblings; each ends in a project profile, a module profile or a link.
  const plain = ['a', 'b', 'c', 'src', 'x.y', 'Z'];
  const pruned = ['node_modules', '.git', 'qv_modules'];
  const layout = {};
  for (let n = 0; n < 400; n += 1) {
    let folder = layout;
    for (let d = 1 + random(35); d > 0; d -= 1) {
      const name = random(25) === 0 ? pruned[random(pruned.length)] : plain[random(plain.length)];
      folder[name] = folder[name] || {};
      folder = folder[name];
    }
    const end = random(4);
    if (end === 0) folder['build-profile.json5'] = PROJECT;
    if (end === 1) folder['build-profile.json5'] = moduleProfile();
    if (end === 2) folder[`link${n}`] = { symlink: random(2) ? '..' : '.' };
  }
  const root = workspace(layout);
  const expected = [];
  let deepest = 0;
  const visit = (dir, depth) => {
    deepest = Math.max(deepest, depth);
    for (const name of osOrder(dir)) {
      if (name === 'node_modules' || name === 'qv_modules' || name.startsWith('.')) continue;
      const full = path.join(dir, name);
      const st = fs.lstatSync(full);
      if (st.isDirectory()) visit(full, depth + 1);
      else if (name === 'build-profile.json5' && st.isFile() && fs.readFileSync(full, 'utf8') === PROJECT) expected.push(dir);
    }
  };
  visit(root, 0);
  assert.ok(deepest > 25 && expected.length > 30, `a tree ${deepest} deep with ${expected.length} projects`);
  assert.deepEqual(folders(Project.findAll(detectorFor(root))), expected);
});

test('findAll: roots that are files, missing, hidden or not local', () => {
  const root = workspace({ 'build-profile.json5': PROJECT, '.cache': { ws: { p: { 'build-profile.json5': PROJECT } } } });
  const fileRoot = ProjectDetector.create(pathToFileURL(path.join(root, 'build-profile.json5')).href);
  assert.deepEqual(folders(Project.findAll(fileRoot)), [root]);
  for (const url of [pathToFileURL(path.join(root, 'missing')).href, pathToFileURL(path.join(root, '.cache/ws')).href, 'ftp://server/ws']) {
    assert.deepEqual(Project.findAll(ProjectDetector.create(url)), [], url);
  }
});

test('findAll: a workspace root that is a symbolic link is followed, links below it are not', () => {
  const root = workspace({
    real: { a: { 'build-profile.json5': PROJECT }, b: { c: { 'build-profile.json5': PROJECT } }, inner: { symlink: 'a' } },
    link: { symlink: 'real' },
    chained: { symlink: 'link' },
  });
  for (const name of ['link', 'chained']) {
    const found = folders(Project.findAll(detectorFor(path.join(root, name))));
    // Paths stay below the link as given; the inner link is not entered.
    assert.deepEqual([...found].sort(), [path.join(root, name, 'a'), path.join(root, name, 'b/c')], name);
  }
  assert.deepEqual([...folders(Project.findAll(detectorFor(path.join(root, 'real'))))].sort(),
    [path.join(root, 'real/a'), path.join(root, 'real/b/c')]);
});

test('create: refuses folders without a project profile', () => {
  const root = workspace({ plain: {}, file: 'x', mod: { 'build-profile.json5': moduleProfile() } });
  const d = detectorFor(root);
  for (const location of ['plain', 'file', 'mod', 'missing']) assert.equal(Project.create(d, path.join(root, location)), null, location);
  fs.writeFileSync(path.join(root, 'build-profile.json5'), PROJECT);
  assert.equal(Project.create(d, pathToFileURL(root).href).getUri().fsPath, root);
});

function moduleWorkspace(modules, extra = {}) {
  return workspace({
    'build-profile.json5': `{ app: {}, modules: ${JSON.stringify(modules)} }`,
    entry: { 'build-profile.json5': moduleProfile() },
    ...extra,
  });
}

test('modules: located through srcPath, named from their own profile', () => {
  const root = moduleWorkspace([{ name: 'ignored', srcPath: 'entry' }]);
  const project = Project.create(detectorFor(root), root);
  const [module] = Module.findAll(project);
  assert.equal(module.getModuleName(), '');
  assert.equal(module.getUri().toString(), pathToFileURL(path.join(root, 'entry')).href);
  assert.equal(module.getBuildProfileUri().fsPath, path.join(root, 'entry/build-profile.json5'));
  assert.equal(module.getProject(), project);
  fs.writeFileSync(path.join(root, 'entry/build-profile.json5'), moduleProfile('[]', 'name: "entry",'));
  assert.equal(Module.findAll(project)[0].getModuleName(), 'entry', 'an empty targets array is enough');
});

test('modules: srcPath forms, duplicates and entries that stand for the project folder', () => {
  const root = moduleWorkspace([]);
  const lib = path.join(path.dirname(root), `${path.basename(root)}-lib`);
  fs.mkdirSync(lib);
  fs.writeFileSync(path.join(lib, 'build-profile.json5'), moduleProfile());
  const profile = path.join(root, 'build-profile.json5');
  const modules = [{ srcPath: 'entry' }, { srcPath: './entry' }, { srcPath: 'entry/' }, { srcPath: `../${path.basename(lib)}` },
    { srcPath: lib }, { name: 'x' }, 'entry', { srcPath: 5 }, { srcPath: 'missing' }];
  fs.writeFileSync(profile, `{ app: {}, modules: ${JSON.stringify(modules)} }`);
  const project = Project.create(detectorFor(root), root);
  const entry = path.join(root, 'entry');
  const found = Module.findAll(project);
  assert.deepEqual(folders(found), [entry, entry, entry, lib, lib]);
  assert.notEqual(Module.findAll(project)[0], found[0], 'each call makes new modules');
  // With a root "targets" array the project folder itself is a module, once per such entry.
  fs.writeFileSync(profile, `{ app: {}, targets: [], modules: ${JSON.stringify(modules)} }`);
  Project.reload(project);
  assert.deepEqual(folders(Module.findAll(project)), [entry, entry, entry, lib, lib, root, root, root]);
});

test('modules: create, refused profiles, reload and the module name', () => {
  const refused = { bad: { 'build-profile.json5': '{ targets: {} }' }, untargeted: { 'build-profile.json5': '{ name: "x" }' },
    broken: { 'build-profile.json5': '{ targets: [' }, none: {} };
  const root = moduleWorkspace([...Object.keys(refused), 'missing'].map((srcPath) => ({ srcPath })), refused);
  const project = Project.create(detectorFor(root), root);
  assert.deepEqual(Module.findAll(project), [], 'entries without a module profile are skipped');
  const entry = path.join(root, 'entry');
  const byPath = Module.create(project, entry);
  const byUrl = Module.create(project, pathToFileURL(entry).href);
  assert.ok(byPath.getUri().isEqual(byUrl.getUri()));
  assert.equal(byPath.getProject(), project);
  for (const location of [...Object.keys(refused).map((name) => path.join(root, name)), path.join(root, 'missing'), 'ftp://server/x', 'relative']) {
    assert.equal(Module.create(project, location), null, location);
  }
  const file = path.join(entry, 'build-profile.json5');
  fs.writeFileSync(file, moduleProfile('[{ name: "default" }, { name: "free" }]', 'name: "renamed",'));
  Module.reload(byPath);
  assert.equal(byPath.getParsedBuildProfile().targets.length, 2);
  assert.equal(byPath.getModuleName(), '', 'the name is read once');
  fs.writeFileSync(file, '{ name: "x" }');
  Module.reload(byPath);
  assert.equal(byPath.getParsedBuildProfile().targets.length, 2);
  assert.equal(byUrl.getParsedBuildProfile().targets.length, 1, 'objects reload independently');
  assert.throws(() => Module.reload(project), { message: 'Failed to recover `Module` type from napi value' });
});

function productModule(targets) {
  const root = workspace({ 'build-profile.json5': `{ app: {}, modules: [{ srcPath: "m" }] }`, m: { 'build-profile.json5': `{ targets: ${targets} }` } });
  const project = Project.create(detectorFor(root), root);
  return { root, module: Module.findAll(project)[0], folder: path.join(root, 'm') };
}

test('products: one per target, with default and listed folders', () => {
  const { module, folder } = productModule(`[
    { name: "default" },
    { name: "free", source: { sourceRoots: ["a/b", "./c/../d", 1] }, resource: { directories: ["res"] } },
    { name: "empty", source: { sourceRoots: [] }, resource: { directories: "res" } },
    { name: "odd", source: "x", resource: {} },
    "not an object",
    { name: "default", extra: true },
  ]`);
  const products = Product.findAll(module);
  assert.deepEqual(products.map((p) => p.getName()), ['default', 'free', 'empty', 'odd', '', 'default']);
  const dirs = (list) => list.map((u) => u.fsPath);
  const [main, free, empty, odd, unnamed, second] = products;
  assert.deepEqual(dirs(main.getSourceDirectories()), [path.join(folder, 'src/main')]);
  assert.deepEqual(dirs(main.getResourceDirectories()), [path.join(folder, 'src/main/resources')]);
  assert.deepEqual(dirs(free.getSourceDirectories()), [path.join(folder, 'a/b'), path.join(folder, 'd'), folder]);
  assert.deepEqual(dirs(free.getResourceDirectories()), [path.join(folder, 'res')]);
  assert.deepEqual(dirs(empty.getSourceDirectories()), [path.join(folder, 'src/empty')]);
  assert.deepEqual(dirs(empty.getResourceDirectories()), [path.join(folder, 'src/empty/resources')]);
  assert.deepEqual(dirs(odd.getSourceDirectories()), [path.join(folder, 'src/odd')]);
  assert.deepEqual(dirs(odd.getResourceDirectories()), [path.join(folder, 'src/odd/resources')]);
  assert.equal(unnamed.getCurrentTargetConfig(), 'not an object');
  assert.deepEqual(second.getCurrentTargetConfig(), { name: 'default' }, 'equal names find the first target');
  assert.deepEqual(free.getCurrentTargetConfig().resource, { directories: ['res'] });
  for (const p of products) assert.equal(p.getModule(), module);
});

test('products follow the module reload; names stay', () => {
  const { module, folder } = productModule('[{ name: "default" }, { name: "free" }]');
  const [, free] = Product.findAll(module);
  fs.writeFileSync(path.join(folder, 'build-profile.json5'), '{ targets: [{ name: "default" }] }');
  Module.reload(module);
  assert.equal(free.getCurrentTargetConfig(), null);
  assert.deepEqual(free.getSourceDirectories(), []);
  assert.deepEqual(free.getResourceDirectories(), []);
  assert.equal(free.getName(), 'free');
  assert.equal(Product.findAll(module).length, 1);
});
