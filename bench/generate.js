'use strict';
// Seeded generator of synthetic workspaces for the benchmarks.
//
// A workspace holds several projects; each project lists modules in its build profile; each
// module has three resource roots (the default `src/main/resources` of the target "default" and
// two listed by the target "free"); each root holds qualifier folders with `element/*.json` files
// of a few hundred entries with non-ASCII text. Around that sits the noise that real checkouts
// carry and that the project search must prune: `node_modules` trees, `.git` objects,
// `qv_modules`, dot-folders, plus source files it must visit, decoy profiles and symbolic links.
//
// Every resource root is reached exactly once along the road, and no element file exists
// outside a reached root, so a walk that picks element files by their path shape reaches the
// same files as the road does (the native floor relies on that).
//
// CLI: node bench/generate.js <small|medium|large> [--seed N] [--out DIR] [--force]

const fs = require('fs');
const path = require('path');
const os = require('os');

const PRESETS = {
  // projects, modules per project, json files per element folder, entries per file,
  // node_modules packages and files per package, git objects, source files per module
  small: { projects: 2, modules: 3, filesPerElement: 2, entries: [120, 260], nmPackages: 40, nmFiles: 45, gitObjects: 900, srcFiles: 60, entriesTarget: 5000 },
  medium: { projects: 4, modules: 5, filesPerElement: 4, entries: [150, 350], nmPackages: 400, nmFiles: 120, gitObjects: 12000, srcFiles: 500, entriesTarget: 100000 },
  large: { projects: 10, modules: 8, filesPerElement: 5, entries: [150, 350], nmPackages: 3000, nmFiles: 220, gitObjects: 120000, srcFiles: 1900, entriesTarget: 1000000 },
};

// Qualifier folders inside every resource root. Those with element folders come first; "media"
// fails the qualifier analysis and must be skipped, "rawfile" is accepted but holds no element.
const ELEMENT_QUALIFIERS = ['base', 'zh_CN', 'en_US', 'fr_FR', 'dark'];
const OTHER_QUALIFIER_DIRS = ['rawfile', 'media'];
const ELEMENT_TYPES = ['string', 'color', 'float', 'integer', 'boolean', 'plural', 'strarray'];

