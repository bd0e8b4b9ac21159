'use strict';
// The workspace index's side of the benchmarks, run in a child process of its own.
//
//   node bench/sides/workspace.js open <workspace> <threads>     openWorkspace to a complete index
//   node bench/sides/workspace.js abort <workspace> <threads>    how soon an abort rejects
//   node bench/sides/workspace.js refresh <workspace> <threads>  refresh([one element file]) and that file's scan alone
//   node bench/sides/workspace.js queries <workspace>            lookup and complete
//   node bench/sides/workspace.js reshape <workspace> <threads>  refresh([a module's build profile]) and
//                                                                refresh([a folder made / removed]) against a fresh openWorkspace
//   node bench/sides/workspace.js stages <workspace> <threads>   the build's stages, timed natively
//
// "open" reports, besides its time, what the JavaScript thread spent (event-loop utilisation's
// active time), its longest stretch (perf_hooks.monitorEventLoopDelay), how often progress
// came, and the counts and checksums the runner compares with the other sides.
const fs = require('fs');
const { performance, monitorEventLoopDelay } = require('perf_hooks');
const { projectSum, refSum } = require('../lib/checksum');
const { openWorkspace } = require('../../workspace');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Counts and checksums from the flat tables (every entry of every file, as the road reads them).
function sums(ws) {
  const tree = ws.tree();
  const projects = projectSum(tree.projects.map((p) => p.path));
  const types = [];
  const names = [];
  const positions = [];
  let files = 0;
  // The road scans a root once per product that reaches it; the index holds it once.
  for (const project of tree.projects) {
    for (const module of project.modules) {
      for (const product of module.products) {
        for (const resource of product.resources) {
          for (const dir of resource.directories) {
            for (const file of dir.files) {
              files += 1;
              for (const e of ws.entries(file.path)) {
                types.push(e.elementType);
                names.push(e.name);
                positions.push(e.nameSpan.codePointStart, e.nameSpan.codePointEnd, e.valueSpan.codePointStart, e.valueSpan.codePointEnd);
              }
            }
          }
        }
      }
    }
  }
  const r = refSum(types, names, positions);
  return { projects: projects.count, projectSum: projects.hex(), files, refs: r.count, refSum: r.hex() };
}

async function open(folder, threads) {
  const delay = monitorEventLoopDelay({ resolution: 1 });
  let progress = 0;
  const rssBeforeKiB = Math.round(process.memoryUsage().rss / 1024);
  const elu0 = performance.eventLoopUtilization();
  delay.enable();
  const t0 = performance.now();
  const ws = await openWorkspace(folder, { threads, onProgress: () => { progress += 1; } });
  const ms = performance.now() - t0;
  delay.disable();
  const elu = performance.eventLoopUtilization(elu0);
  return { ws, ms, rssBeforeKiB, jsThreadMs: elu.active, maxBlockMs: delay.max / 1e6, progressCalls: progress, progressPerSecond: progress / (ms / 1000) };
}

