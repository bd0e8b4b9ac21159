'use strict';
// Entries as callers get them: plain frozen objects (JSON, spread and structuredClone see every
// field), made from the tables when first asked for. Those of a snapshot's own rows are kept, so a
// name asked again costs no allocation; what a directory contributes to each of its entries
// (folders, qualifiers, resource root) is read once per directory.

const { DIRECTORY, QUALIFIER, ROOT, FILE, ENTRY, SPAN } = require('./layout');
const { perSnapshot } = require('./per-snapshot');

const BASE = 1; // DIRECTORY.SPECIAL of a 'base' directory

// The qualifiers of directory row `dir`, as plain objects.
function readQualifiers(s, dir) {
  const d = dir * DIRECTORY.STRIDE;
  const out = [];
  const start = s.directories[d + DIRECTORY.QUALIFIER_START];
  for (let q = start; q < start + s.directories[d + DIRECTORY.QUALIFIER_COUNT]; q++) {
    out.push({ qualifier_type: s.str(s.qualifiers[q * QUALIFIER.STRIDE + QUALIFIER.TYPE]), qualifier_value: s.str(s.qualifiers[q * QUALIFIER.STRIDE + QUALIFIER.VALUE]) });
  }
  return out;
}

// What one snapshot keeps: its entries made so far (in blocks of 1024 rows: one huge holey array
// would be a slow dictionary) and its directories' shared fields.
class Made {
  constructor(s) {
    this.blocks = [];
    this.directories = new Array(s.count('directories')).fill(null);
    this.kept = null;
  }
}

const madeFor = perSnapshot((s) => new Made(s));

// { directory, qualifierDirectory, qualifiers (frozen, shared), resource } of directory row `dir`.
function directoryFields(s, dir) {
  const m = madeFor(s);
  let fields = m.directories[dir];
  if (fields === null) {
    const d = dir * DIRECTORY.STRIDE;
    fields = {
      directory: s.str(s.directories[d + DIRECTORY.FOLDER]),
      qualifierDirectory: s.str(s.directories[d + DIRECTORY.NAME]),
      qualifiers: Object.freeze(readQualifiers(s, dir).map(Object.freeze)),
      resource: s.str(s.roots[s.directories[d + DIRECTORY.ROOT] * ROOT.STRIDE + ROOT.FOLDER]),
    };
    m.directories[dir] = fields;
  }
  return fields;
}

function position(line, utf16, utf8, utf32) {
  return Object.freeze({ line, utf16, utf8, utf32 });
}

function spanAt(table, base) {
  return Object.freeze({
    start: position(table[base + SPAN.START_LINE], table[base + SPAN.START_UTF16], table[base + SPAN.START_UTF8], table[base + SPAN.START_UTF32]),
    end: position(table[base + SPAN.END_LINE], table[base + SPAN.END_UTF16], table[base + SPAN.END_UTF8], table[base + SPAN.END_UTF32]),
    codePointStart: table[base + SPAN.CP_START],
    codePointEnd: table[base + SPAN.CP_END],
    byteStart: table[base + SPAN.BYTE_START],
    byteEnd: table[base + SPAN.BYTE_END],
  });
}

// A string of snapshot `e` that is read once per entry: decoded without going through the
// snapshot's cache of strings, which would only keep a second reference to it.
function entryText(e, id) {
  return e.bytes.toString('utf8', e.offsets[id], e.offsets[id + 1]);
}

