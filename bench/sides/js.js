'use strict';
// The JavaScript alternative: the same results computed the way an extension author would
// without the addon: fdir for the walk, json5 for build profiles, the tree-sitter npm bindings
// for element files (same node kinds, code-point positions).
//
//   node bench/sides/js.js fdir-sync|fdir-async|road <workspace>
//   node bench/sides/js.js refs <element file>
const fs = require('fs');
const path = require('path');
const { fdir } = require('fdir');
const JSON5 = require('json5');
const { projectSum, refSum } = require('../lib/checksum');

const PROFILE = 'build-profile.json5';
const pruned = (name) => name === 'node_modules' || name === 'qv_modules' || name.startsWith('.');

function crawler(root) {
  return new fdir()
    .withFullPaths()
    .exclude((dirName) => pruned(dirName))
    .filter((file, isDirectory) => !isDirectory && path.basename(file) === PROFILE)
    .crawl(root);
}

function rootPruned(root) {
  return root.split('/').some((c) => c !== '' && pruned(c));
}

function readProfile(file) {
  try {
    const v = JSON5.parse(fs.readFileSync(file, 'utf8'));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function projectsFrom(candidates) {
  const projects = [];
  for (const file of candidates) {
    try {
      if (!fs.lstatSync(file).isFile()) continue; // a linked profile is no candidate
      const dir = path.dirname(file);
      if (!fs.statSync(dir).isDirectory()) continue;
      const profile = readProfile(file);
      if (profile && isObject(profile.app) && Array.isArray(profile.modules)) projects.push({ dir, profile });
    } catch { /* vanished or unreadable: not a project */ }
  }
  return projects;
}

function findProjectsSync(root) {
  if (rootPruned(root)) return [];
  return projectsFrom(crawler(root).sync());
}

async function findProjectsAsync(root) {
  if (rootPruned(root)) return [];
  return projectsFrom(await crawler(root).withPromise());
}

// The qualifier folder names an author would accept with a small pattern (the full grammar is
// more than most extensions carry); on the generated workspaces it agrees with the addon.
const QUALIFIER = /^(?:base|rawfile|resfile|(?:[a-z]{2,3}(?:_[A-Z]{2})?(?:-(?:dark|light))?)|dark|light)$/;

function isDir(p) {
  try { return fs.statSync(p).isDirectory(); } catch { return false; }
}

function resourceRoots(moduleDir, profile, target) {
  const folder = target.name === 'default' ? 'main' : target.name;
  const dirs = isObject(target.resource) && Array.isArray(target.resource.directories) ? target.resource.directories : null;
  if (!dirs || dirs.length === 0) return [path.join(moduleDir, 'src', folder, 'resources')];
  return dirs.map((d) => path.resolve(moduleDir, typeof d === 'string' ? d : '')).filter(isDir);
}

function listDirents(dir) {
  try { return fs.readdirSync(dir, { withFileTypes: true }); } catch { return []; }
}

// UTF-16 index to code-point position, for indices that never go back.
class CodePoints {
  constructor(text) { this.text = text; this.i = 0; this.low = 0; }
  at(index) {
    const t = this.text;
    for (; this.i < index; this.i++) {
      const c = t.charCodeAt(this.i);
      if (c >= 0xdc00 && c <= 0xdfff) this.low++;
    }
    return index - this.low;
  }
}

const unquote = (s) => {
  let r = s.startsWith('"') ? s.slice(1) : s;
  return r.endsWith('"') ? r.slice(0, -1) : r;
};

// Walks document → object → pair → array → object → pair with a single cursor.
function scan(parser, text, out) {
  const tree = parser.parse(text);
  const cps = new CodePoints(text);
  const c = tree.walk();
  if (c.gotoFirstChild()) {
    do {
      if (c.nodeType !== 'object' || !c.gotoFirstChild()) continue;
      do {
        if (c.nodeType !== 'pair' || !c.gotoFirstChild()) continue;
        let type = '';
        do {
          const kind = c.nodeType;
          if (kind === 'string') { type = text.slice(c.startIndex, c.endIndex); continue; }
          if (kind !== 'array' || !c.gotoFirstChild()) continue;
          do {
            if (c.nodeType !== 'object' || !c.gotoFirstChild()) continue;
            let name = null, ns = 0, ne = 0, vs = 0, ve = 0, hasValue = false;
            do {
              if (c.nodeType !== 'pair' || !c.gotoFirstChild()) continue;
              let count = 0, keyText = '', s = 0, e = 0;
              do {
                if (c.nodeType !== 'string') continue;
                count++;
                if (count === 1) keyText = text.slice(c.startIndex, c.endIndex);
                else if (count === 2) { s = c.startIndex; e = c.endIndex; }
              } while (c.gotoNextSibling());
              c.gotoParent();
              if (count !== 2) continue;
              if (keyText === '"name"') { name = text.slice(s, e); ns = cps.at(s); ne = cps.at(e); }
              else if (keyText === '"value"') { hasValue = true; vs = cps.at(s); ve = cps.at(e); }
            } while (c.gotoNextSibling());
            c.gotoParent();
            if (name !== null && hasValue) {
              out.types.push(unquote(type));
              out.names.push(unquote(name));
              out.positions.push(ns, ne, vs, ve);
            }
          } while (c.gotoNextSibling());
          c.gotoParent();
        } while (c.gotoNextSibling());
        c.gotoParent();
      } while (c.gotoNextSibling());
      c.gotoParent();
    } while (c.gotoNextSibling());
  }
}

function newParser() {
  const { Parser, JSONLanguage } = require('../lib/tree-sitter');
  const parser = new Parser();
  parser.setLanguage(JSONLanguage);
  return parser;
}

function road(root, parser) {
  const out = { types: [], names: [], positions: [], files: 0, bytes: 0, projects: [] };
  const projects = findProjectsSync(root);
  for (const project of projects) {
    out.projects.push(project.dir);
    for (const entry of project.profile.modules) {
      const src = isObject(entry) && typeof entry.srcPath === 'string' ? entry.srcPath : '';
      const moduleDir = path.resolve(project.dir, src);
      const profile = readProfile(path.join(moduleDir, PROFILE));
      if (!profile || !Array.isArray(profile.targets)) continue;
      for (const t of profile.targets) {
        const target = isObject(t) ? t : {};
        const name = typeof target.name === 'string' ? target.name : '';
        const first = profile.targets.find((x) => isObject(x) && x.name === name) || target;
        for (const root2 of resourceRoots(moduleDir, profile, first)) {
          for (const q of listDirents(root2)) {
            if (!q.isDirectory() || !QUALIFIER.test(q.name)) continue;
            const element = path.join(root2, q.name, 'element');
            if (!isDir(element)) continue;
            for (const f of listDirents(element)) {
              if (!f.isFile() || !/^.+\.json$/.test(f.name)) continue;
              let text;
              try { text = fs.readFileSync(path.join(element, f.name), 'utf8'); } catch { text = ''; }
              out.files++;
              out.bytes += text.length;
              scan(parser, text, out);
            }
          }
        }
      }
    }
  }
  return out;
}

async function main() {
  const [mode, target] = process.argv.slice(2);
  const result = { side: 'js', mode };
  if (mode === 'fdir-sync' || mode === 'fdir-async') {
    result.rssBeforeKiB = Math.round(process.memoryUsage().rss / 1024);
    const t0 = performance.now();
    const projects = mode === 'fdir-sync' ? findProjectsSync(target) : await findProjectsAsync(target);
    result.ms = performance.now() - t0;
    const s = projectSum(projects.map((p) => p.dir));
    Object.assign(result, { projects: s.count, projectSum: s.hex() });
  } else if (mode === 'road') {
    const parser = newParser();
    result.rssBeforeKiB = Math.round(process.memoryUsage().rss / 1024);
    const t0 = performance.now();
    const out = road(target, parser);
    result.ms = performance.now() - t0;
    const p = projectSum(out.projects);
    const r = refSum(out.types, out.names, out.positions);
    Object.assign(result, { projects: p.count, projectSum: p.hex(), files: out.files, refs: r.count, refSum: r.hex() });
  } else if (mode === 'refs') {
    const parser = newParser();
    const text = fs.readFileSync(target, 'utf8');
    const out = { types: [], names: [], positions: [] };
    result.rssBeforeKiB = Math.round(process.memoryUsage().rss / 1024);
    const t0 = performance.now();
    scan(parser, text, out);
    result.ms = performance.now() - t0;
    const r = refSum(out.types, out.names, out.positions);
    Object.assign(result, { refs: r.count, refSum: r.hex() });
  } else {
    throw new Error(`unknown mode ${mode}`);
  }
  result.maxRssKiB = process.resourceUsage().maxRSS;
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((e) => { console.error(e); process.exit(1); });
