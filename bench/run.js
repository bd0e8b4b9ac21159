'use strict';
// Benchmark runner: `npm run bench -- [small|medium|large ...] [--runs N] [--seed N] [--only a,b,c,d,e,f,w]
// [--baseline REF]`.
//
// Each side of each workload runs in a child process of its own, the sides alternating, after
// one untimed round that warms the page cache. A child times only the work itself and reports
// its counts, an order-independent checksum of what it found and its peak memory; the runner
// checks that the sides agree before it prints any figure.
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { ensure, PRESETS } = require('./generate');
const { buildFloor, buildTreeSitterBinding } = require('./lib/build');
const { benchWorkspace } = require('./lib/workspace-bench');
const { scalingTable } = require('./lib/scaling');
const { benchGaps } = require('./lib/gaps-bench');
const { buildBaseline } = require('./lib/baseline');

const RESULTS = path.join(__dirname, 'results');
const DEFAULT_RUNS = { small: 7, medium: 5, large: 3 };

function parseArgs(argv) {
  const opts = { presets: [], runs: null, seed: 1, only: new Set(['a', 'b', 'c', 'd', 'e', 'f', 'w']), baseline: 'HEAD^' };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--runs') opts.runs = Number(argv[++i]);
    else if (a === '--seed') opts.seed = Number(argv[++i]);
    else if (a === '--only') opts.only = new Set(argv[++i].split(','));
    else if (a === '--baseline') opts.baseline = argv[++i];
    else if (PRESETS[a]) opts.presets.push(a);
    else throw new Error(`unknown argument ${a} (presets: ${Object.keys(PRESETS).join(', ')})`);
  }
  if (opts.presets.length === 0) opts.presets.push('small');
  return opts;
}

let env = { ...process.env };