async function main() {
  const [mode, folder, threadsText] = process.argv.slice(2);
  const threads = Number(threadsText || 8);
  const result = { side: 'workspace', mode, threads };
  if (mode === 'open') {
    const o = await open(folder, threads);
    Object.assign(result, { ms: o.ms, rssBeforeKiB: o.rssBeforeKiB, jsThreadMs: o.jsThreadMs, maxBlockMs: o.maxBlockMs,
      progressCalls: o.progressCalls, progressPerSecond: o.progressPerSecond });
    result.maxRssKiB = process.resourceUsage().maxRSS; // the index is complete here
    Object.assign(result, sums(o.ws));
    o.ws.close();
  } else if (mode === 'stages') {
    // Where a build's time goes (medians of 5 builds): the stages as the native back end times
    // them, the hand-over (the rest of the build's time until its promise settles: threads
    // started and joined, the tables wrapped as typed arrays) and the Snapshot made of them.
    const { load } = require('../../lib/workspace/native');
    const { Snapshot } = require('../../lib/workspace/snapshot');
    const backend = load().backend(threads);
    const builds = [];
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      const parts = await backend.build(folder, {});
      const t1 = performance.now();
      new Snapshot(parts); // eslint-disable-line no-new
      const t2 = performance.now();
      const native = [...parts.timings];
      builds.push([...native, t1 - t0 - native.reduce((a, b) => a + b, 0), t2 - t1, t2 - t0]);
    }
    const col = (k) => median(builds.map((b) => b[k]));
    Object.assign(result, { ms: col(7), walkMs: col(0), profilesMs: col(1), elementsMs: col(2), tablesMs: col(3), sortMs: col(4), handOverMs: col(5), snapshotMs: col(6) });
  } else if (mode === 'abort') {
    // Abort at a third of the time a full open takes, then at once after the start.
    const full = await open(folder, threads);
    full.ws.close();
    const latencies = [];
    for (const at of [full.ms / 3, full.ms / 2, 0]) {
      const controller = new AbortController();
      const opening = openWorkspace(folder, { threads, signal: controller.signal });
      await new Promise((r) => setTimeout(r, at));
      const t0 = performance.now();
      controller.abort();
      try {
        (await opening).close();
        latencies.push(null); // finished before the abort
      } catch {
        latencies.push(performance.now() - t0);
      }
    }
    Object.assign(result, { ms: full.ms, abortLatencyMs: latencies });
  } else if (mode === 'refresh') {
    const { ws } = await open(folder, threads);
    // A middle-sized element file, edited in place (the same bytes written again).
    const files = ws.elementFiles();
    const file = files[Math.floor(files.length / 2)];
    const text = fs.readFileSync(file);
    const { load } = require('../../lib/workspace/native');
    const mod = load().module;
    const refresh = [];
    const alone = [];
    for (let i = 0; i < 41; i++) {
      fs.writeFileSync(file, text);
      let t0 = performance.now();
      await ws.refresh([file]);
      refresh.push(performance.now() - t0);
      // The same file read and scanned by itself, on this thread.
      t0 = performance.now();
      mod.scanText(fs.readFileSync(file, 'utf8'));
      alone.push(performance.now() - t0);
    }
    Object.assign(result, { ms: median(refresh), refreshMs: median(refresh), aloneMs: median(alone), bytes: text.length, entries: ws.entries(file).length });
    ws.close();
  } else if (mode === 'reshape') {
    // Changes of the tree's shape: each needs a new build, which takes over the scans of the
    // element files that did not change. A fresh openWorkspace of the same tree, timed in turn
    // with them, is the baseline. The tree is left as it was found.
    const path = require('path');
    const { ws } = await open(folder, threads);
    await ws.refresh(); // the identities of the first build are recorded
    const modules = ws.tree().projects.flatMap((p) => p.modules);
    const profile = path.join(modules[Math.floor(modules.length / 2)].path, 'build-profile.json5');
    const profileText = fs.readFileSync(profile);
    const files = ws.elementFiles();
    const sample = files[Math.floor(files.length / 2)];
    const made = path.join(path.dirname(path.dirname(sample)), 'de_DE');
    const sampleText = fs.readFileSync(sample);
    const profileMs = [];
    const makeMs = [];
    const removeMs = [];
    const textMs = [];
    const openMs = [];
    const source = path.join(path.dirname(profile), `Bench${process.pid}.ets`);
    let changed = 0;
    try {
      for (let i = 0; i < 9; i++) {
        fs.writeFileSync(profile, profileText);
        let t0 = performance.now();
        await ws.refresh([profile]);
        profileMs.push(performance.now() - t0);
        fs.mkdirSync(path.join(made, 'element'), { recursive: true });
        fs.writeFileSync(path.join(made, 'element', 'string.json'), sampleText);
        t0 = performance.now();
        await ws.refresh([made]);
        makeMs.push(performance.now() - t0);
        fs.rmSync(made, { recursive: true });
        t0 = performance.now();
        await ws.refresh([made]);
        removeMs.push(performance.now() - t0);
        fs.writeFileSync(source, 'let x = 1;\n');
        t0 = performance.now();
        await ws.refresh([source]);
        fs.rmSync(source);
        await ws.refresh([source]);
        textMs.push((performance.now() - t0) / 2);
        t0 = performance.now();
        const fresh = await openWorkspace(folder, { threads });
        openMs.push(performance.now() - t0);
        if (fresh.counts().entries !== ws.counts().entries) changed += 1;
        fresh.close();
      }
    } finally {
      fs.rmSync(made, { recursive: true, force: true });
      fs.rmSync(source, { force: true });
      fs.writeFileSync(profile, profileText);
    }
    Object.assign(result, { ms: median(openMs), profileMs: median(profileMs), folderMadeMs: median(makeMs), folderRemovedMs: median(removeMs), textFileMs: median(textMs), openMs: median(openMs), differs: changed, files: files.length });
    ws.close();
  } else if (mode === 'queries') {
    // The names come from an index of their own, so that the measured one has made nothing yet:
    // the first pass asks every name once (entries and completion values made then), the
    // timed rounds after it ask names asked before, a different name each call.
    const probe = (await open(folder, threads)).ws;
    const references = [...new Set(probe.entries().map((e) => e.vexFormat))];
    probe.close();
    const { ws } = await open(folder, threads);
    const pick = (i) => references[(i * 7919) % references.length];
    // A name without its last character, as typed so far: most prefixes differ, each completes
    // to a handful of names. The short prefixes (three characters of a name) are few here, so
    // their answers repeat.
    const prefixOf = (r) => r.slice(0, -1);
    const shortPrefixOf = (r) => r.slice(0, r.lastIndexOf('.') + 1 + Math.min(3, r.length - r.lastIndexOf('.') - 1));
    const prefixes = [...new Set(references.map(prefixOf))];
    const firstPass = (list, fn) => {
      const samples = [];
      const slice = Math.ceil(list.length / 7);
      for (let at = 0; at < list.length; at += slice) {
        const part = list.slice(at, at + slice);
        const t0 = performance.now();
        for (const x of part) fn(x);
        samples.push(((performance.now() - t0) * 1000) / part.length);
      }
      return median(samples);
    };
    const time = (fn, n) => {
      const samples = [];
      for (let round = 0; round < 7; round++) {
        const t0 = performance.now();
        for (let i = 0; i < n; i++) fn(i);
        samples.push(((performance.now() - t0) * 1000) / n);
      }
      return median(samples);
    };
    // The very first question of each type also reads the type's names into runs, once.
    const typesOnce = [...new Set(references.map((r) => r.slice(0, r.lastIndexOf('.') + 1)))];
    const setup = typesOnce.map((p) => {
      const t0 = performance.now();
      ws.complete(p, 1);
      return performance.now() - t0;
    });
    const completeFirstUs = firstPass(prefixes, (p) => ws.complete(p, 20));
    const lookupFirstUs = firstPass(references, (r) => ws.lookup(r));
    let defs = 0;
    let completions = 0;
    for (let i = 0; i < 1000; i++) {
      defs += ws.lookup(pick(i)).length;
      completions += ws.complete(prefixOf(pick(i)), 20).length;
    }
    Object.assign(result, {
      ms: 0,
      references: references.length,
      prefixes: prefixes.length,
      definitionsPerLookup: defs / 1000,
      lookupUs: time((i) => ws.lookup(pick(i)), 2000),
      lookupFirstUs,
      lookupMissUs: time((i) => ws.lookup(`app.string.none_${i}`), 20000),
      completeUs: time((i) => ws.complete(prefixOf(pick(i)), 20), 2000),
      completionsPerComplete: completions / 1000,
      completeFirstUs,
      firstOfTypeMs: setup.reduce((a, b) => a + b, 0),
      firstOfTypeMaxMs: Math.max(...setup),
      completeShortUs: time((i) => ws.complete(shortPrefixOf(pick(i)), 20), 2000),
      completeTypesUs: time(() => ws.complete('app.', 20), 20000),
    });
    // The same while an editor buffer stands over one element file and another was read again.
    const files = ws.elementFiles();
    const buffer = files[Math.floor(files.length / 2)];
    ws.scanText(buffer, fs.readFileSync(buffer, 'utf8'));
    await ws.refresh([files[Math.floor(files.length / 3)]]);
    Object.assign(result, {
      overlaidLookupUs: time((i) => ws.lookup(pick(i)), 2000),
      overlaidCompleteUs: time((i) => ws.complete(prefixOf(pick(i)), 20), 2000),
    });
    ws.close();
  } else {
    throw new Error(`unknown mode ${mode}`);
  }
  if (result.maxRssKiB === undefined) result.maxRssKiB = process.resourceUsage().maxRSS;
  process.stdout.write(JSON.stringify(result) + '\n');
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