// The entry at row `row` of snapshot `e` (the snapshot itself or a file's overlay), in element
// file `filePath` of directory row `dir` of snapshot `s`. `formats`, when given, is the
// [vexFormat, jsonFormat] of the entry's name, shared by the entries that define it.
function makeEntry(s, dir, filePath, e, row, formats = null) {
  const at = row * ENTRY.STRIDE;
  const fields = directoryFields(s, dir);
  const type = e.str(e.entries[at + ENTRY.TYPE]);
  const name = e.str(e.entries[at + ENTRY.NAME]);
  return Object.freeze({
    file: filePath,
    directory: fields.directory,
    qualifierDirectory: fields.qualifierDirectory,
    qualifiers: fields.qualifiers,
    resource: fields.resource,
    elementType: type,
    name,
    value: entryText(e, e.entries[at + ENTRY.VALUE]),
    vexFormat: formats === null ? `app.${type}.${name}` : formats[0],
    jsonFormat: formats === null ? `$${type}:${name}` : formats[1],
    nameSpan: spanAt(e.entries, at + ENTRY.NAME_SPAN),
    valueSpan: spanAt(e.entries, at + ENTRY.VALUE_SPAN),
  });
}

// The entries of snapshot `s`'s own rows, each made once and kept (callers share them).
class KeptEntries {
  constructor(s) {
    this.s = s;
    this.blocks = madeFor(s).blocks;
  }

  // The entry of row `row` if it has been made, else null.
  made(row) {
    const block = this.blocks[row >>> 10];
    return block === undefined ? null : block[row & 1023];
  }

  // The entry of row `row`; `dir` and `filePath` are where the row's file is now, by default the
  // row's own file. `formats` as for makeEntry.
  at(row, dir = -1, filePath = null, formats = null) {
    const { blocks, s } = this;
    const b = row >>> 10;
    let block = blocks[b];
    if (block === undefined) {
      while (blocks.length < b) blocks.push(undefined);
      block = new Array(1024).fill(null);
      blocks[b] = block;
    }
    let entry = block[row & 1023];
    if (entry === null) {
      if (dir === -1) {
        const f = s.entries[row * ENTRY.STRIDE + ENTRY.FILE];
        dir = s.files[f * FILE.STRIDE + FILE.DIRECTORY];
        filePath = s.str(s.files[f * FILE.STRIDE + FILE.PATH]);
      }
      entry = makeEntry(s, dir, filePath, s, row, formats);
      block[row & 1023] = entry;
    }
    return entry;
  }
}

function keptEntries(s) {
  const m = madeFor(s);
  if (m.kept === null) m.kept = new KeptEntries(s);
  return m.kept;
}

// One name's definitions as a completion shows them, from ORDER[start, end) of snapshot `s`: the
// value in 'base' (`detail`, undefined when 'base' lacks the name) and each definition's
// qualifier directory and value, frozen (callers share them).
function nameValues(s, start, end) {
  const m = madeFor(s);
  const kept = keptEntries(s);
  const values = [];
  let detail;
  for (let k = start; k < end; k++) {
    const row = s.order[k];
    // An entry made before has both texts; else they are read from the tables.
    const entry = kept.made(row);
    const dir = s.files[s.entries[row * ENTRY.STRIDE + ENTRY.FILE] * FILE.STRIDE + FILE.DIRECTORY];
    const value = entry !== null ? entry.value : entryText(s, s.entries[row * ENTRY.STRIDE + ENTRY.VALUE]);
    const qualifierDirectory = entry !== null ? entry.qualifierDirectory : (m.directories[dir] || directoryFields(s, dir)).qualifierDirectory;
    values.push(Object.freeze({ qualifierDirectory, value }));
    if (detail === undefined && s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.SPECIAL] === BASE) detail = value;
  }
  return { detail, values: Object.freeze(values) };
}

// A completion of a name: plain data, `detail` only when there is one.
// Frozen: the index may give the same object again. Without values (undefined), neither they
// nor the detail.
function nameCompletion(label, reference, detail, values) {
  if (values === undefined) return Object.freeze({ label, kind: 'name', reference });
  return Object.freeze(detail === undefined ? { label, kind: 'name', reference, values } : { label, kind: 'name', reference, detail, values });
}

module.exports = { BASE, readQualifiers, makeEntry, keptEntries, nameValues, nameCompletion };