// A side that runs with `treeSitter` parses every element file (QPD_ELEMENT_SCAN=tree-sitter),
// which shows what the single-pass scan saves.
function runChild(cmd, args, { treeSitter = false } = {}) {
  const childEnv = treeSitter ? { ...env, QPD_ELEMENT_SCAN: 'tree-sitter' } : env;
  const p = spawnSync(cmd, args, { env: childEnv, encoding: 'utf8', maxBuffer: 1 << 26, timeout: 30 * 60 * 1000 });
  const line = (p.stdout || '').trim().split('\n').pop();
  if (p.status !== 0 || !line) {
    const why = (p.stderr || '').trim().split('\n').slice(-2).join(' | ') || `exit ${p.status} ${p.signal || ''}`;
    return { error: why.slice(0, 240) };
  }
  try { return JSON.parse(line); } catch { return { error: `bad output: ${line.slice(0, 200)}` }; }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// sides: [{ name, cmd, args, treeSitter }]; returns { name: { runs: [...], median, peakKiB, netKiB, result, error } }
function measure(sides, runs) {
  const out = Object.fromEntries(sides.map((s) => [s.name, { runs: [], results: [] }]));
  for (let r = -1; r < runs; r++) {
    for (let k = 0; k < sides.length; k++) {
      const side = sides[(k + Math.max(r, 0)) % sides.length];
      const o = out[side.name];
      if (o.error) continue;
      const res = runChild(side.cmd, side.args, side);
      if (res.error) { o.error = res.error; continue; }
      if (r >= 0) o.results.push(res);
    }
  }
  for (const o of Object.values(out)) {
    if (o.error) continue;
    o.median = median(o.results.map((x) => x.ms));
    o.peakKiB = Math.max(...o.results.map((x) => x.maxRssKiB));
    o.netKiB = Math.max(...o.results.map((x) => x.maxRssKiB - (x.rssBeforeKiB || 0)));
    o.result = o.results[0];
  }
  return out;
}

// The sides must have found the same things; a fast wrong answer fails here.
function agree(label, measured, keys) {
  const ok = Object.entries(measured).filter(([, o]) => !o.error);
  const problems = [];
  for (const o of ok) {
    for (const r of o[1].results) {
      for (const k of keys) if (r[k] !== o[1].result[k]) problems.push(`${o[0]} gave different ${k} between runs`);
    }
  }
  if (ok.length > 1) {
    const [refName, ref] = ok[0];
    for (const [name, o] of ok.slice(1)) {
      for (const k of keys) {
        if (o.result[k] !== ref.result[k]) problems.push(`${name} ${k}=${o.result[k]} but ${refName} ${k}=${ref.result[k]}`);
      }
    }
  }
  return { label, ok: problems.length === 0, problems, compared: ok.map(([n]) => n) };
}

const mib = (kib) => (kib / 1024).toFixed(1);
const fmtMs = (ms) => (ms >= 100 ? ms.toFixed(0) : ms >= 10 ? ms.toFixed(1) : ms.toFixed(2));

function table(rows, headers) {
  const cells = [headers, ...rows].map((r) => r.map(String));
  const w = headers.map((_, i) => Math.max(...cells.map((r) => r[i].length)));
  const line = (r) => r.map((c, i) => (i === 0 ? c.padEnd(w[i]) : c.padStart(w[i]))).join('  ');
  return [line(cells[0]), w.map((n) => '-'.repeat(n)).join('  '), ...cells.slice(1).map(line)].join('\n');
}

function sideRows(workload, measured, baseline = 'addon') {
  const base = measured[baseline];
  return Object.entries(measured).map(([name, o]) => {
    if (o.error) return [workload, name, 'failed', '', '', '', o.error.replace(/^.*?(Error|error):\s*/, '').slice(0, 60)];
    const ratio = base && !base.error ? (base.median / o.median).toFixed(2) : '';
    return [workload, name, fmtMs(o.median), ratio, mib(o.peakKiB), mib(o.netKiB), `${o.results.length} runs`];
  });
}

function target(text, pass, detail) {
  if (pass === null) return `  n/a   ${text} (${detail})`;
  return `  ${pass ? 'PASS' : 'MISS'}  ${text} (${detail})`;
}

// Element files of `bytes` bytes whose syntax errors make tree-sitter's recovery slow, the worst
// cases found, in a workspace of their own beside the generated ones (written on each run).
function slowFiles(dataDir, label, bytes) {
  const workspace = path.join(dataDir, 'slow');
  const element = path.join(workspace, 'entry', 'src', 'main', 'resources', 'base', 'element');
  fs.mkdirSync(element, { recursive: true });
  fs.writeFileSync(path.join(workspace, 'build-profile.json5'), '{ app: {}, modules: [{ name: "entry", srcPath: "./entry" }] }');
  fs.writeFileSync(path.join(workspace, 'entry', 'build-profile.json5'), '{ targets: [{ name: "default" }] }');
  let seed = 1;
  const random = (n) => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return Math.floor((seed / 2 ** 32) * n);
  };
  const repeat = (piece) => {
    let text = '';
    for (let i = 0; text.length < bytes; i += 1) text += piece(i);
    return text.slice(0, bytes);
  };
  const texts = {
    // Entries without the commas between them: one error node grows over the rest of the file.
    'entries without commas': `{"string":[${repeat((i) => `{"name":"n${i}","value":"v${i}"}\n`)}`,
    // Random JSON punctuation, names and numbers: recovery at almost every token.
    'random punctuation': repeat(() => '{}[]:,"a1 '[random(10)]),
    // Brackets opened and never closed.
    'unclosed brackets': '['.repeat(bytes),
  };
  const files = {};
  for (const [name, text] of Object.entries(texts)) {
    const file = path.join(element, `${label}_${name.replace(/ /g, '_')}.json`);
    fs.writeFileSync(file, text.slice(0, bytes));
    files[name] = file;
  }
  return { workspace, files };
}

