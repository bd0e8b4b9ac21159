'use strict';
// Language server benchmark: `npm run bench:lsp -- [small|medium|large] [--runs N] [--seed N]`.
//
// On a generated workspace, the server runs as a child process behind a real protocol client
// (the one the tests use) and is timed as an editor sees it, round trips included:
// - the first completion, sent right after `initialized`, answered from what is known so far;
// - completion and definition once indexed (percentiles over many requests), beside a request
//   that does no work (hover outside any literal) as the round-trip floor, for two clients at
//   once with requests alternating between them: one announcing what VS Code's client does
//   (items resolved later for documentation and detail, markdown) and a minimal one;
// - an edit to an open element file of about 300 entries: from the change to the diagnostics
//   that reflect it, less the debounce;
// - the same requests' time inside the server (bench/lib/server-times.js): from their bytes
//   arriving to the answer's bytes written, without the trips through the pipes and the
//   client's work; on a shared virtual machine those trips alone reach several milliseconds at
//   the 99th percentile (the floor above shows them);
// - the peak RSS of the server against a script that only opens the same index.
// The two sides of the memory ratio alternate between runs; every figure is a median over runs.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { performance } = require('perf_hooks');
const { spawnSync } = require('child_process');
const { ensure, PRESETS } = require('./generate');
const { startServer, uri, protocol, SERVER } = require('../test/lsp-client');

const SERVER_TIMES = path.join(__dirname, 'lib', 'server-times.js');

const DEBOUNCE_MS = 100;
const REQUESTS = 400;
const EDITS = 12;
const DEFAULT_RUNS = { small: 5, medium: 3, large: 3 };

function parseArgs(argv) {
  const opts = { preset: 'medium', runs: null, seed: 1 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--runs') opts.runs = Number(argv[++i]);
    else if (a === '--seed') opts.seed = Number(argv[++i]);
    else if (PRESETS[a]) opts.preset = a;
    else throw new Error(`unknown argument ${a} (presets: ${Object.keys(PRESETS).join(', ')})`);
  }
  return opts;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const percentile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const peakKiB = (pid) => {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+)/.exec(status)[1]);
};

// What the edit workload needs, found once with the index itself: an element file outside
// base with about 300 entries whose first name base also defines, and a module folder for the
// page the completions are asked in.
function pickTargets(workspace) {
  const script = `
    const { openWorkspace } = require(${JSON.stringify(path.join(__dirname, '..', 'workspace.js'))});
    openWorkspace(${JSON.stringify(workspace)}).then((ws) => {
      let best = null;
      for (const file of ws.elementFiles()) {
        const entries = ws.entries(file);
        if (entries.length === 0 || entries[0].qualifierDirectory === 'base' || entries[0].qualifiers.length === 0) continue;
        const first = entries[0];
        const inBase = ws.lookup(first.vexFormat).some((e) => e.resource === first.resource && e.qualifierDirectory === 'base');
        if (!inBase) continue;
        if (best === null || Math.abs(entries.length - 300) < Math.abs(best.count - 300)) best = { file, count: entries.length, name: first.name, type: first.elementType };
      }
      const module = ws.moduleOf(best.file);
      console.log(JSON.stringify({ ...best, module: module.module }));
      ws.close();
    });`;
  const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`could not pick the targets: ${r.stderr}`);
  return JSON.parse(r.stdout.trim().split('\n').pop());
}

// The peak RSS of a process that opens the index and nothing else.
function indexOnlyPeak(workspace) {
  const script = `
    const { openWorkspace } = require(${JSON.stringify(path.join(__dirname, '..', 'workspace.js'))});
    openWorkspace(${JSON.stringify(workspace)}).then((ws) => {
      console.log(JSON.stringify({ peakKiB: process.resourceUsage().maxRSS }));
      ws.close();
    });`;
  const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`the index-only script failed: ${r.stderr}`);
  return JSON.parse(r.stdout.trim().split('\n').pop()).peakKiB;
}

async function timed(fn) {
  const t0 = process.hrtime.bigint();
  const result = await fn();
  return { ms: Number(process.hrtime.bigint() - t0) / 1e6, result };
}

