'use strict';
// Workload (w) of `npm run bench`: the workspace index. openWorkspace with 1, 2, 4 and 8
// threads against the synchronous road through the classes and the JavaScript alternative, in
// one run with the sides alternating; the JavaScript thread's share (time in all, longest
// stretch); abort latency and progress rate; refresh of one element file against scanning that
// file alone; lookup and complete.
const os = require('os');
const path = require('path');

const THREADS = [1, 2, 4, 8];

function benchWorkspace({ m, runs, measure, agree, sideRows, target, median, report, rows, lines }) {
  const node = process.execPath;
  const ws = m.workspace;
  const side = path.join(__dirname, '..', 'sides', 'workspace.js');
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  const best = Math.min(8, cores);
  const sides = [
    { name: 'addon', cmd: node, args: ['--expose-gc', path.join(__dirname, '..', 'sides', 'addon.js'), 'road', ws] },
    ...THREADS.map((t) => ({ name: `index x${t}`, cmd: node, args: [side, 'open', ws, String(t)] })),
    { name: 'js alternative', cmd: node, args: [path.join(__dirname, '..', 'sides', 'js.js'), 'road', ws] },
  ];
  if (!THREADS.includes(best)) sides.push({ name: `index x${best}`, cmd: node, args: [side, 'open', ws, String(best)] });
  const w = measure(sides, runs);
  report.workloads.w = w;
  report.checks.push(agree('(w) index', w, ['projects', 'projectSum', 'files', 'refs', 'refSum']));
  rows.push(...sideRows('(w) openWorkspace', w));

  const fine = (n) => w[n] && !w[n].error;
  const idx = `index x${best}`;
  const ratio = (a, b) => (fine(a) && fine(b) ? w[a].median / w[b].median : NaN);
  const part = (n, k, f = median) => (fine(n) ? f(w[n].results.map((x) => x[k])) : NaN);
  const max = (xs) => Math.max(...xs);
  report.targets.push(
    target(`(w) ${idx} >= 12x faster than the JS alternative`, fine(idx) && fine('js alternative') ? ratio('js alternative', idx) >= 12 : null, `js/index ${ratio('js alternative', idx).toFixed(2)}`),
    target(`(w) ${idx} >= 3x faster than the synchronous road`, fine(idx) && fine('addon') ? ratio('addon', idx) >= 3 : null, `road/index ${ratio('addon', idx).toFixed(2)}`),
    target('(w) index x1 no slower than the synchronous road', fine('index x1') && fine('addon') ? ratio('index x1', 'addon') <= 1 : null, `index x1/road ${ratio('index x1', 'addon').toFixed(2)}`),
    target(`(w) ${idx}: JavaScript-thread time <= 150 ms in all`, fine(idx) ? part(idx, 'jsThreadMs') <= 150 : null, `median ${part(idx, 'jsThreadMs').toFixed(1)} ms`),
    target(`(w) ${idx}: never more than 20 ms at a stretch`, fine(idx) ? part(idx, 'maxBlockMs', max) <= 20 : null, `longest ${part(idx, 'maxBlockMs', max).toFixed(1)} ms (event-loop delay)`),
    target(`(w) ${idx}: peak memory <= half the road's`, fine(idx) && fine('addon') ? w[idx].netKiB <= w.addon.netKiB / 2 : null,
      `index/road ${(fine(idx) && fine('addon') ? w[idx].netKiB / w.addon.netKiB : NaN).toFixed(2)}`),
    `        progress: ${part(idx, 'progressPerSecond').toFixed(1)} calls a second (one at most every 100 ms, plus the last)`,
  );
  const scaling = THREADS.filter((t) => fine(`index x${t}`)).map((t) => `${t}: ${w[`index x${t}`].median.toFixed(0)} ms (${(w['index x1'].median / w[`index x${t}`].median).toFixed(2)}x)`);
  lines.push(`(w) scaling over threads: ${scaling.join(', ')}`);
  for (const t of [1, best]) {
    const st = measure([{ name: 'stages', cmd: node, args: [side, 'stages', ws, String(t)] }], 1).stages;
    if (st.error) continue;
    const r = st.result;
    (report.stages = report.stages || {})[t] = r;
    lines.push(`(w) stages with ${t} thread${t > 1 ? 's' : ''} (ms): walk ${r.walkMs.toFixed(0)}, profiles ${r.profilesMs.toFixed(0)}, element files ${r.elementsMs.toFixed(0)}, tables ${r.tablesMs.toFixed(0)}, their sorted order ${r.sortMs.toFixed(0)}, hand-over to JavaScript ${r.handOverMs.toFixed(1)}, Snapshot ${r.snapshotMs.toFixed(2)}; all ${r.ms.toFixed(0)}`);
  }

  const one = (mode, threads) => measure([{ name: mode, cmd: node, args: [side, mode, ws, String(threads)] }], Math.max(1, Math.min(runs, 3)))[mode];
  const abort = one('abort', best);
  if (!abort.error) {
    const latencies = abort.results.flatMap((r) => r.abortLatencyMs).filter((x) => x !== null);
    lines.push(`(w) abort: the promise rejects ${latencies.length ? `${median(latencies).toFixed(2)} ms (median; worst ${max(latencies).toFixed(2)} ms)` : '(every open finished first)'} after abort()`);
  }
  const refresh = one('refresh', best);
  if (!refresh.error) {
    const r = refresh.result;
    const times = median(refresh.results.map((x) => x.refreshMs / x.aloneMs));
    report.targets.push(target('(w) refresh([one element file]) within 2x of scanning that file alone', times <= 2,
      `${median(refresh.results.map((x) => x.refreshMs)).toFixed(2)} ms against ${median(refresh.results.map((x) => x.aloneMs)).toFixed(2)} ms, ${times.toFixed(2)}x (${r.bytes} bytes, ${r.entries} entries)`));
  }
  const reshape = one('reshape', best);
  if (!reshape.error) {
    const at = (k) => median(reshape.results.map((x) => x[k]));
    const saved = (k) => `${at(k).toFixed(0)} ms (${(100 * (1 - at(k) / at('openMs'))).toFixed(0)}% saved)`;
    lines.push(`(w) changes of shape, the scans of unchanged element files taken over: refresh([a module's build profile]) ${saved('profileMs')}, ` +
      `refresh([a folder made]) ${saved('folderMadeMs')}, refresh([a folder removed]) ${saved('folderRemovedMs')}, ` +
      `refresh([a text file made or removed]) ${at('textFileMs').toFixed(2)} ms (no new build), against a fresh openWorkspace ${at('openMs').toFixed(0)} ms` +
      `${reshape.result.differs ? ` (the counts differed from the fresh index ${reshape.result.differs} times)` : ''}`);
  }
  const queries = one('queries', best);
  if (!queries.error) {
    const q = queries.result;
    const us = (k) => median(queries.results.map((x) => x[k]));
    report.targets.push(
      target('(w) lookup under 10 µs', us('lookupUs') < 10, `${us('lookupUs').toFixed(2)} µs with ${q.definitionsPerLookup.toFixed(1)} definitions a name; a name not there ${us('lookupMissUs').toFixed(2)} µs`),
      target('(w) complete (20 results) under 10 µs', us('completeUs') < 10, `${us('completeUs').toFixed(2)} µs names (${q.completionsPerComplete.toFixed(1)} a prefix), 20 names of a 3-character prefix ${us('completeShortUs').toFixed(2)} µs, types ${us('completeTypesUs').toFixed(2)} µs`),
    );
    lines.push(`(w) with an editor buffer over one element file and another file read again: lookup ${us('overlaidLookupUs').toFixed(2)} µs, complete ${us('overlaidCompleteUs').toFixed(2)} µs`);
    lines.push(`(w) the first time a name is asked (its entries or completion values made then): lookup ${us('lookupFirstUs').toFixed(1)} µs, complete ${us('completeFirstUs').toFixed(1)} µs (${q.references} names, ${q.prefixes} prefixes, each once); before that, the first question of each element type ${us('firstOfTypeMs').toFixed(1)} ms in all (the slowest ${us('firstOfTypeMaxMs').toFixed(1)} ms: its names read into runs)`);
  }
}

module.exports = { benchWorkspace };
