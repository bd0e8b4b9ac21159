'use strict';
// The addon's side of the benchmarks, run in a child process of its own.
//
//   node --expose-gc bench/sides/addon.js find-projects|road|repeat <workspace>
//   node --expose-gc bench/sides/addon.js refs <big workspace> <element file>
const { pathToFileURL } = require('url');
const path = require('path');
const { projectSum, refSum } = require('../lib/checksum');
const {
  ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory,
  ElementJsonFile, ElementJsonFileReference,
} = require('../..');

function detector(root) {
  return ProjectDetector.create(pathToFileURL(root).href);
}

// Workspace to every reference, reading the getters a language service needs. Also times the
// `ElementJsonFileReference.findAll` calls (scan and wrapping) and the getter calls apart; the
// rest is the walk, the reads and the objects above the references.
function road(root) {
  const out = { types: [], names: [], positions: [], files: 0, projects: [], findAllMs: 0, gettersMs: 0 };
  for (const project of Project.findAll(detector(root))) {
    out.projects.push(project.getUri().fsPath);
    for (const module of Module.findAll(project)) {
      for (const product of Product.findAll(module)) {
        for (const resource of Resource.findAll(product)) {
          for (const dir of ResourceDirectory.findAll(resource)) {
            const element = ElementDirectory.from(dir);
            if (!element) continue;
            for (const file of ElementJsonFile.findAll(element)) {
              out.files++;
              const t0 = performance.now();
              const refs = ElementJsonFileReference.findAll(file);
              const t1 = performance.now();
              for (const ref of refs) {
                out.types.push(ref.getElementType());
                out.names.push(ref.getNameText());
                out.positions.push(ref.getNameStart(), ref.getNameEnd(), ref.getValueStart(), ref.getValueEnd());
              }
              out.findAllMs += t1 - t0;
              out.gettersMs += performance.now() - t1;
            }
          }
        }
      }
    }
  }
  return out;
}

function settle() {
  // Finalizers of collected instances run after the collection; give them a turn, twice.
  return new Promise((resolve) => {
    global.gc();
    setImmediate(() => { global.gc(); setImmediate(() => { global.gc(); resolve(); }); });
  });
}

function elementFile(bigRoot, file) {
  for (const project of Project.findAll(detector(bigRoot))) {
    for (const module of Module.findAll(project)) {
      for (const product of Product.findAll(module)) {
        for (const resource of Resource.findAll(product)) {
          for (const dir of ResourceDirectory.findAll(resource)) {
            const element = ElementDirectory.from(dir);
            if (element) return ElementJsonFile.create(element, file);
          }
        }
      }
    }
  }
  return null;
}

async function main() {
  const [mode, target, file] = process.argv.slice(2);
  const result = { side: 'addon', mode };
  if (mode === 'find-projects') {
    const d = detector(target);
    result.rssBeforeKiB = Math.round(process.memoryUsage().rss / 1024);
    const t0 = performance.now();
    const projects = Project.findAll(d);
    result.ms = performance.now() - t0;
    const s = projectSum(projects.map((p) => p.getUri().fsPath));
    Object.assign(result, { projects: s.count, projectSum: s.hex() });
  } else if (mode === 'road') {
    result.rssBeforeKiB = Math.round(process.memoryUsage().rss / 1024);
    const t0 = performance.now();
    const out = road(target);
    result.ms = performance.now() - t0;
    const p = projectSum(out.projects);
    const r = refSum(out.types, out.names, out.positions);
    Object.assign(result, { projects: p.count, projectSum: p.hex(), files: out.files, refs: r.count, refSum: r.hex(),
      findAllMs: out.findAllMs, gettersMs: out.gettersMs });
    // What the road leaves for later: collecting its objects and running their finalizers.
    out.types = out.names = out.positions = null;
    const t2 = performance.now();
    await settle();
    result.finalizationMs = performance.now() - t2;
  } else if (mode === 'refs') {
    const f = elementFile(target, file);
    if (!f) throw new Error(`no element file ${file}`);
    result.rssBeforeKiB = Math.round(process.memoryUsage().rss / 1024);
    const t0 = performance.now();
    const refs = ElementJsonFileReference.findAll(f);
    result.ms = performance.now() - t0;
    const out = { types: [], names: [], positions: [] };
    for (const ref of refs) {
      out.types.push(ref.getElementType());
      out.names.push(ref.getNameText());
      out.positions.push(ref.getNameStart(), ref.getNameEnd(), ref.getValueStart(), ref.getValueEnd());
    }
    const r = refSum(out.types, out.names, out.positions);
    Object.assign(result, { refs: r.count, refSum: r.hex() });
  } else if (mode === 'repeat') {
    // Ten roads, nothing kept between them: memory after the tenth within 10% of after the first.
    const samples = [];
    let refs = 0;
    for (let i = 0; i < 10; i++) {
      refs = road(target).types.length;
      await settle();
      const m = process.memoryUsage();
      samples.push({ rssKiB: Math.round(m.rss / 1024), heapKiB: Math.round(m.heapUsed / 1024), externalKiB: Math.round(m.external / 1024) });
    }
    Object.assign(result, { refs, samples, ms: 0 });
  } else {
    throw new Error(`unknown mode ${mode}`);
  }
  result.maxRssKiB = process.resourceUsage().maxRSS;
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