// The completion capabilities VS Code's language client announces.
const VSCODE_CAPABILITIES = {
  general: { positionEncodings: ['utf-16'], markdown: { parser: 'marked', version: '1.1.0' } },
  window: { workDoneProgress: true },
  workspace: { workspaceFolders: true, configuration: true, didChangeWatchedFiles: { dynamicRegistration: true, relativePatternSupport: true } },
  textDocument: {
    synchronization: { dynamicRegistration: true, willSave: true, willSaveWaitUntil: true, didSave: true },
    completion: {
      dynamicRegistration: true, contextSupport: true, insertTextMode: 2,
      completionItem: {
        snippetSupport: true, commitCharactersSupport: true, documentationFormat: ['markdown', 'plaintext'],
        deprecatedSupport: true, preselectSupport: true, tagSupport: { valueSet: [1] }, insertReplaceSupport: true,
        resolveSupport: { properties: ['documentation', 'detail', 'additionalTextEdits'] },
        insertTextModeSupport: { valueSet: [1, 2] }, labelDetailsSupport: true,
      },
      completionItemKind: { valueSet: Array.from({ length: 25 }, (_, i) => i + 1) },
      completionList: { itemDefaults: ['commitCharacters', 'editRange', 'insertTextFormat', 'insertTextMode', 'data'] },
    },
    hover: { dynamicRegistration: true, contentFormat: ['markdown', 'plaintext'] },
    definition: { dynamicRegistration: true, linkSupport: true },
  },
};
const MINIMAL_CAPABILITIES = { window: { workDoneProgress: true } };

async function startIndexed(workspace, capabilities) {
  const client = await startServer({ folders: [workspace], initialize: false, command: ['--require', SERVER_TIMES, SERVER, '--stdio'] });
  await client.request(protocol.InitializeRequest.type, {
    processId: process.pid, rootUri: null, capabilities,
    initializationOptions: { debounceMs: DEBOUNCE_MS }, workspaceFolders: [{ uri: uri(workspace), name: 'bench' }],
  });
  return client;
}

async function serverRun(workspace, targets) {
  const page = path.join(targets.module, 'src', 'main', 'ets', 'BenchPage.ets');
  const text = `Text($r('app.${targets.type}.'))\nText($r('app.${targets.type}.${targets.name}'))\nText('plain')\n`;
  const completionAt = { textDocument: { uri: uri(page) }, position: { line: 0, character: 14 + targets.type.length } };
  const definitionAt = { textDocument: { uri: uri(page) }, position: { line: 1, character: 20 } };
  const idleAt = { textDocument: { uri: uri(page) }, position: { line: 2, character: 2 } };

  // The minimal client's server is the one whose memory and edits are measured.
  const client = await startIndexed(workspace, MINIMAL_CAPABILITIES);
  let vscode = null;
  let pids = null;
  const window = {};
  let result;
  try {
    const t0 = process.hrtime.bigint();
    client.notify(protocol.InitializedNotification.type, {});
    client.open(page, text);
    await client.request(protocol.CompletionRequest.type, completionAt);
    const firstCompletionMs = Number(process.hrtime.bigint() - t0) / 1e6;
    await client.until(() => client.progressDone(), 'indexing', 10 * 60 * 1000);
    const indexedMs = Number(process.hrtime.bigint() - t0) / 1e6;
    // The first diagnostics of the whole workspace are computed once indexing ends.
    await client.settled();
    const peaks = { indexed: peakKiB(client.child.pid) };

    // The second client indexes once the first is done, so neither's indexing slows the other.
    vscode = await startIndexed(workspace, VSCODE_CAPABILITIES);
    vscode.notify(protocol.InitializedNotification.type, {});
    vscode.open(page, text);
    await vscode.until(() => vscode.progressDone(), 'indexing', 10 * 60 * 1000);
    await vscode.settled();

    const sides = { minimal: client, vscode };
    pids = { minimal: client.child.pid, vscode: vscode.child.pid };
    const times = {};
    for (const side of Object.keys(sides)) times[side] = { completion: [], definition: [], idle: [], bytes: 0 };
    let items = 0;
    window.start = performance.timeOrigin + performance.now();
    for (let i = 0; i < REQUESTS; i++) {
      // Alternate which client goes first.
      const order = i % 2 === 0 ? ['minimal', 'vscode'] : ['vscode', 'minimal'];
      for (const side of order) {
        const c = await timed(() => sides[side].request(protocol.CompletionRequest.type, completionAt));
        times[side].completion.push(c.ms);
        items = c.result.items.length;
        if (i === 0) times[side].bytes = Buffer.byteLength(JSON.stringify(c.result));
      }
      for (const side of order) times[side].definition.push((await timed(() => sides[side].request(protocol.DefinitionRequest.type, definitionAt))).ms);
      for (const side of order) times[side].idle.push((await timed(() => sides[side].request(protocol.HoverRequest.type, idleAt))).ms);
    }
    window.end = performance.timeOrigin + performance.now();
    await vscode.close();
    vscode = null;
    const completion = times.minimal.completion;
    const definition = times.minimal.definition;
    const idle = times.minimal.idle;
    const profile = {};
    for (const [side, t] of Object.entries(times)) {
      profile[side] = {
        completionP50: percentile(t.completion, 50), completionP99: percentile(t.completion, 99),
        definitionP50: percentile(t.definition, 50), definitionP99: percentile(t.definition, 99),
        idleP50: percentile(t.idle, 50), idleP99: percentile(t.idle, 99), completionBytes: t.bytes,
      };
    }

    peaks.requests = peakKiB(client.child.pid);
    // Edits: the first name of the element file renamed and back; each publishes a change.
    const source = fs.readFileSync(targets.file, 'utf8');
    client.open(targets.file, source, 'json');
    const fileUri = uri(targets.file);
    // Opening publishes nothing new for a file without problems: let it settle.
    await client.settled();
    const current = () => JSON.stringify((client.diagnostics.get(fileUri) || { diagnostics: [] }).diagnostics);
    const quoted = `"${targets.name}"`;
    const at = source.indexOf(quoted);
    const lines = source.slice(0, at).split('\n');
    const start = { line: lines.length - 1, character: lines[lines.length - 1].length + 1 + targets.name.length };
    const edits = [];
    for (let i = 0; i < EDITS; i++) {
      const before = current();
      const rename = i % 2 === 0;
      const t = process.hrtime.bigint();
      client.change(targets.file, i + 2, [rename
        ? { range: { start, end: start }, text: '_renamed' }
        : { range: { start, end: { line: start.line, character: start.character + 8 } }, text: '' }]);
      await client.until(() => current() !== before, 'the diagnostics to follow the edit', 60000);
      edits.push(Number(process.hrtime.bigint() - t) / 1e6 - DEBOUNCE_MS);
    }
    peaks.edits = peakKiB(client.child.pid);
    const references = await timed(() => client.request(protocol.ReferencesRequest.type, { ...definitionAt, context: { includeDeclaration: true } }));
    const peak = peakKiB(client.child.pid);
    result = {
      firstCompletionMs, indexedMs, items,
      completionP50: percentile(completion, 50), completionP99: percentile(completion, 99),
      definitionP50: percentile(definition, 50), definitionP99: percentile(definition, 99),
      idleP50: percentile(idle, 50), idleP99: percentile(idle, 99),
      editMedian: median(edits), editMax: Math.max(...edits),
      referencesMs: references.ms, referenceCount: references.result.length,
      peakKiB: peak, peaks, profile,
    };
  } finally {
    if (vscode) await vscode.close();
    await client.close();
  }
  for (const [side, pid] of Object.entries(pids)) Object.assign(result.profile[side], insideServer(pid, window));
  return result;
}

