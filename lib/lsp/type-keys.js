'use strict';
// Where an element file names its element types: the top-level keys ("string": [...]) of its
// text, as UTF-16 offsets of the key literal with its quotes. Diagnostics about a whole type
// (a name missing from the file) sit on that key.

const { LineIndex } = require('./encoding');
const { readFileSafely } = require('./files');

const OPENERS = new Set([123, 91]); // { [
const CLOSERS = new Set([125, 93]); // } ]

function typeKeyRanges(text) {
  const keys = new Map();
  let depth = 0;
  let i = 0;
  while (i < text.length) {
    const code = text.charCodeAt(i);
    if (code === 34 || code === 39) {
      const start = i;
      i += 1;
      while (i < text.length && text.charCodeAt(i) !== code) i += text.charCodeAt(i) === 92 ? 2 : 1;
      i = Math.min(i + 1, text.length);
      if (depth === 1 && !keys.has(text.slice(start + 1, i - 1)) && followedByColon(text, i)) {
        keys.set(text.slice(start + 1, i - 1), { start, end: i });
      }
    } else if (code === 47 && text.charCodeAt(i + 1) === 47) {
      const end = text.indexOf('\n', i);
      i = end < 0 ? text.length : end;
    } else if (code === 47 && text.charCodeAt(i + 1) === 42) {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
    } else {
      if (OPENERS.has(code)) depth += 1;
      else if (CLOSERS.has(code)) depth -= 1;
      i += 1;
    }
  }
  return keys;
}

function followedByColon(text, from) {
  for (let i = from; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 58) return true;
    if (code !== 32 && code !== 9 && code !== 10 && code !== 13) return false;
  }
  return false;
}

module.exports = { typeKeyRanges };

// The type keys of element files as ranges in the client's encoding, from the open buffer when
// there is one, else read from disk (asynchronously) and kept until the watcher reports a change.
class TypeKeyCache {
  constructor(server) {
    this.server = server;
    this.fromDisk = new Map();
  }

  async rangesOf(file) {
    const doc = this.server.documents.byPath(file);
    const toRanges = (text) => {
      const lines = new LineIndex(text);
      const out = new Map();
      for (const [type, { start, end }] of typeKeyRanges(text)) out.set(type, lines.range(start, end, this.server.encoding));
      return out;
    };
    if (doc) {
      if (!doc.typeKeys || doc.typeKeys.version !== doc.version) doc.typeKeys = { version: doc.version, ranges: toRanges(doc.text) };
      return doc.typeKeys.ranges;
    }
    if (!this.fromDisk.has(file)) {
      this.fromDisk.set(file, readFileSafely(file).then((bytes) => (bytes === null ? new Map() : toRanges(bytes.toString('utf8')))));
    }
    return this.fromDisk.get(file);
  }

  // Files the watcher reported, or anything below a reported folder.
  forget(paths) {
    for (const file of this.fromDisk.keys()) {
      if (paths.some((p) => file === p || file.startsWith(p.endsWith('/') ? p : `${p}/`))) this.fromDisk.delete(file);
    }
  }
}

module.exports.TypeKeyCache = TypeKeyCache;