function benchPreset(preset, opts, floorBin) {
  const t0 = Date.now();
  const m = ensure(preset, { seed: opts.seed });
  console.log(`\n== ${preset}: ${m.fsEntries} entries, ${m.projects.length} projects, ${m.elementFiles} element files (${mib(m.elementBytes / 1024)} MiB) at ${m.workspace} (ready in ${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  const runs = opts.runs || DEFAULT_RUNS[preset];
  const ws = m.workspace;
  const node = process.execPath;
  const addon = path.join(__dirname, 'sides', 'addon.js');
  const js = path.join(__dirname, 'sides', 'js.js');
  const report = { preset, seed: opts.seed, fsEntries: m.fsEntries, elementFiles: m.elementFiles, elementBytes: m.elementBytes, runs, workloads: {}, checks: [], targets: [] };
  const rows = [];
  const breakdown = [];

  if (opts.only.has('a')) {
    const a = measure([
      { name: 'addon', cmd: node, args: ['--expose-gc', addon, 'find-projects', ws] },
      { name: 'native walk', cmd: floorBin, args: ['walk', ws] },
      { name: 'fdir sync', cmd: node, args: [js, 'fdir-sync', ws] },
      { name: 'fdir async', cmd: node, args: [js, 'fdir-async', ws] },
    ], runs);
    report.workloads.a = a;
    if (!a['native walk'].error) report.visitedEntries = a['native walk'].result.entries;
    report.checks.push(agree('(a) projects', a, ['projects', 'projectSum']));
    rows.push(...sideRows('(a) Project.findAll', a));
    const ad = a.addon;
    const ok = ad && !ad.error;
    const rel = (n) => (ok && !a[n].error ? ad.median / a[n].median : NaN);
    report.targets.push(
      target('(a) within 1.3x of the native walk', ok ? rel('native walk') <= 1.3 : null, `addon/native ${rel('native walk').toFixed(2)}`),
      target('(a) faster than fdir sync', ok ? rel('fdir sync') < 1 : null, `addon/fdir sync ${rel('fdir sync').toFixed(2)}`),
      target('(a) no slower than fdir async', ok ? rel('fdir async') <= 1 : null, `addon/fdir async ${rel('fdir async').toFixed(2)}`),
    );
  }

  if (opts.only.has('b')) {
    const b = measure([
      { name: 'addon', cmd: node, args: ['--expose-gc', addon, 'road', ws] },
      { name: 'addon, tree-sitter', cmd: node, args: ['--expose-gc', addon, 'road', ws], treeSitter: true },
      { name: 'native floor', cmd: floorBin, args: ['road', ws] },
      { name: 'floor, tree-sitter', cmd: floorBin, args: ['road', ws], treeSitter: true },
      { name: 'js alternative', cmd: node, args: [js, 'road', ws] },
    ], runs);
    report.workloads.b = b;
    const anyB = Object.values(b).find((o) => !o.error);
    if (anyB) report.refs = anyB.result.refs;
    report.checks.push(agree('(b) road', b, ['projects', 'projectSum', 'files', 'refs', 'refSum']));
    rows.push(...sideRows('(b) whole road', b));
    const ad = b.addon;
    const fine = (n) => b[n] && !b[n].error;
    const ok = fine('addon') && fine('js alternative');
    const floorOk = fine('addon') && fine('native floor');
    const ahead = ok ? b['js alternative'].median / ad.median : NaN;
    const mem = ok ? ad.netKiB / b['js alternative'].netKiB : NaN;
    const saved = fine('addon') && fine('addon, tree-sitter') ? b['addon, tree-sitter'].median / ad.median : NaN;
    // Where the addon's road goes, from the medians of its parts (timed in the child around each
    // findAll and each file's getter calls). The scan inside findAll is the floor's code (the
    // same source, flags and files), so findAll less the floor's scan is the wrapping, and the
    // addon's native work is the rest of its road plus that scan.
    const part = (o, k) => median(o.results.map((x) => x[k]));
    let native = NaN;
    if (floorOk) {
      const fl = b['native floor'];
      const findAll = part(ad, 'findAllMs'), getters = part(ad, 'gettersMs'), fin = part(ad, 'finalizationMs');
      const scan = part(fl, 'scanMs');
      const rest = ad.median - findAll - getters;
      native = (rest + scan) / fl.median;
      report.roadParts = { rest, findAll, getters, finalization: fin, floorWalk: part(fl, 'walkMs'), floorReads: part(fl, 'readMs'), floorScan: scan };
      breakdown.push(
        ['addon: walk, reads, objects above the references', fmtMs(rest), 'floor: walk and reads', fmtMs(part(fl, 'walkMs') + part(fl, 'readMs'))],
        ['addon: findAll (scan and wrapping)', fmtMs(findAll), 'floor: scan', fmtMs(scan)],
        ['addon: wrapping (findAll less the scan)', fmtMs(findAll - scan), '', ''],
        ['addon: getters (6 per reference)', fmtMs(getters), '', ''],
        ['addon: finalization after the road (not in its time)', fmtMs(fin), '', ''],
      );
    }
    report.targets.push(
      target('(b) >= 5x ahead of the JS alternative', ok ? ahead >= 5 : null, `js/addon ${ahead.toFixed(2)}`),
      target('(b) >= 3x faster than with tree-sitter for every file', Number.isNaN(saved) ? null : saved >= 3, `tree-sitter/addon ${saved.toFixed(2)}`),
      target('(b) native work (walk, reads, scan) within 1.3x of the native floor', Number.isNaN(native) ? null : native <= 1.3, `addon native/floor ${native.toFixed(2)}`),
      target('(b) <= 1/3 of its peak memory (above the process baseline)', ok ? mem <= 1 / 3 : null, `addon/js ${mem.toFixed(2)}`),
    );
  }

  if (opts.only.has('c')) {
    const c = {};
    for (const label of ['0.5MB', '5MB']) {
      const f = m.bigFiles[label].file;
      c[label] = measure([
        { name: 'addon', cmd: node, args: ['--expose-gc', addon, 'refs', m.bigWorkspace, f] },
        { name: 'addon, tree-sitter', cmd: node, args: ['--expose-gc', addon, 'refs', m.bigWorkspace, f], treeSitter: true },
        { name: 'native floor', cmd: floorBin, args: ['refs', f] },
        { name: 'floor, tree-sitter', cmd: floorBin, args: ['refs', f], treeSitter: true },
        { name: 'js alternative', cmd: node, args: [js, 'refs', f] },
      ], Math.max(runs, 9)); // short runs: more of them, whatever the preset
      report.checks.push(agree(`(c) ${label} file`, c[label], ['refs', 'refSum']));
      rows.push(...sideRows(`(c) refs, ${label} file`, c[label]));
    }
    report.workloads.c = c;
    const sizeRatio = m.bigFiles['5MB'].bytes / m.bigFiles['0.5MB'].bytes;
    const big = c['5MB'];
    const bigSaved = big.addon && !big.addon.error && !big['addon, tree-sitter'].error ? big['addon, tree-sitter'].median / big.addon.median : NaN;
    report.targets.push(target('(c) 5 MB file >= 10x faster than with tree-sitter', Number.isNaN(bigSaved) ? null : bigSaved >= 10, `tree-sitter/addon ${bigSaved.toFixed(1)}`));
    for (const side of ['addon', 'addon, tree-sitter', 'native floor', 'floor, tree-sitter', 'js alternative']) {
      const s = c['0.5MB'][side], l = c['5MB'][side];
      const g = s && l && !s.error && !l.error ? l.median / s.median : NaN;
      if (side === 'addon') report.targets.push(target(`(c) 5 MB file <= 12x the 0.5 MB file (sizes ${sizeRatio.toFixed(1)}x)`, Number.isNaN(g) ? null : g <= 12, `addon ${g.toFixed(1)}x`));
      else report.targets.push(`        ${side}: ${g.toFixed(1)}x`);
    }
  }

  if (opts.only.has('d')) {
    const d = runChild(node, ['--expose-gc', addon, 'repeat', ws]);
    report.workloads.d = d;
    if (d.error) report.targets.push(target('(d) memory after ten roads within 10% of after the first', null, `failed: ${d.error}`));
    else {
      const first = d.samples[0], last = d.samples[d.samples.length - 1];
      const growth = (last.rssKiB - first.rssKiB) / first.rssKiB;
      report.targets.push(target('(d) memory after ten roads within 10% of after the first', growth <= 0.1,
        `RSS ${mib(first.rssKiB)} -> ${mib(last.rssKiB)} MiB (${(growth * 100).toFixed(1)}%), JS heap ${mib(first.heapKiB)} -> ${mib(last.heapKiB)} MiB`));
    }
  }

  if (opts.only.has('e') && opts.baselineDir) {
    // The calls that go through the Unicode code, this build against the baseline commit's.
    const micro = path.join(__dirname, 'micro.js');
    const repo = path.join(__dirname, '..');
    const baseName = `baseline ${opts.baselineSha.slice(0, 10)}`;
    report.workloads.e = {};
    for (const [workload, label] of [['uri-parse', 'Uri.parse'], ['uri-file', 'Uri.file'], ['qualifier', 'analyzeQualifier']]) {
      const e = measure([
        { name: 'addon', cmd: node, args: ['--expose-gc', micro, repo, workload] },
        { name: baseName, cmd: node, args: ['--expose-gc', micro, opts.baselineDir, workload] },
      ], Math.max(runs, 9));
      report.workloads.e[workload] = e;
      report.checks.push(agree(`(e) ${label}`, e, ['checksum', 'calls']));
      rows.push(...sideRows(`(e) ${label} x${e.addon.result ? e.addon.result.calls : '?'}`, e));
      const ratio = !e.addon.error && !e[baseName].error ? e.addon.median / e[baseName].median : NaN;
      // Within the noise of two child processes: 5% over the baseline still counts as no slower.
      report.targets.push(target(`(e) ${label} no slower than the baseline`, Number.isNaN(ratio) ? null : ratio <= 1.05, `addon/baseline ${ratio.toFixed(2)}`));
    }
    // The stripped binaries: what the Unicode tables (or any change since the baseline) add.
    const stripped = (dir) => {
      const copy = path.join(os.tmpdir(), `qpd-bench-strip-${process.pid}.node`);
      try {
        spawnSync('strip', ['-o', copy, path.join(dir, 'build', 'Release', 'quorin_project_detector.node')]);
        return fs.statSync(copy).size;
      } catch {
        return NaN;
      } finally {
        fs.rmSync(copy, { force: true });
      }
    };
    const [mine, theirs] = [stripped(repo), stripped(opts.baselineDir)];
    report.strippedBytes = { addon: mine, baseline: theirs };
    const addedKiB = (mine - theirs) / 1024;
    report.targets.push(target('(e) the stripped binary grows by at most 400 KiB over the baseline', Number.isNaN(addedKiB) ? null : addedKiB <= 400,
      `${(mine / 1024).toFixed(0)} KiB, baseline ${(theirs / 1024).toFixed(0)} KiB, ${addedKiB >= 0 ? '+' : ''}${addedKiB.toFixed(0)} KiB`));
  }

  if (opts.only.has('f')) {
    // Broken element files against the well-formed one of the same size, all through tree-sitter:
    // the parse budget (counted in the parser's work) must hold each within 10x of it.
    report.workloads.f = {};
    for (const label of ['0.5MB', '5MB']) {
      const { bytes } = m.bigFiles[label];
      const slow = slowFiles(path.dirname(m.bigWorkspace), label, bytes);
      const sides = [{ name: 'well-formed', cmd: node, args: ['--expose-gc', addon, 'refs', m.bigWorkspace, m.bigFiles[label].file], treeSitter: true }];
      for (const [name, file] of Object.entries(slow.files)) {
        sides.push({ name, cmd: node, args: ['--expose-gc', addon, 'refs', slow.workspace, file], treeSitter: true });
      }
      const f = measure(sides, label === '5MB' ? Math.min(runs, 3) : Math.max(runs, 5));
      report.workloads.f[label] = f;
      for (const [name, o] of Object.entries(f)) report.checks.push(agree(`(f) ${label} ${name}, run to run`, { [name]: o }, ['refs', 'refSum']));
      rows.push(...sideRows(`(f) ${label} through tree-sitter`, f, 'well-formed'));
      const wf = f['well-formed'];
      for (const name of Object.keys(slow.files)) {
        const ratio = wf && !wf.error && !f[name].error ? f[name].median / wf.median : NaN;
        report.targets.push(target(`(f) ${label} ${name} within 10x of the well-formed file`, Number.isNaN(ratio) ? null : ratio <= 10,
          `${ratio.toFixed(1)}x, ${f[name].error ? '?' : f[name].result.refs} entries`));
      }
    }
  }

  const notes = [];
  if (opts.only.has('w')) benchWorkspace({ m, runs, measure, agree, sideRows, target, median, report, rows, lines: notes });
  if (opts.only.has('w')) benchGaps({ m, measure, target, report, lines: notes });

  console.log(table(rows, ['workload', 'side', 'median ms', 'addon/side', 'peak MiB', 'net MiB', '']));
  for (const note of notes) console.log(note);
  if (breakdown.length) {
    console.log('where the road goes (medians, ms):');
    console.log(table(breakdown, ['addon', 'ms', 'native floor', 'ms']));
  }
  console.log('checks (the sides found the same things):');
  for (const ch of report.checks) {
    console.log(`  ${ch.ok ? 'same' : 'DIFFERENT'}  ${ch.label} [${ch.compared.join(', ')}]${ch.ok ? '' : ': ' + ch.problems.join('; ')}`);
  }
  console.log('targets:');
  for (const t of report.targets) console.log(t);
  fs.mkdirSync(RESULTS, { recursive: true });
  // A run of some workloads only does not replace the full record the growth table reads.
  const partial = ['a', 'b', 'c', 'd', 'e', 'f'].some((w) => !opts.only.has(w));
  fs.writeFileSync(path.join(RESULTS, `${preset}${partial ? '-partial' : ''}.json`), JSON.stringify(report, null, 1));
  return report;
}

function growth() {
  const reports = ['small', 'medium', 'large'].map((p) => {
    const f = path.join(RESULTS, `${p}.json`);
    return fs.existsSync(f) ? JSON.parse(fs.readFileSync(f, 'utf8')) : null;
  }).filter(Boolean);
  if (reports.length < 2) return;
  const rows = [
    ['entries in the workspace', '', ...reports.map((r) => String(r.fsEntries))],
    ['entries left after pruning', '', ...reports.map((r) => String(r.visitedEntries ?? '-'))],
    ['element files', '', ...reports.map((r) => String(r.elementFiles))],
    ['references', '', ...reports.map((r) => String(r.refs ?? '-'))],
  ];
  const series = [['a', null], ['b', null]];
  for (const [w] of series) {
    const names = new Set(reports.flatMap((r) => Object.keys((r.workloads || {})[w] || {})));
    for (const n of names) {
      rows.push([`(${w}) ${n}`, 'ms', ...reports.map((r) => {
        const o = ((r.workloads || {})[w] || {})[n];
        return o && !o.error ? fmtMs(o.median) : '-';
      })]);
    }
  }
  // Growth factor between consecutive presets, beside the figures themselves.
  const factorHeads = reports.slice(1).map((r, i) => `${r.preset}/${reports[i].preset}`);
  for (const row of rows) {
    const vals = row.slice(2).map(Number);
    row.push(...vals.slice(1).map((v, i) => (Number.isFinite(v) && Number.isFinite(vals[i]) && vals[i] > 0 ? `${(v / vals[i]).toFixed(1)}x` : '')));
  }
  console.log('\n== growth with the workspace size (median ms, from bench/results/)');
  console.log(table(rows, ['', '', ...reports.map((r) => r.preset), ...factorHeads]));
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const floorBin = await buildFloor();
  const binding = await buildTreeSitterBinding();
  if (binding) env.QPD_BENCH_TS_BINDING = binding;
  if (opts.only.has('e')) {
    try {
      const { dir, sha } = buildBaseline(opts.baseline);
      opts.baselineDir = dir;
      opts.baselineSha = sha;
    } catch (e) {
      console.log(`(e) skipped: the baseline ${opts.baseline} did not build: ${String(e.message).split('\n')[0]}`);
    }
  }
  let failed = false;
  const reports = [];
  for (const preset of opts.presets) {
    let report;
    try {
      report = benchPreset(preset, opts, floorBin);
    } catch (e) {
      if (e.code === 'NO_SPACE') { console.log(e.message); continue; }
      throw e;
    }
    if (report.checks.some((c) => !c.ok)) failed = true;
    reports.push(report);
  }
  growth();
  scalingTable(reports, table);
  if (failed) {
    console.log('\nThe sides disagree on what they found: the timings above do not count.');
    process.exitCode = 1;
  }
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