function mulberry32(seed) {
  let a = seed >>> 0;
  return function next() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = {
  base: ['Settings', 'Open file', 'Cancel', 'Save changes', 'Search', 'Welcome back', 'Sign in', 'Delete'],
  zh_CN: ['设置', '打开文件', '取消', '保存更改', '搜索', '欢迎回来', '登录', '删除', '应用名称'],
  en_US: ['Settings', 'Open file…', 'Cancel', 'Save “changes”', 'Search', 'Welcome back', 'Sign in'],
  fr_FR: ['Paramètres', 'Ouvrir le fichier', 'Annuler', 'Enregistrer les modifications', 'Rechercher', 'Bienvenue à nouveau', 'Créer', 'Été'],
  dark: ['Thème sombre', '暗色模式', 'Dark 🌙 mode', 'Ночной режим', 'وضع داكن'],
};
const EMOJI = ['😀', '🚀', '🌙', '✨', '𝒳', '🎉'];

function pick(rnd, list) { return list[Math.floor(rnd() * list.length)]; }
function int(rnd, lo, hi) { return lo + Math.floor(rnd() * (hi - lo + 1)); }

function jsonString(s) { return JSON.stringify(s); }

// One element file: groups of entries, with the shapes a real file has besides plain strings
// (numbers, arrays of plural forms, an "attr" object, entries missing a member).
function elementFile(rnd, qualifier, fileIndex, entryCount, groups) {
  const words = WORDS[qualifier] || WORDS.base;
  // About a fifth of real element files carry comments (the parser accepts them anywhere).
  const commented = rnd() < 0.2;
  const out = commented ? [`// ${qualifier} elements, file ${fileIndex}`, '{'] : ['{'];
  let perGroup = Math.max(1, Math.floor(entryCount / groups.length));
  groups.forEach((type, g) => {
    if (commented) out.push(`  /* ${type}: ${perGroup} entries */`);
    out.push(`  ${jsonString(type)}: [`);
    const lines = [];
    for (let i = 0; i < perGroup; i++) {
      const name = `${type}_${fileIndex}_${g}_${i}`;
      const r = rnd();
      let value;
      if (type === 'color') value = jsonString('#' + Math.floor(rnd() * 0xffffff).toString(16).padStart(6, '0'));
      else if (type === 'float' || type === 'integer') value = r < 0.5 ? String(int(rnd, 0, 500)) : jsonString(`${int(rnd, 0, 64)}vp`);
      else if (type === 'boolean') value = r < 0.5 ? 'true' : jsonString('false');
      else if (type === 'plural' || type === 'strarray') value = r < 0.6 ? `[{"quantity":"one","value":${jsonString(pick(rnd, words))}},{"quantity":"other","value":${jsonString(pick(rnd, words) + 's')}}]` : jsonString(pick(rnd, words));
      else {
        let text = pick(rnd, words) + ' ' + i;
        if (r < 0.15) text += ' ' + pick(rnd, EMOJI);
        value = jsonString(text);
        // Escape sequences stay as written in the texts and count by code point in positions.
        if (r > 0.95) value = value.slice(0, -1) + ' \\"quoted\\" \\u00e9"';
      }
      const shape = rnd();
      if (shape < 0.02) lines.push(`    {\n      "name": ${jsonString(name)}\n    }`); // no value: skipped
      else if (shape < 0.06) lines.push(`    {\n      "value": ${value},\n      "name": ${jsonString(name)},\n      "attr": {"translatable": false, "priority": "code"}\n    }`);
      else if (commented && i % 40 === 7) lines.push(`    // reviewed\n    {\n      "name": ${jsonString(name)}, /* kept */\n      "value": ${value}\n    }`);
      else lines.push(`    {\n      "name": ${jsonString(name)},\n      "value": ${value}\n    }`);
    }
    out.push(lines.join(',\n'));
    out.push(g === groups.length - 1 ? '  ]' : '  ],');
  });
  out.push('}\n');
  return out.join('\n');
}

class Writer {
  constructor() { this.files = 0; this.dirs = 0; this.links = 0; this.bytes = 0; }
  dir(p) { fs.mkdirSync(p, { recursive: true }); this.dirs++; }
  file(p, text) { fs.writeFileSync(p, text); this.files++; this.bytes += Buffer.byteLength(text); }
  link(target, p) { fs.symlinkSync(target, p); this.links++; }
  get entries() { return this.files + this.dirs + this.links; }
}

function nodeModules(w, rnd, root, packages, filesPer, depth = 0) {
  w.dir(root);
  for (let p = 0; p < packages; p++) {
    const pkg = path.join(root, p % 7 === 0 ? `@scope${p % 5}` : '', `pkg-${p}`);
    w.dir(path.join(pkg, 'lib'));
    w.file(path.join(pkg, 'package.json'), `{"name":"pkg-${p}","version":"1.0.${p}"}\n`);
    // Profiles and element files inside node_modules must never be found.
    if (p % 50 === 0) {
      w.file(path.join(pkg, 'build-profile.json5'), '{ app: {}, modules: [] }\n');
      w.dir(path.join(pkg, 'resources', 'base', 'element'));
      w.file(path.join(pkg, 'resources', 'base', 'element', 'string.json'), '{"string":[{"name":"x","value":"y"}]}\n');
    }
    for (let f = 0; f < filesPer; f++) w.file(path.join(pkg, 'lib', `m${f}.js`), `module.exports=${f};\n`);
    if (p % 10 === 0 && depth < 2) nodeModules(w, rnd, path.join(pkg, 'node_modules'), 2, 5, depth + 1);
  }
}

function gitDir(w, rnd, root, objects) {
  w.dir(path.join(root, 'refs', 'heads'));
  w.file(path.join(root, 'HEAD'), 'ref: refs/heads/main\n');
  w.file(path.join(root, 'refs', 'heads', 'main'), '0'.repeat(40) + '\n');
  const made = new Set();
  for (let i = 0; i < objects; i++) {
    const h = (Math.floor(rnd() * 2 ** 32).toString(16).padStart(8, '0') + i.toString(16).padStart(8, '0')).padEnd(40, '0');
    const d = path.join(root, 'objects', h.slice(0, 2));
    if (!made.has(d)) { w.dir(d); made.add(d); }
    w.file(path.join(d, h.slice(2)), 'x');
  }
}

function json5Profile(obj, comment) {
  // Unquoted member names, a comment and a trailing comma: what hand-written profiles look like.
  const body = JSON.stringify(obj, null, 2).replace(/"([A-Za-z_][A-Za-z0-9_]*)":/g, '$1:');
  return `// ${comment}\n${body.replace(/\n}$/, ',\n}')}\n`;
}

function generate(preset, { seed = 1, out } = {}) {
  const cfg = PRESETS[preset];
  if (!cfg) throw new Error(`unknown preset ${preset}`);
  const rnd = mulberry32(seed);
  const ws = path.join(out, 'ws');
  const w = new Writer();
  w.dir(ws);
  const manifest = { preset, seed, workspace: ws, projects: [], elementFiles: 0, elementBytes: 0 };

  for (let p = 0; p < cfg.projects; p++) {
    const proj = path.join(ws, p % 2 ? `apps/app-${p}` : `app-${p}`);
    w.dir(proj);
    const modules = [];
    for (let m = 0; m < cfg.modules; m++) {
      const srcPath = m === 0 ? './entry' : (m % 3 === 0 ? `features/feature${m}/` : `lib${m}`);
      modules.push({ name: m === 0 ? 'entry' : `mod${m}`, srcPath });
    }
    modules.push({ name: 'ghost', srcPath: './does-not-exist' });
    w.file(path.join(proj, 'build-profile.json5'), json5Profile({ app: { signingConfigs: [], products: [{ name: 'default', compatibleSdkVersion: '5.0.0(12)' }] }, modules }, `project ${p}`));
    manifest.projects.push(proj);

    for (let m = 0; m < cfg.modules; m++) {
      const mod = path.join(proj, modules[m].srcPath);
      w.dir(mod);
      const profile = { apiType: 'stageMode', targets: [{ name: 'default' }, { name: 'free', resource: { directories: ['./src/free/resources', 'src/shared/resources', 'src/missing/resources'] } }] };
      if (m % 2 === 0) profile.name = modules[m].name;
      w.file(path.join(mod, 'build-profile.json5'), json5Profile(profile, `module ${modules[m].name}`));
      // Source files the walk visits but that are no candidates.
      w.dir(path.join(mod, 'src', 'main', 'ets', 'pages'));
      for (let s = 0; s < cfg.srcFiles; s++) w.file(path.join(mod, 'src', 'main', 'ets', 'pages', `Page${s}.ets`), `@Entry @Component struct Page${s} { build() {} }\n`);
      w.file(path.join(mod, 'oh-package.json5'), `{ name: "${modules[m].name}", version: "1.0.0" }\n`);
      for (const rootRel of ['src/main/resources', 'src/free/resources', 'src/shared/resources']) {
        const root = path.join(mod, rootRel);
        w.dir(root);
        for (const q of OTHER_QUALIFIER_DIRS) {
          w.dir(path.join(root, q));
          for (let r = 0; r < 6; r++) w.file(path.join(root, q, `asset${r}.bin`), 'raw');
        }
        // A link to a qualifier folder is not listed.
        w.link('base', path.join(root, 'en_GB'));
        ELEMENT_QUALIFIERS.forEach((q, qi) => {
          const el = path.join(root, q, 'element');
          w.dir(el);
          for (let f = 0; f < cfg.filesPerElement; f++) {
            const groups = f === 0 ? ['string'] : [ELEMENT_TYPES[(f + qi) % ELEMENT_TYPES.length], 'string'];
            const text = elementFile(rnd, q, f, int(rnd, cfg.entries[0], cfg.entries[1]), groups);
            w.file(path.join(el, f === 0 ? 'string.json' : `${groups[0]}_${f}.json`), text);
            manifest.elementFiles++;
            manifest.elementBytes += Buffer.byteLength(text);
          }
          w.file(path.join(el, 'README.txt'), 'not json\n');
          w.link('string.json', path.join(el, 'alias.json')); // links are skipped by the listing
        });
      }
      if (m === 0) {
        w.dir(path.join(mod, '.preview'));
        w.file(path.join(mod, '.preview', 'build-profile.json5'), '{ app: {}, modules: [] }\n');
      }
    }
    // Per-project noise: dependencies, build output of the tool, editor folders.
    nodeModules(w, rnd, path.join(proj, 'oh_modules_cache', 'node_modules'), Math.ceil(cfg.nmPackages / cfg.projects / 2), cfg.nmFiles);
    w.dir(path.join(proj, 'qv_modules', 'dep'));
    w.file(path.join(proj, 'qv_modules', 'dep', 'build-profile.json5'), '{ app: {}, modules: [] }\n');
    for (let i = 0; i < 40; i++) w.file(path.join(proj, 'qv_modules', 'dep', `f${i}.js`), '1');
    for (const dot of ['.hvigor', '.idea']) {
      w.dir(path.join(proj, dot, 'cache'));
      for (let i = 0; i < 60; i++) w.file(path.join(proj, dot, 'cache', `c${i}.bin`), '1');
    }
    w.file(path.join(proj, '.hvigor', 'cache', 'build-profile.json5'), '{ app: {}, modules: [] }\n');
  }

  // Workspace-level noise and decoys.
  gitDir(w, rnd, path.join(ws, '.git'), cfg.gitObjects);
  nodeModules(w, rnd, path.join(ws, 'node_modules'), Math.ceil(cfg.nmPackages / 2), cfg.nmFiles);
  w.dir(path.join(ws, 'broken'));
  w.file(path.join(ws, 'broken', 'build-profile.json5'), '{ app: {}, modules: [ ');
  w.dir(path.join(ws, 'not-a-project'));
  w.file(path.join(ws, 'not-a-project', 'build-profile.json5'), '{ app: {}, modules: {} }\n');
  w.dir(path.join(ws, 'linked'));
  w.link(path.relative(path.join(ws, 'linked'), path.join(manifest.projects[0], 'build-profile.json5')), path.join(ws, 'linked', 'build-profile.json5'));
  w.link(path.relative(ws, manifest.projects[0]), path.join(ws, 'link-to-app'));
  w.link('nowhere', path.join(ws, 'dangling'));

  // Filler source files so that the preset reaches its size.
  const filler = path.join(ws, 'docs');
  w.dir(filler);
  let k = 0;
  while (w.entries < cfg.entriesTarget) {
    const d = path.join(filler, `d${Math.floor(k / 200)}`);
    if (k % 200 === 0) w.dir(d);
    w.file(path.join(d, `note${k}.md`), `# note ${k}\n`);
    k++;
  }

  // Two single element files for the file-size workload, in a workspace of their own.
  const big = path.join(out, 'big');
  w.dir(path.join(big, 'entry', 'src', 'main', 'resources', 'base', 'element'));
  w.file(path.join(big, 'build-profile.json5'), json5Profile({ app: {}, modules: [{ name: 'entry', srcPath: './entry' }] }, 'size workload'));
  w.file(path.join(big, 'entry', 'build-profile.json5'), json5Profile({ targets: [{ name: 'default' }] }, 'size workload'));
  manifest.bigFiles = {};
  for (const [label, bytes] of [['0.5MB', 512 * 1024], ['5MB', 5 * 1024 * 1024]]) {
    const brnd = mulberry32(seed + bytes);
    // Same structure at both sizes: only the number of entries differs.
    const perEntry = Buffer.byteLength(elementFile(mulberry32(7), 'zh_CN', 0, 400, ['string'])) / 400;
    const text = elementFile(brnd, 'zh_CN', 0, Math.round(bytes / perEntry), ['string']);
    const file = path.join(big, 'entry', 'src', 'main', 'resources', 'base', 'element', `size_${label}.json`);
    w.file(file, text);
    manifest.bigFiles[label] = { file, bytes: Buffer.byteLength(text) };
  }
  manifest.bigWorkspace = big;
  manifest.fsEntries = w.entries;
  manifest.bytes = w.bytes;
  fs.writeFileSync(path.join(out, 'manifest.json'), JSON.stringify(manifest, null, 2));
  return manifest;
}

// Rough disk need of a preset: every file and folder takes at least one 4 KiB block.
function diskEstimate(preset) {
  const cfg = PRESETS[preset];
  const elementFiles = cfg.projects * cfg.modules * 3 * ELEMENT_QUALIFIERS.length * cfg.filesPerElement;
  const elementBytes = elementFiles * ((cfg.entries[0] + cfg.entries[1]) / 2) * 75;
  return cfg.entriesTarget * 4096 + elementBytes + 6 * 1024 * 1024 + 64 * 1024 * 1024;
}

function freeBytes(dir) {
  let d = dir;
  while (!fs.existsSync(d)) d = path.dirname(d);
  const s = fs.statfsSync(d);
  return s.bavail * s.bsize;
}

function defaultDataDir() {
  // Not below the repository: the project search drops every path below a dot-folder and
  // the bench data must be searchable; os.tmpdir() holds no such component here.
  return process.env.QPD_BENCH_DATA || path.join(os.tmpdir(), 'quorin-bench-data');
}

// Generates the preset unless an identical one (same preset, seed and generator) is there.
function ensure(preset, { seed = 1, dataDir = defaultDataDir(), force = false } = {}) {
  const out = path.join(dataDir, `${preset}-seed${seed}`);
  const stamp = require('crypto').createHash('sha1').update(fs.readFileSync(__filename)).digest('hex').slice(0, 12);
  const mf = path.join(out, 'manifest.json');
  if (!force && fs.existsSync(mf)) {
    const m = JSON.parse(fs.readFileSync(mf, 'utf8'));
    if (m.stamp === stamp) return m;
  }
  const need = diskEstimate(preset);
  const free = freeBytes(dataDir);
  if (need > free * 0.9) {
    const gib = (n) => (n / 2 ** 30).toFixed(1);
    throw Object.assign(new Error(`preset ${preset} needs about ${gib(need)} GiB but only ${gib(free)} GiB are free at ${dataDir}; not generating`), { code: 'NO_SPACE' });
  }
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  const m = generate(preset, { seed, out });
  m.stamp = stamp;
  fs.writeFileSync(mf, JSON.stringify(m, null, 2));
  return m;
}

module.exports = { PRESETS, generate, ensure, defaultDataDir, mulberry32 };

if (require.main === module) {
  const args = process.argv.slice(2);
  const preset = args.find((a) => !a.startsWith('--')) || 'small';
  const seedAt = args.indexOf('--seed');
  const outAt = args.indexOf('--out');
  try {
    const t0 = Date.now();
    const m = ensure(preset, {
      seed: seedAt >= 0 ? Number(args[seedAt + 1]) : 1,
      dataDir: outAt >= 0 ? path.resolve(args[outAt + 1]) : defaultDataDir(),
      force: args.includes('--force'),
    });
    console.log(`${preset}: ${m.fsEntries} entries, ${m.elementFiles} element files (${(m.elementBytes / 2 ** 20).toFixed(1)} MiB) in ${m.workspace} (${Date.now() - t0} ms)`);
  } catch (e) {
    if (e.code === 'NO_SPACE') { console.error(e.message); process.exit(2); }
    throw e;
  }
}
