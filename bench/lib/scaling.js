'use strict';
// The scaling table of workload (w): openWorkspace with 1, 2, 4 and 8 threads on every preset of
// this run, each against its own 1-thread time and against the synchronous road, and beside it
// the build's stages with 1 and 8 threads (timed natively), which show what stops the growth.

const THREADS = [1, 2, 4, 8];

function scalingTable(reports, table) {
  const withIndex = reports.filter((r) => r.workloads && r.workloads.w);
  if (withIndex.length === 0) return;
  const ms = (o) => (o && !o.error ? o.median : NaN);
  const rows = withIndex.map((r) => {
    const w = r.workloads.w;
    const one = ms(w['index x1']);
    return [
      r.preset,
      String(r.elementFiles),
      ...THREADS.map((t) => {
        const v = ms(w[`index x${t}`]);
        return Number.isFinite(v) ? `${v.toFixed(0)} (${(one / v).toFixed(2)}x)` : '-';
      }),
      Number.isFinite(ms(w.addon)) ? ms(w.addon).toFixed(0) : '-',
      Number.isFinite(ms(w.addon) / ms(w['index x8'])) ? `${(ms(w.addon) / ms(w['index x8'])).toFixed(2)}x` : '-',
    ];
  });
  console.log('\n== (w) openWorkspace over threads (median ms, and the speed-up over 1 thread)');
  console.log(table(rows, ['preset', 'element files', ...THREADS.map((t) => `${t} thread${t > 1 ? 's' : ''}`), 'road', 'road/8 threads']));

  const stageRows = [];
  for (const r of withIndex) {
    for (const t of [1, 8]) {
      const st = r.stages && r.stages[t];
      if (!st) continue;
      stageRows.push([`${r.preset} x${t}`, ...['walkMs', 'profilesMs', 'elementsMs', 'tablesMs', 'sortMs', 'handOverMs', 'ms'].map((k) => st[k].toFixed(k === 'handOverMs' ? 1 : 0))]);
    }
  }
  if (stageRows.length) {
    console.log('where a build goes (native stages, median of 5 builds, ms)');
    console.log(table(stageRows, ['', 'walk', 'profiles', 'element files', 'tables', 'sorted order', 'hand-over', 'all']));
  }
}

module.exports = { scalingTable };