// The request loop's spans as the server saw them (see bench/lib/server-times.js): each server
// answered a completion, a definition and a hover in turn, REQUESTS times.
function insideServer(pid, window) {
  const file = path.join(process.env.QPD_BENCH_TIMES, `${pid}.json`);
  const spans = JSON.parse(fs.readFileSync(file, 'utf8')).filter(([start]) => start >= window.start && start <= window.end);
  fs.rmSync(file);
  if (spans.length !== 3 * REQUESTS) throw new Error(`the server recorded ${spans.length} answers in the request loop, not ${3 * REQUESTS}`);
  const of = (k) => spans.filter((_, i) => i % 3 === k).map(([, ms]) => ms);
  const [completion, definition, idle] = [of(0), of(1), of(2)];
  return {
    serverFirstCompletion: completion[0],
    serverCompletionP50: percentile(completion, 50), serverCompletionP99: percentile(completion, 99),
    serverDefinitionP50: percentile(definition, 50), serverDefinitionP99: percentile(definition, 99),
    serverIdleP50: percentile(idle, 50), serverIdleP99: percentile(idle, 99),
  };
}

function target(text, pass) {
  console.log(`${pass ? 'PASS' : 'MISS'}  ${text}`);
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  process.env.QPD_BENCH_TIMES = fs.mkdtempSync(path.join(os.tmpdir(), 'qpd-bench-times-'));
  const m = ensure(opts.preset, { seed: opts.seed });
  const runs = opts.runs || DEFAULT_RUNS[opts.preset];
  const targets = pickTargets(m.workspace);
  console.log(`== lsp ${opts.preset}: ${m.elementFiles} element files at ${m.workspace}; edited file ${path.relative(m.workspace, targets.file)} (${targets.count} entries); ${runs} runs`);
  indexOnlyPeak(m.workspace); // warms the page cache
  const server = [];
  const baseline = [];
  for (let r = 0; r < runs; r++) {
    // The sides alternate: one run starts with the server, the next with the index alone.
    if (r % 2 === 0) { server.push(await serverRun(m.workspace, targets)); baseline.push(indexOnlyPeak(m.workspace)); }
    else { baseline.push(indexOnlyPeak(m.workspace)); server.push(await serverRun(m.workspace, targets)); }
  }
  const med = (key) => median(server.map((s) => s[key]));
  const fmt = (x) => x.toFixed(2);
  console.log(`indexed after ${fmt(med('indexedMs'))} ms; ${server[0].items} names completed; ${server[0].referenceCount} references in ${fmt(med('referencesMs'))} ms`);
  const pmed = (side, key) => median(server.map((s) => s.profile[side][key]));
  for (const [side, label] of [['vscode', 'VS Code client (resolves items)'], ['minimal', 'minimal client (no resolve)']]) {
    console.log(`${label}: completion answer ${(pmed(side, 'completionBytes') / 1024).toFixed(1)} KiB`);
    console.log(`  request that does no work  p50 ${fmt(pmed(side, 'idleP50'))} ms  p99 ${fmt(pmed(side, 'idleP99'))} ms`);
    console.log(`  completion                 p50 ${fmt(pmed(side, 'completionP50'))} ms  p99 ${fmt(pmed(side, 'completionP99'))} ms`);
    console.log(`  definition                 p50 ${fmt(pmed(side, 'definitionP50'))} ms  p99 ${fmt(pmed(side, 'definitionP99'))} ms`);
    console.log('  inside the server, from the request\'s last bytes arriving to the answer\'s first written:');
    console.log(`    request that does no work  p50 ${fmt(pmed(side, 'serverIdleP50'))} ms  p99 ${fmt(pmed(side, 'serverIdleP99'))} ms`);
    console.log(`    completion                 p50 ${fmt(pmed(side, 'serverCompletionP50'))} ms  p99 ${fmt(pmed(side, 'serverCompletionP99'))} ms  (the first once indexed: ${fmt(pmed(side, 'serverFirstCompletion'))} ms)`);
    console.log(`    definition                 p50 ${fmt(pmed(side, 'serverDefinitionP50'))} ms  p99 ${fmt(pmed(side, 'serverDefinitionP99'))} ms`);
  }
  console.log(`edit → diagnostics, after the ${DEBOUNCE_MS} ms debounce: median ${fmt(med('editMedian'))} ms, worst ${fmt(Math.max(...server.map((s) => s.editMax)))} ms`);
  const serverPeak = median(server.map((s) => s.peakKiB));
  console.log('server peak RSS (MiB) after indexing, requests, edits:', ['indexed', 'requests', 'edits'].map((k) => (median(server.map((s) => s.peaks[k])) / 1024).toFixed(1)).join(', '));
  const indexPeak = median(baseline);
  console.log(`peak RSS: server ${(serverPeak / 1024).toFixed(1)} MiB, index alone ${(indexPeak / 1024).toFixed(1)} MiB`);
  target(`first completion within 100 ms of initialized: ${fmt(med('firstCompletionMs'))} ms`, med('firstCompletionMs') <= 100);
  // Judged inside the server: the round trips add the machine's own delays (the floor).
  for (const side of ['vscode', 'minimal']) {
    target(`completion p99 under 5 ms in the server (${side}): ${fmt(pmed(side, 'serverCompletionP99'))} ms; round trip ${fmt(pmed(side, 'completionP99'))} ms, floor ${fmt(pmed(side, 'idleP99'))} ms`, pmed(side, 'serverCompletionP99') < 5);
    target(`definition p99 under 5 ms in the server (${side}): ${fmt(pmed(side, 'serverDefinitionP99'))} ms; round trip ${fmt(pmed(side, 'definitionP99'))} ms, floor ${fmt(pmed(side, 'idleP99'))} ms`, pmed(side, 'serverDefinitionP99') < 5);
  }
  target(`an edit reflected within 50 ms after the debounce: ${fmt(med('editMedian'))} ms`, med('editMedian') <= 50);
  target(`server peak RSS at most 1.5x the index alone: ${(serverPeak / indexPeak).toFixed(2)}x`, serverPeak / indexPeak <= 1.5);
  fs.mkdirSync(path.join(__dirname, 'results'), { recursive: true });
  fs.writeFileSync(path.join(__dirname, 'results', `lsp-${opts.preset}.json`), JSON.stringify({ preset: opts.preset, targets, server, baseline }, null, 1));
  fs.rmSync(process.env.QPD_BENCH_TIMES, { recursive: true, force: true });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
