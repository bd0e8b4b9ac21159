'use strict';
// An index snapshot: the tables of lib/workspace/layout.js over one string table. Snapshot reads
// one (whichever back end made it); SnapshotWriter assembles one from JavaScript values (the road
// through the classes, and the overlays of single files).

const { TABLES, ENTRY, TYPE, NONE, LAYOUT_VERSION } = require('./layout');
const { nameRunsOf } = require('./names');

class Snapshot {
  // parts: { version, strings: Uint8Array (UTF-8), stringOffsets: Uint32Array, <table>: Uint32Array ... }
  constructor(parts) {
    if (parts.version !== LAYOUT_VERSION) throw new Error(`index layout ${parts.version} is not ${LAYOUT_VERSION}`);
    const bytes = parts.strings;
    this.bytes = Buffer.isBuffer(bytes) ? bytes : Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.offsets = parts.stringOffsets;
    // Decoded strings, cached in blocks: one huge holey array would be a slow dictionary.
    this.blocks = [];
    for (const [name, layout] of Object.entries(TABLES)) {
      const table = parts[name];
      if (!(table instanceof Uint32Array) || table.length % layout.STRIDE !== 0) {
        throw new Error(`index table ${name} is malformed`);
      }
      this[name] = table;
    }
    if (this.entryRuns.length !== this.count('entries')) throw new Error('index table entryRuns is malformed');
  }

  count(table) {
    return this[table].length / TABLES[table].STRIDE;
  }

  str(index) {
    if (index === NONE) return null;
    const b = index >>> 10;
    let block = this.blocks[b];
    if (block === undefined) {
      while (this.blocks.length < b) this.blocks.push(undefined);
      block = new Array(1024).fill(null);
      this.blocks[b] = block;
    }
    let s = block[index & 1023];
    if (s === null) {
      s = this.bytes.toString('utf8', this.offsets[index], this.offsets[index + 1]);
      block[index & 1023] = s;
    }
    return s;
  }
}

// Collects rows and strings; finish() gives the parts of a Snapshot, with the entries' sorted order,
// the type table and the name runs computed the way the native side computes them.
class SnapshotWriter {
  constructor() {
    this.strings = [];
    this.ids = new Map();
    this.rows = Object.fromEntries(Object.keys(TABLES).map((name) => [name, []]));
  }

  str(text) {
    if (text === null || text === undefined) return NONE;
    let id = this.ids.get(text);
    if (id === undefined) {
      id = this.strings.length;
      this.strings.push(text);
      this.ids.set(text, id);
    }
    return id;
  }

  // Appends a row (an array of numbers of the table's stride); returns its index.
  add(table, row) {
    const rows = this.rows[table];
    rows.push(row);
    return rows.length - 1;
  }

  row(table, index) {
    return this.rows[table][index];
  }

  count(table) {
    return this.rows[table].length;
  }

  finish() {
    const encoded = this.strings.map((s) => Buffer.from(s, 'utf8'));
    const stringOffsets = new Uint32Array(encoded.length + 1);
    let total = 0;
    encoded.forEach((b, i) => { stringOffsets[i] = total; total += b.length; });
    stringOffsets[encoded.length] = total;
    const strings = Buffer.concat(encoded, total);

    const entries = this.rows.entries;
    const order = entries.map((_, i) => i);
    const cmp = (a, b) => Buffer.compare(encoded[a], encoded[b]);
    order.sort((a, b) => cmp(entries[a][ENTRY.TYPE], entries[b][ENTRY.TYPE])
      || cmp(entries[a][ENTRY.NAME], entries[b][ENTRY.NAME]) || a - b);
    this.rows.order = order.map((i) => [i]);
    this.rows.types = [];
    for (let i = 0; i < order.length; i++) {
      const type = entries[order[i]][ENTRY.TYPE];
      const last = this.rows.types[this.rows.types.length - 1];
      if (last && last[TYPE.TYPE] === type) last[TYPE.ORDER_COUNT] += 1;
      else this.rows.types.push([type, i, 1]);
    }

    const parts = { version: LAYOUT_VERSION, strings, stringOffsets };
    for (const [name, layout] of Object.entries(TABLES)) {
      const rows = this.rows[name];
      const table = new Uint32Array(rows.length * layout.STRIDE);
      rows.forEach((row, i) => {
        if (row.length !== layout.STRIDE) throw new Error(`row of ${name} has ${row.length} columns`);
        table.set(row, i * layout.STRIDE);
      });
      parts[name] = table;
    }
    return Object.assign(parts, nameRunsOf(parts));
  }
}

module.exports = { Snapshot, SnapshotWriter };
