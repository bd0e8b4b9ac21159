'use strict';
// Missing and duplicate names on an open index, in one process: the index's own answers
// (missing(), missing({ strict }), duplicates(), gapsOf() of each resource root) against the
// plain computation over every entry object, the sides alternating round by round.
//   node bench/sides/gaps.js <workspace> <threads>
const { performance } = require('perf_hooks');
const { openWorkspace } = require('../../workspace');
const { gapsByTree } = require('../../test/workspace/gaps-oracle');

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const time = (fn) => {
  const t0 = performance.now();
  const value = fn();
  return [performance.now() - t0, value];
};

async function main() {
  const [folder, threadsText] = process.argv.slice(2);
  const ws = await openWorkspace(folder, { threads: Number(threadsText || 8) });
  const roots = [...new Set(ws.tree().projects.flatMap((p) => p.modules.flatMap((m) => m.products.flatMap((q) => q.resources.map((r) => r.path)))))];
  // The first call after the index is built makes the keys and the reported entries.
  const [firstMs, first] = time(() => ws.missing());
  const rounds = 7;
  const t = { missing: [], strict: [], duplicates: [], gapsOf: [], gapsOfMax: [], plain: [], plainStrict: [] };
  let counts = null;
  for (let round = 0; round < rounds; round++) {
    const ours = () => {
      const [a, missing] = time(() => ws.missing());
      const [b, strict] = time(() => ws.missing({ strict: true }));
      const [c, duplicates] = time(() => ws.duplicates());
      const perRoot = roots.map((r) => time(() => ws.gapsOf(r))[0]);
      t.missing.push(a);
      t.strict.push(b);
      t.duplicates.push(c);
      t.gapsOf.push(median(perRoot));
      t.gapsOfMax.push(Math.max(...perRoot));
      counts = { missing: missing.length, strict: strict.length, duplicates: duplicates.length };
    };
    const plain = () => {
      // The plain way makes both reports in one pass.
      t.plain.push(time(() => gapsByTree(ws, false))[0]);
      t.plainStrict.push(time(() => gapsByTree(ws, true))[0]);
    };
    if (round % 2) {
      plain();
      ours();
    } else {
      ours();
      plain();
    }
  }
  const same = JSON.stringify(gapsByTree(ws, false).missing.map((m) => m.reference)) === JSON.stringify(first.map((m) => m.reference));
  process.stdout.write(`${JSON.stringify({
    ms: median(t.missing), firstMs, missingMs: median(t.missing), strictMs: median(t.strict), duplicatesMs: median(t.duplicates),
    gapsOfMs: median(t.gapsOf), gapsOfMaxMs: median(t.gapsOfMax), plainMs: median(t.plain), plainStrictMs: median(t.plainStrict),
    roots: roots.length, entries: ws.counts().entries, same, ...counts, maxRssKiB: process.resourceUsage().maxRSS,
  })}\n`);
  ws.close();
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
