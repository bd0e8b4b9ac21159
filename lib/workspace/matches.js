'use strict';
// Definitions of names while editor buffers or folders read again stand over a snapshot: the
// snapshot's rows of a name less those of files that are not current, plus the rows of the files
// whose entries live in small snapshots of their own (each sorted like the snapshot, so the same
// binary searches find a name in it), in tree order.
//
// `view` is what the overlays change (see Workspace#current): `stale` (snapshot file rows whose
// entries are not current), `rank` (position now of a snapshot file row in a directory read
// again) and `extras` ({ dir, k, file: { path, snapshot, start, count } }).

const { DIRECTORY, FILE, ENTRY } = require('./layout');
const { nameIndex, compareBytes } = require('./names');

const prepared = new WeakMap(); // view → its flat form

// The view as the searches read it: `stale` and `rank` as arrays over the snapshot's file rows
// (rank -1: not in a directory read again), `ordered` when every directory read again keeps its
// snapshot files in the order of their rows, and the extras with the name index of their
// snapshot and the entries made of them so far (row → entry), and for the names the overlays
// touch, what completion shows (`shown`) and their entries (`defined`); the view lasts until the
// next change, and so do they.
function prepare(s, view) {
  let p = prepared.get(view);
  if (p === undefined) {
    const stale = new Uint8Array(s.count('files'));
    for (const f of view.stale) stale[f] = 1;
    const rank = new Int32Array(s.count('files')).fill(-1);
    const last = new Map(); // directory row → rank of its last file row so far
    let ordered = true;
    for (const f of [...view.rank.keys()].sort((x, y) => x - y)) {
      const k = view.rank.get(f);
      rank[f] = k;
      const dir = s.files[f * FILE.STRIDE + FILE.DIRECTORY];
      if (last.has(dir) && last.get(dir) >= k) ordered = false;
      last.set(dir, k);
    }
    const extras = view.extras.map((x) => ({ ...x, index: nameIndex(x.file.snapshot), made: new Map() }));
    p = { stale, rank, ordered, extras, touched: touchedRuns(s, view, ordered, extras), shown: new Map(), defined: new Map() };
    prepared.set(view, p);
  }
  return p;
}

// The snapshot's runs of names whose definitions the overlays may change: those with rows in
// stale files, in files moved out of their order, and those the extras define too: a Map from
// each type row that has any to a byte per run of it.
function touchedRuns(s, view, ordered, extras) {
  const index = nameIndex(s);
  const byType = new Map();
  // Marks the run of the name bytes[from, to) of type bytes[typeFrom, typeTo), if the snapshot has it.
  const mark = (bytes, typeFrom, typeTo, from, to) => {
    const t = index.typeRow(bytes, typeFrom, typeTo);
    if (t === -1) return;
    const runs = index.runs(t);
    const r = index.lowerRun(runs, bytes, from, to);
    if (r === runs.names.length || index.compare(runs.names[r], bytes, from, to) !== 0) return;
    let flags = byType.get(t);
    if (flags === undefined) {
      flags = new Uint8Array(runs.names.length);
      byType.set(t, flags);
    }
    flags[r] = 1;
  };
  const markRows = (o, start, count) => {
    for (let row = start; row < start + count; row++) {
      const type = o.entries[row * ENTRY.STRIDE + ENTRY.TYPE];
      const name = o.entries[row * ENTRY.STRIDE + ENTRY.NAME];
      mark(o.bytes, o.offsets[type], o.offsets[type + 1], o.offsets[name], o.offsets[name + 1]);
    }
  };
  for (const f of ordered ? view.stale : [...view.stale, ...view.rank.keys()]) {
    markRows(s, s.files[f * FILE.STRIDE + FILE.ENTRY_START], s.files[f * FILE.STRIDE + FILE.ENTRY_COUNT]);
  }
  for (const { file } of extras) markRows(file.snapshot, file.start, file.count);
  return byType;
}

// Whether the overlays of `view` may change the definitions of run r of type row t.
function touched(s, view, t, r) {
  const flags = prepare(s, view).touched.get(t);
  return flags !== undefined && flags[r] === 1;
}

// The entry of an extra's row, made once per view by `make(dir, path, snapshot, row)`.
function extraEntry(m, make) {
  let entry = m.extra.made.get(m.row);
  if (entry === undefined) {
    entry = make(m.dir, m.path, m.snapshot, m.row);
    m.extra.made.set(m.row, entry);
  }
  return entry;
}

// Where the name key[nameFrom, nameTo) of type key[typeFrom, typeTo) is in `index`:
// { runs, r } (run r of runs.names), or null.
function runOf(index, key, typeFrom, typeTo, nameFrom, nameTo) {
  const t = index.typeRow(key, typeFrom, typeTo);
  if (t === -1) return null;
  const runs = index.runs(t);
  const r = index.lowerRun(runs, key, nameFrom, nameTo);
  if (r === runs.names.length || index.compare(runs.names[r], key, nameFrom, nameTo) !== 0) return null;
  return { runs, r };
}

