'use strict';
// The published package: `npm pack` makes the prebuilt binary (its prepack step) and packs it;
// installed into a fresh project with install scripts skipped, and no build folder, it loads,
// answers, runs its command and type-checks. Without any binary it says what it looked for.
// The prebuild, made in a Debian 11 root, needs nothing newer than glibc 2.28's own libraries,
// and the packed package works in a plain Debian 11 system as it does here.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { startServer } = require('./lsp-client');
const { tempDir } = require('./helpers');
const { portabilityFaults, readRequirements, ADDON_EXPORTS } = require('../scripts/elf');

const root = path.join(__dirname, '..');
const npmCli = process.env.npm_execpath && /\.[cm]?js$/.test(process.env.npm_execpath) ? process.env.npm_execpath : null;

function npm(args, cwd, env = process.env) {
  const r = npmCli
    ? spawnSync(process.execPath, [npmCli, ...args], { cwd, env, encoding: 'utf8' })
    : spawnSync('npm', args, { cwd, env, encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout || '', stderr: r.stderr || '', error: r.error };
}

function node(args, cwd) {
  const r = spawnSync(process.execPath, args, { cwd, encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

const hasBuildTools = () => ['cmake', 'c++'].every((tool) => spawnSync(tool, ['--version']).status === 0);
const skipReason = () => (!process.env.CI && !hasBuildTools() ? 'no cmake or C++ compiler here to build with' : null);

// The prebuild is compiled in a Debian 11 root, which only root can make and enter; elsewhere
// (not in CI) it is made with this machine's compiler and the checks of its portability skip.
const asRoot = process.getuid && process.getuid() === 0;
const portable = process.platform === 'linux' && process.arch === 'x64' && (asRoot || process.env.CI);
const notPortable = !portable && 'the portable prebuild is made in a Debian 11 root, which needs root (and Linux x64)';
// A Node linked to a shared libnode (Debian's own build, which runs the suite on Node 18) cannot
// be copied into the Debian 11 root on its own.
const sharedNode = fs.readFileSync('/proc/self/maps', 'utf8').includes('/libnode.so')
  && 'this node is a build with a shared libnode, which cannot be copied into the Debian 11 root';
const packEnv = portable ? process.env : { ...process.env, QPD_PREBUILD_TOOLCHAIN: 'host' };

const tmp = tempDir('pack');
const jsonOf = (stdout) => JSON.parse(stdout.slice(stdout.search(/^\[$/m)));

// The runtime dependencies and theirs, as installed in node_modules.
function runtimeDependencies() {
  const found = new Set();
  const visit = (dir) => {
    const pkg = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
    for (const name of Object.keys(pkg.dependencies || {})) {
      if (found.has(name)) continue;
      found.add(name);
      visit(path.join(root, 'node_modules', name));
    }
  };
  visit(root);
  return [...found];
}

// Packs the package (its prepack step builds the prebuild) and its runtime dependencies, once.
let packed = null;
function pack() {
  if (packed) return packed;
  const r = npm(['pack', '--json', '--pack-destination', tmp], root, packEnv);
  assert.equal(r.status, 0, r.stderr);
  const [info] = jsonOf(r.stdout);
  // The dependencies come packed from the local copies, so installing needs no network. Their
  // own prepack scripts would rebuild them from a git checkout (and clean the copies): skipped.
  const deps = npm(['pack', '--json', '--ignore-scripts', '--pack-destination', tmp,
    ...runtimeDependencies().map((name) => path.join(root, 'node_modules', name))], tmp);
  assert.equal(deps.status, 0, deps.stderr);
  const tarballs = [info.filename, ...jsonOf(deps.stdout).map((d) => d.filename)].map((f) => path.join(tmp, f));
  // The prebuild as packed, for reading its ELF headers.
  const extracted = path.join(tmp, 'extracted');
  fs.mkdirSync(extracted);
  const untar = spawnSync('tar', ['-xzf', tarballs[0], '-C', extracted], { encoding: 'utf8' });
  assert.equal(untar.status, 0, untar.stderr);
  const prebuild = path.join(extracted, 'package', 'prebuilds', `${process.platform}-${process.arch}`,
    'quorin-project-detector.napi.glibc.node');
  const workspacePrebuild = path.join(path.dirname(prebuild), 'workspace', 'quorin_workspace.node');
  packed = { files: info.files.map((f) => f.path), tarballs, prebuild, binaries: [prebuild, workspacePrebuild] };
  return packed;
}

function newApp(name) {
  const app = path.join(tmp, name);
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), '{"name":"app","private":true}\n');
  return app;
}

test('the packed package installs without scripts, loads its prebuild and works', { timeout: 15 * 60 * 1000 }, async (t) => {
  if (skipReason()) return t.skip(skipReason());
  const { files, tarballs } = pack();
  const prebuild = `prebuilds/${process.platform}-${process.arch}/quorin-project-detector.napi.glibc.node`;
  for (const f of ['index.js', 'index.mjs', 'index.d.ts', 'bin/quorin-detect.js', 'scripts/install.js', 'scripts/build.js',
    'scripts/logged-run.js', 'scripts/prebuild.js', 'scripts/elf.js', 'scripts/debian-root.sh', 'CMakeLists.txt', 'package.json', 'README.md', 'LICENSE', 'examples/tour.js',
    'examples/notes-app/build-profile.json5', prebuild]) {
    assert.ok(files.includes(f), `${f} is packed`);
  }
  assert.ok(files.some((f) => f.startsWith('src/') && f.endsWith('.cc')), 'the sources are packed for a source build');
  for (const f of files) assert.doesNotMatch(f, /^(test|build|node_modules|bench|\.ci)\//, `${f} is not packed`);
  // Scripts for development need the tests and tools of a clone, so they stay out.
  for (const f of ['scripts/fuzz.sh', 'scripts/test-asan.sh', 'scripts/build-asan.sh', 'scripts/leak-check.js',
    'scripts/sanitized-addon.js']) {
    assert.ok(!files.includes(f), `${f} is not packed`);
  }

  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  // The loader, and the language server's protocol library.
  assert.deepEqual(Object.keys(pkg.dependencies), ['node-gyp-build', 'vscode-languageserver', 'vscode-languageserver-textdocument']);

  const app = newApp('prebuilt');
  const installed = npm(['install', '--ignore-scripts', '--offline', '--no-audit', '--no-fund', '--no-package-lock',
    ...tarballs], app);
  assert.equal(installed.status, 0, installed.stderr);
  const pkgDir = path.join(app, 'node_modules', 'quorin-project-detector');
  assert.ok(!fs.existsSync(path.join(pkgDir, 'build')), 'no install step ran, so nothing was built');

  const ws = path.join(tmp, 'ws');
  fs.mkdirSync(path.join(ws, 'entry', 'src', 'main', 'resources', 'base', 'element'), { recursive: true });
  fs.writeFileSync(path.join(ws, 'build-profile.json5'), '{app:{},modules:[{srcPath:"entry"}]}');
  fs.writeFileSync(path.join(ws, 'entry', 'build-profile.json5'), '{name:"entry",targets:[{name:"default"}]}');
  fs.writeFileSync(path.join(ws, 'entry', 'src', 'main', 'resources', 'base', 'element', 'string.json'),
    '{"string":[{"name":"app_name","value":"Démo"}]}');
  const script = `
    const a = require('quorin-project-detector');
    const file = require.resolve('quorin-project-detector');
    const loaded = Object.keys(require.cache).filter((k) => k.endsWith('.node'));
    const d = a.ProjectDetector.create(a.Uri.file(${JSON.stringify(ws)}).toString());
    const [p] = a.Project.findAll(d);
    const [m] = a.Module.findAll(p);
    const [r] = a.Resource.findAll(a.Product.findAll(m)[0]);
    const [dir] = a.ResourceDirectory.findAll(r);
    const [f] = a.ElementJsonFile.findAll(a.ElementDirectory.from(dir));
    const refs = a.ElementJsonFileReference.findAll(f).map((x) => x.toVexFormat() + '=' + x.getValueText());
    console.log(JSON.stringify({ keys: Object.keys(a).sort(), loaded, refs }));`;
  const loaded = node(['-e', script], app);
  assert.equal(loaded.status, 0, loaded.stderr);
  const result = JSON.parse(loaded.stdout);
  assert.equal(result.keys.length, 12);
  assert.deepEqual(result.loaded, [path.join(pkgDir, prebuild)]);
  assert.deepEqual(result.refs, ['app.string.app_name=Démo']);

  // The tour runs from the installed copy, and an ES module imports the classes by name.
  const tour = node([path.join(pkgDir, 'examples', 'tour.js')], app);
  assert.equal(tour.status, 0, tour.stderr);
  assert.match(tour.stdout, /^module entry, target default, resources resources\n/);
  fs.writeFileSync(path.join(app, 'named.mjs'), "import { Uri } from 'quorin-project-detector';\n"
    + "console.log(Uri.file('/a b').toString());\n");
  const esm = node(['named.mjs'], app);
  assert.equal(esm.status, 0, esm.stderr);
  assert.equal(esm.stdout, 'file:///a%20b\n');

  const cli = node([path.join(app, 'node_modules', '.bin', 'quorin-detect'), 'qualifier', 'zh_CN'], app);
  assert.equal(cli.status, 0, cli.stderr);
  assert.equal(cli.stdout, 'zh_CN  LanguageCode=zh RegionCode=CN\n');
  // The language server starts from the installed copy with its packed protocol dependencies
  // and goes through a whole session: initialize, shutdown, exit.
  const server = await startServer({ command: [path.join(app, 'node_modules', '.bin', 'quorin-language-server'), '--stdio'], folders: [ws] });
  assert.equal(server.initializeResult.serverInfo.name, 'quorin-language-server');
  assert.deepEqual(await server.close(), { code: 0, signal: null });

  // The installed declarations serve a TypeScript consumer.
  fs.writeFileSync(path.join(app, 'use.ts'), "import { Uri, QualifierType } from 'quorin-project-detector';\n"
    + "const u: Uri = Uri.file('/x');\nconst k: QualifierType = QualifierType.MCC;\nexport { u, k };\n");
  const tsc = node([path.join(root, 'node_modules', 'typescript', 'bin', 'tsc'), '--noEmit', '--strict',
    'use.ts'], app);
  assert.equal(tsc.status, 0, tsc.stdout + tsc.stderr);

  // With the prebuild gone there is nothing to load: the error names the platform, the places
  // looked in and the way to build from source, and the command turns it into one failure.
  fs.rmSync(path.join(pkgDir, 'prebuilds'), { recursive: true });
  const none = node(['-e', "require('quorin-project-detector')"], app);
  assert.notEqual(none.status, 0);
  assert.match(none.stderr, new RegExp(`no native binary could be loaded for ${process.platform}-${process.arch}`));
  assert.match(none.stderr, /Looked for: prebuilds\/\S+\/\*\.node, build\/Release\/quorin_project_detector\.node/);
  assert.match(none.stderr, /--build-from-source/);
  const failed = node([path.join(app, 'node_modules', '.bin', 'quorin-detect'), 'qualifier', 'zh_CN'], app);
  assert.equal(failed.status, 3);
  assert.match(failed.stderr, /^quorin-detect: quorin-project-detector: no native binary could be loaded/);
});

test('without a usable prebuild, the install step builds from source', { timeout: 15 * 60 * 1000 }, (t) => {
  if (skipReason()) return t.skip(skipReason());
  const { tarballs } = pack();
  const app = newApp('from-source');
  // --build-from-source passes over the prebuild. The build tools are found through NODE_PATH
  // (here this clone's node_modules) instead of being fetched, so the test needs no network.
  const r = npm(['install', '--offline', '--no-audit', '--no-fund', '--no-package-lock', ...tarballs,
    '--build-from-source'], app, { ...process.env, NODE_PATH: path.join(root, 'node_modules') });
  assert.equal(r.status, 0, r.stderr);
  const pkgDir = path.join(app, 'node_modules', 'quorin-project-detector');
  assert.ok(fs.existsSync(path.join(pkgDir, 'build', 'Release', 'quorin_project_detector.node')));
  assert.ok(!fs.existsSync(path.join(pkgDir, 'build', 'deps')), 'nothing was fetched');
  const loaded = node(['-e', `const a = require('quorin-project-detector');
    console.log(Object.keys(require.cache).filter((k) => k.endsWith('.node')).join(), a.Uri.file('/a b').toString())`], app);
  assert.equal(loaded.status, 0, loaded.stderr);
  assert.equal(loaded.stdout, `${path.join(pkgDir, 'build', 'Release', 'quorin_project_detector.node')} file:///a%20b\n`);
});

test('with install scripts on, the install step keeps the prebuild and compiles nothing', { timeout: 5 * 60 * 1000 }, (t) => {
  if (skipReason()) return t.skip(skipReason());
  const { tarballs } = pack();
  const app = newApp('scripts-on');
  const r = npm(['install', '--offline', '--no-audit', '--no-fund', '--no-package-lock', ...tarballs], app);
  assert.equal(r.status, 0, r.stderr);
  const pkgDir = path.join(app, 'node_modules', 'quorin-project-detector');
  assert.ok(!fs.existsSync(path.join(pkgDir, 'build')), 'nothing was built');
  const loaded = node(['-e', "require('quorin-project-detector'); "
    + "console.log(Object.keys(require.cache).filter((k) => k.endsWith('.node')).join())"], app);
  assert.equal(loaded.status, 0, loaded.stderr);
  assert.match(loaded.stdout, /prebuilds\/linux-x64\/quorin-project-detector\.napi\.glibc\.node\n$/);
});

test('the prebuilds need only glibc\'s own libraries, no symbol newer than GLIBC_2.28, and export only their entry points', { timeout: 15 * 60 * 1000 }, (t) => {
  if (skipReason()) return t.skip(skipReason());
  if (notPortable) return t.skip(notPortable);
  for (const binary of pack().binaries) {
    const name = path.basename(binary);
    assert.deepEqual(portabilityFaults(binary), [], name);
    const { needed, versions, exported } = readRequirements(binary);
    assert.deepEqual(exported.sort(), [...ADDON_EXPORTS].sort(), name);
    assert.ok(needed.includes('libc.so.6') && !needed.some((l) => /stdc\+\+|gcc_s|icu/.test(l)), `${name}: ${needed}`);
    assert.ok(versions.some((v) => v.name === 'GLIBC_2.2.5'), `${name}: the version needs were read`);
  }
  // The same reading finds what a binary from this machine's compiler needs: the C++ runtime
  // as a library of its own.
  const development = path.join(root, 'build', 'Release', 'quorin_project_detector.node');
  if (fs.existsSync(development)) {
    assert.ok(portabilityFaults(development).some((f) => /libstdc\+\+/.test(f)), 'the development build needs libstdc++');
  }
});

// Loads the installed package, walks the example workspace, reads every reference and runs the
// text rules that need Unicode data; prints what it found, the same wherever it runs.
const SMOKE = `
  'use strict';
  const [pkg, ws] = process.argv.slice(1);
  const a = require(pkg);
  const path = require('path');
  const lines = Object.keys(require.cache).filter((k) => k.endsWith('.node')).map((k) => path.relative(pkg, k));
  const d = a.ProjectDetector.create(a.Uri.file(ws).toString());
  for (const p of a.Project.findAll(d)) {
    for (const m of a.Module.findAll(p)) {
      for (const product of a.Product.findAll(m)) {
        for (const r of a.Resource.findAll(product)) {
          for (const dir of a.ResourceDirectory.findAll(r)) {
            const elements = a.ElementDirectory.from(dir);
            for (const f of elements ? a.ElementJsonFile.findAll(elements) : []) {
              for (const ref of a.ElementJsonFileReference.findAll(f)) {
                lines.push([m.getModuleName(), product.getName(), path.relative(ws, f.getUri().fsPath),
                  ref.toVexFormat(), ref.getValueText(), ref.getNameStart(), ref.getValueEnd()].join(' '));
              }
            }
          }
        }
      }
    }
  }
  lines.push(JSON.stringify(a.QualifierUtils.analyzeQualifier('zh_a\u00f1-vertical-DAR\u212a')));
  lines.push(a.Uri.parse('https://B\u00fccher.example/\u00e4?q#f').toString());
  // The workspace index module, the package's second binary.
  require(path.join(pkg, 'workspace.js')).openWorkspace(ws, { backend: 'native' }).then((index) => {
    lines.push(Object.keys(require.cache).filter((k) => k.endsWith('.node')).map((k) => path.relative(pkg, k)).join(' '));
    lines.push(\`index: \${index.entries().length} entries, \${index.lookup('app.string.app_name').length} app_name\`);
    index.close();
    console.log(lines.join('\\n'));
  });`;

test('the packed package works in a plain Debian 11 system as it does here', { timeout: 15 * 60 * 1000 }, (t) => {
  if (skipReason()) return t.skip(skipReason());
  if (notPortable) return t.skip(notPortable);
  if (sharedNode) return t.skip(sharedNode);
  const { tarballs } = pack();
  // A root file system of Debian 11 (glibc 2.31, libstdc++ of GCC 10), made once and kept.
  const made = spawnSync('bash', [path.join(root, 'scripts', 'debian-root.sh'), 'load'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const system = made.stdout.trim();
  // This machine's node binary, the package installed by this machine's npm and the example,
  // all in one folder inside that root, removed afterwards.
  const runs = path.join(system, 'qpd-load');
  fs.mkdirSync(runs, { recursive: true });
  for (const name of fs.readdirSync(runs)) {  // left by runs that were killed
    if (Date.now() - fs.statSync(path.join(runs, name)).mtimeMs > 3600e3) fs.rmSync(path.join(runs, name), { recursive: true, force: true });
  }
  const box = fs.mkdtempSync(path.join(runs, 'run-'));
  t.after(() => fs.rmSync(box, { recursive: true, force: true }));
  fs.copyFileSync(process.execPath, path.join(box, 'node'));
  fs.chmodSync(path.join(box, 'node'), 0o755);
  const inside = (p) => `/${path.relative(system, p)}`;
  const chroot = (args) => spawnSync('chroot', [system, inside(path.join(box, 'node')), ...args],
    { encoding: 'utf8', timeout: 60000, env: { PATH: '/usr/sbin:/usr/bin:/sbin:/bin', LC_ALL: 'C' } });
  // A node that is not one self-contained binary (Debian's own, which needs libnode and the
  // release's other libraries) cannot run there; the official builds, which need no more than
  // glibc 2.28 and libstdc++, can.
  const probe = chroot(['-e', '0']);
  assert.equal(probe.error, undefined);
  if (probe.status !== 0) return t.skip(`this node binary does not run in Debian 11: ${probe.stderr.trim().split('\n')[0]}`);
  fs.cpSync(path.join(root, 'examples'), path.join(box, 'examples'), { recursive: true });
  const app = path.join(box, 'app');
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'), '{"name":"app","private":true}\n');
  const installed = npm(['install', '--ignore-scripts', '--offline', '--no-audit', '--no-fund', '--no-package-lock',
    ...tarballs], app);
  assert.equal(installed.status, 0, installed.stderr);
  const pkgDir = path.join(app, 'node_modules', 'quorin-project-detector');
  const ws = path.join(box, 'examples', 'notes-app');

  const here = spawnSync(process.execPath, ['-e', SMOKE, pkgDir, ws], { encoding: 'utf8', timeout: 60000 });
  assert.equal(here.status, 0, here.stderr);
  const there = chroot(['-e', SMOKE, inside(pkgDir), inside(ws)]);
  assert.equal(there.error, undefined);
  assert.equal(there.status, 0, there.stderr);
  assert.equal(there.stdout, here.stdout);
  const lines = here.stdout.trim().split('\n');
  assert.equal(lines[0], 'prebuilds/linux-x64/quorin-project-detector.napi.glibc.node');
  assert.ok(lines.length > 10, here.stdout);
  assert.ok(lines.includes('entry default entry/src/main/resources/zh_CN/element/string.json app.string.app_name \u4fbf\u7b3a 30 55'),
    here.stdout);
  assert.match(lines.at(-2), /^prebuilds\/linux-x64\/quorin-project-detector\.napi\.glibc\.node prebuilds\/linux-x64\/workspace\/quorin_workspace\.node$/);
  assert.match(lines.at(-1), /^index: [1-9]\d+ entries, [1-9]\d* app_name$/);
  assert.deepEqual(lines.slice(-4, -2), [
    JSON.stringify([{ qualifierType: 'LanguageCode', qualifierValue: 'zh' }, { qualifierType: 'LanguageCode', qualifierValue: 'a\u00f1' },
      { qualifierType: 'Orientation', qualifierValue: 'vertical' }, { qualifierType: 'ColorMode', qualifierValue: 'DAR\u212a' }]),
    'https://xn--bcher-kva.example/%C3%A4?q#f']);
});
