'use strict';
// Finding element names in a snapshot without making strings or Buffers: the UTF-8 bytes of a
// query are written into one reused array and compared with the string table's bytes in place,
// and each element type's distinct names are kept as runs of the sorted order (entries by type,
// then name bytes, then tree order), found by binary search.

const { ENTRY, TYPE } = require('./layout');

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

// One snapshot's names by type. `types` rows are in byte order of their text; `runs(t)` gives the
// distinct names of type row t as { names: string ids, starts: ORDER positions, one more than
// names, the last being the end of the type's range; completions and formats: what completing
// each name shows and its [vexFormat, jsonFormat], filled in by the callers when first made }.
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

  runs(t) {
    let made = this.typeRuns[t];
    if (made !== null) return made;
    const { types, order, entries, bytes, offsets } = this.s;
    const start = types[t * TYPE.STRIDE + TYPE.ORDER_START];
    const end = start + types[t * TYPE.STRIDE + TYPE.ORDER_COUNT];
    const names = [];
    const starts = [];
    // Each run's end by galloping from its start: a few reads of a run of any length, where
    // reading every row would touch the wide entries table once per row. The same text may sit
    // under two string ids; it is still one name.
    let k = start;
    while (k < end) {
      const id = entries[order[k] * ENTRY.STRIDE + ENTRY.NAME];
      const from = offsets[id];
      const to = offsets[id + 1];
      const same = (p) => {
        const other = entries[order[p] * ENTRY.STRIDE + ENTRY.NAME];
        return other === id || compareBytes(bytes, offsets[other], offsets[other + 1], bytes, from, to) === 0;
      };
      names.push(id);
      starts.push(k);
      // same(lo) holds; hi is the end or a position where it does not.
      let lo = k;
      let step = 1;
      let hi = k + 1;
      while (hi < end && same(hi)) {
        lo = hi;
        step *= 2;
        hi = k + step;
      }
      if (hi > end) hi = end;
      while (hi - lo > 1) {
        const mid = (lo + hi) >>> 1;
        if (same(mid)) lo = mid;
        else hi = mid;
      }
      k = hi;
    }
    starts.push(end);
    made = { names: Uint32Array.from(names), starts: Uint32Array.from(starts), completions: new Array(names.length).fill(null), formats: new Array(names.length).fill(null) };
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

const indexes = new WeakMap(); // snapshot → NameIndex

function nameIndex(s) {
  let index = indexes.get(s);
  if (index === undefined) {
    index = new NameIndex(s);
    indexes.set(s, index);
  }
  return index;
}

module.exports = { encodeKey, keyBuffer, compareBytes, nameIndex };