// Every current definition of one name, in tree order: { rows, found, unchanged, run }. When
// only snapshot rows define it in their own order, `rows` lists them and `found` is null; else
// `found` is [{ dir, k, local, snapshot, row, path, extra }] (directory row, position of the file
// in it now, row in the file; path and extra are null for the snapshot's own rows) and `rows`
// null. `unchanged`: the result is the snapshot's run `run` ({ runs, r } or null), row for row.
function definitions(s, view, key, typeFrom, typeTo, nameFrom, nameTo) {
  const { stale, rank, ordered, extras } = prepare(s, view);
  const rows = [];
  const run = runOf(nameIndex(s), key, typeFrom, typeTo, nameFrom, nameTo);
  let unchanged = run !== null;
  let moved = false;
  if (run !== null) {
    const { order } = s;
    const fileOf = nameIndex(s).fileOfRow();
    const end = run.runs.starts[run.r + 1];
    for (let k = run.runs.starts[run.r]; k < end; k++) {
      const row = order[k];
      const f = fileOf[row];
      if (stale[f] === 1) {
        unchanged = false;
        continue;
      }
      if (!ordered && rank[f] !== -1) moved = true;
      rows.push(row);
    }
  }
  let added = null;
  for (const extra of extras) {
    const own = runOf(extra.index, key, typeFrom, typeTo, nameFrom, nameTo);
    if (own === null) continue;
    const { dir, k, file } = extra;
    const o = file.snapshot;
    for (let j = own.runs.starts[own.r]; j < own.runs.starts[own.r + 1]; j++) {
      const row = o.order[j];
      if (row < file.start || row >= file.start + file.count) continue;
      if (added === null) added = [];
      added.push({ dir, k, local: row - file.start, snapshot: o, row, path: file.path, extra });
    }
  }
  if (added === null && !moved) return { rows, found: null, unchanged, run };
  const fileOf = nameIndex(s).fileOfRow();
  const found = rows.map((row) => {
    const f = fileOf[row];
    const dir = s.files[f * FILE.STRIDE + FILE.DIRECTORY];
    const k = rank[f] !== -1 ? rank[f] : f - s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.FILE_START];
    return { dir, k, local: row - s.files[f * FILE.STRIDE + FILE.ENTRY_START], snapshot: s, row, path: null, extra: null };
  });
  if (added !== null) {
    found.push(...added);
    unchanged = false;
  }
  found.sort((a, b) => a.dir - b.dir || a.k - b.k || a.local - b.local);
  if (unchanged) unchanged = found.every((m, i) => m.row === rows[i]);
  return { rows: null, found, unchanged, run };
}

// What completion shows of the names the overlays change, by the UTF-8 bytes of type and name
// (see Workspace#complete).
function shownByName(s, view) {
  return prepare(s, view).shown;
}

// The entries of the names the overlays touch, by the bytes of the reading (see Workspace#lookup).
function definedByName(s, view) {
  return prepare(s, view).defined;
}

// What the overlays do to a name of one source: nothing, something, or remove every definition.
const UNTOUCHED = 0;
const TOUCHED = 1;
const GONE = 2;

// Up to `limit` distinct current names of type key[typeFrom, typeTo) that start with
// key[nameFrom, nameTo), in byte order, each as { snapshot, id, t, r, touched } (a string of
// that snapshot, the type row and run that hold it there, and whether the overlays touch it: a
// name of the snapshot that they do not is answered as without them); the snapshot's own come
// first.
function namesStartingWith(s, view, key, typeFrom, typeTo, nameFrom, nameTo, limit) {
  const { stale, extras } = prepare(s, view);
  const candidates = [];
  const collect = (index, current) => {
    const t = index.typeRow(key, typeFrom, typeTo);
    if (t === -1) return;
    const runs = index.runs(t);
    let taken = 0;
    for (let r = index.lowerRun(runs, key, nameFrom, nameTo); r < runs.names.length && taken < limit; r++) {
      if (!index.startsWith(runs.names[r], key, nameFrom, nameTo)) break;
      const state = current(runs.starts[r], runs.starts[r + 1], t, r);
      if (state === GONE) continue;
      candidates.push({ snapshot: index.s, id: runs.names[r], t, r, touched: state === TOUCHED });
      taken += 1;
    }
  };
  const own = nameIndex(s);
  const fileOf = own.fileOfRow();
  const byType = prepare(s, view).touched;
  collect(own, (start, end, t, r) => {
    const flags = byType.get(t);
    if (flags === undefined || flags[r] === 0) return UNTOUCHED;
    for (let k = start; k < end; k++) if (stale[fileOf[s.order[k]]] === 0) return TOUCHED;
    return GONE;
  });
  for (const { file, index } of extras) {
    const o = file.snapshot;
    collect(index, (start, end) => {
      for (let j = start; j < end; j++) if (o.order[j] >= file.start && o.order[j] < file.start + file.count) return TOUCHED;
      return GONE;
    });
  }
  // Byte order of the candidates' names, each read where it is stored.
  const order = (a, b) => compareBytes(a.snapshot.bytes, a.snapshot.offsets[a.id], a.snapshot.offsets[a.id + 1], b.snapshot.bytes, b.snapshot.offsets[b.id], b.snapshot.offsets[b.id + 1]);
  candidates.sort(order);
  const out = [];
  for (const c of candidates) {
    if (out.length !== 0 && order(out[out.length - 1], c) === 0) continue;
    if (out.length === limit) break;
    out.push(c);
  }
  return out;
}

module.exports = { definitions, extraEntry, namesStartingWith, shownByName, definedByName, touched };
