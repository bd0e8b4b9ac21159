'use strict';
// Part of workload (w): missing and duplicate names on the open index, against the plain
// computation over every entry object in the same process (bench/sides/gaps.js).
const os = require('os');
const path = require('path');

function benchGaps({ m, measure, target, report, lines }) {
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  const side = { name: 'gaps', cmd: process.execPath, args: [path.join(__dirname, '..', 'sides', 'gaps.js'), m.workspace, String(Math.min(8, cores))] };
  const g = measure([side], 1).gaps;
  if (g.error) {
    lines.push(`(w) missing/duplicates: ${g.error}`);
    return;
  }
  const r = g.result;
  report.workloads.wGaps = r;
  const ms = (x) => `${x.toFixed(x < 1 ? 3 : 1)} ms`;
  report.checks.push({ label: '(w) missing() against the plain computation', ok: r.same, problems: r.same ? [] : ['different reports'], compared: ['index', 'plain'] });
  lines.push(`(w) missing() ${ms(r.missingMs)} (${r.missing} reports; first call ${ms(r.firstMs)}), missing({ strict }) ${ms(r.strictMs)} (${r.strict}), duplicates() ${ms(r.duplicatesMs)} (${r.duplicates}); `
    + `the plain way over every entry object ${ms(r.plainMs)} and ${ms(r.plainStrictMs)} (${(r.plainMs / r.missingMs).toFixed(1)}x, ${(r.plainStrictMs / r.strictMs).toFixed(1)}x)`);
  report.targets.push(target(`(w) gapsOf(one resource root) under 1 ms`, r.gapsOfMs < 1,
    `median over ${r.roots} roots ${ms(r.gapsOfMs)}, slowest ${ms(r.gapsOfMaxMs)}, ${r.entries} entries in all`));
}

module.exports = { benchGaps };
