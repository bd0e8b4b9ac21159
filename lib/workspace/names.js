'use strict';
// Finding element names in a snapshot without making strings or Buffers: the UTF-8 bytes of a
// query are written into one reused array and compared with the string table's bytes in place,
// and each element type's distinct names are kept as runs of the sorted order (entries by type,
// then name bytes, then tree order), which the build hands over with the tables.

const { ENTRY, TYPE, NAME_RUN } = require('./layout');
const { perSnapshot } = require('./per-snapshot');

const encoder = new TextEncoder();
const KEPT_SCRATCH_BYTES = 64 * 1024;
const scratch = new Uint8Array(KEPT_SCRATCH_BYTES);
let key = scratch;

// Writes the UTF-8 bytes of `text` into a shared array (read it through `keyBuffer()` before the
// next call) and returns their number. Lone surrogates become U+FFFD, as Buffer.from makes them.
// A text too long for the kept array gets one of its own, dropped with the next call.
function encodeKey(text) {
  const n = text.length;
  key = n * 3 > KEPT_SCRATCH_BYTES ? new Uint8Array(n * 3) : scratch;
  for (let i = 0; i < n; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0x80) return encoder.encodeInto(text, key).written;
    key[i] = c;
  }
  return n;
}

function keyBuffer() {
  return key;
}

// Byte order of a[aStart, aEnd) against b[bStart, bEnd): <0, 0 or >0.
function compareBytes(a, aStart, aEnd, b, bStart, bEnd) {
  const aLength = aEnd - aStart;
  const bLength = bEnd - bStart;
  const n = aLength < bLength ? aLength : bLength;
  for (let i = 0; i < n; i++) {
    const d = a[aStart + i] - b[bStart + i];
    if (d !== 0) return d;
  }
  return aLength - bLength;
}

// The name runs of snapshot parts ({ strings, stringOffsets, entries, types, order }) as the
// native build makes them (see NAME_RUN and ENTRY_RUN in layout.js): { nameRuns, entryRuns }.
function nameRunsOf(parts) {
  const { strings: bytes, stringOffsets: offsets, entries, types, order } = parts;
  const runs = [];
  const entryRuns = new Uint32Array(entries.length / ENTRY.STRIDE);
  for (let t = 0; t < types.length; t += TYPE.STRIDE) {
    const start = types[t + TYPE.ORDER_START];
    const end = start + types[t + TYPE.ORDER_COUNT];
    let previous = -1;
    for (let k = start; k < end; k++) {
      const row = order[k];
      const id = entries[row * ENTRY.STRIDE + ENTRY.NAME];
      if (k === start || (id !== previous
        && compareBytes(bytes, offsets[id], offsets[id + 1], bytes, offsets[previous], offsets[previous + 1]) !== 0)) {
        runs.push(id, k);
      }
      previous = id;
      entryRuns[row] = runs.length / NAME_RUN.STRIDE - 1;
    }
  }
  return { nameRuns: Uint32Array.from(runs), entryRuns };
}

// One snapshot's names by type. `types` rows are in byte order of their text; `runs(t)` gives the
// distinct names of type row t as { names: string ids, starts: ORDER positions, one more than
// names, the last being the end of the type's range; completions and formats: what completing
// each name shows and its [vexFormat, jsonFormat], filled in by the callers when first made;
// named: the completion objects of the names, an array per form of reference, likewise }.
class NameIndex {
  constructor(s) {
    this.s = s;
    this.typeRuns = new Array(s.count('types')).fill(null);
    this.files = null;
  }

  // The file row of every entry row: one small column read in one pass over the wide entries
  // table, instead of a read far into it for each row in sorted order.
  fileOfRow() {
    if (this.files === null) {
      const { entries } = this.s;
      const files = new Uint32Array(entries.length / ENTRY.STRIDE);
      for (let row = 0; row < files.length; row++) files[row] = entries[row * ENTRY.STRIDE + ENTRY.FILE];
      this.files = files;
    }
    return this.files;
  }

  // Byte order of string `id` against key[from, to).
  compare(id, key, from, to) {
    const { bytes, offsets } = this.s;
    return compareBytes(bytes, offsets[id], offsets[id + 1], key, from, to);
  }

  // Whether string `id` starts with key[from, to).
  startsWith(id, key, from, to) {
    const { bytes, offsets } = this.s;
    const start = offsets[id];
    if (offsets[id + 1] - start < to - from) return false;
    for (let i = from; i < to; i++) if (bytes[start + i - from] !== key[i]) return false;
    return true;
  }

  // The types row whose text is key[from, to), or -1.
  typeRow(key, from, to) {
    const { types } = this.s;
    let lo = 0;
    let hi = types.length / TYPE.STRIDE;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      const c = this.compare(types[mid * TYPE.STRIDE + TYPE.TYPE], key, from, to);
      if (c < 0) lo = mid + 1;
      else if (c > 0) hi = mid;
      else return mid;
    }
    return -1;
  }

  // The first run of type row `t` in the snapshot's NAME_RUN table, and the one after its last.
  runRange(t) {
    const { types, order, entryRuns } = this.s;
    const start = types[t * TYPE.STRIDE + TYPE.ORDER_START];
    const count = types[t * TYPE.STRIDE + TYPE.ORDER_COUNT];
    return [entryRuns[order[start]], entryRuns[order[start + count - 1]] + 1];
  }

  runs(t) {
    let made = this.typeRuns[t];
    if (made !== null) return made;
    const { types, nameRuns } = this.s;
    const [first, last] = this.runRange(t);
    const n = last - first;
    const names = new Uint32Array(n);
    const starts = new Uint32Array(n + 1);
    for (let r = 0; r < n; r++) {
      names[r] = nameRuns[(first + r) * NAME_RUN.STRIDE + NAME_RUN.NAME];
      starts[r] = nameRuns[(first + r) * NAME_RUN.STRIDE + NAME_RUN.ORDER_START];
    }
    starts[n] = types[t * TYPE.STRIDE + TYPE.ORDER_START] + types[t * TYPE.STRIDE + TYPE.ORDER_COUNT];
    made = { names, starts, completions: new Array(n).fill(null), formats: new Array(n).fill(null), named: new Map() };
    this.typeRuns[t] = made;
    return made;
  }

  // [vexFormat, jsonFormat] of run `r` of type row `t`, made once.
  formats(t, runs, r) {
    let made = runs.formats[r];
    if (made === null) {
      const type = this.s.str(this.s.types[t * TYPE.STRIDE + TYPE.TYPE]);
      const name = this.s.str(runs.names[r]);
      made = [`app.${type}.${name}`, `$${type}:${name}`];
      runs.formats[r] = made;
    }
    return made;
  }

  // First run of `runs` whose name is not below key[from, to).
  lowerRun(runs, key, from, to) {
    const { names } = runs;
    let lo = 0;
    let hi = names.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.compare(names[mid], key, from, to) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
}

const nameIndex = perSnapshot((s) => new NameIndex(s));

module.exports = { encodeKey, keyBuffer, compareBytes, nameIndex, nameRunsOf };
