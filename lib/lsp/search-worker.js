'use strict';
// Worker thread: reads files and finds the uses of one reference in their literals, so that the
// connection's thread never waits on the disk or on scanning large files. Messages in:
// { id, folders, excluded, type, name } to search the files of `folders` (see FileSearch#find),
// { cancel: id } to stop one. Out: { id, uses }, { id, cancelled: true } or { id, error }.

const { parentPort } = require('node:worker_threads');
const { findReferences } = require('./literals');
const { LineIndex, UTF8, UTF16, UTF32 } = require('./encoding');
const { readFileIntoSafelySync } = require('./files');

const FILES_PER_SLICE = 32;

const active = new Set(); // searches being read
const cancelled = new Set();
// Every file is read into the same buffer: most are looked at for a moment and dropped.
const scratch = { buffer: Buffer.allocUnsafe(64 * 1024) };

function usesIn(file, bytes, type, name) {
  // Cheap test on the bytes first: most files never mention the name.
  if (bytes.indexOf(name) < 0) return [];
  const text = bytes.toString('utf8');
  const lines = new LineIndex(text);
  const uses = [];
  for (const ref of findReferences(text, (t) => t === type)) {
    if (ref.name !== name) continue;
    const at = (offset) => {
      const u16 = lines.positionAt(offset, UTF16);
      return { line: u16.line, utf16: u16.character, utf8: lines.positionAt(offset, UTF8).character, utf32: lines.positionAt(offset, UTF32).character };
    };
    uses.push({ file, start: at(ref.start), end: at(ref.end) });
  }
  return uses;
}

// The files of a search in order, each once and none of `excluded`: per folder its text files
// (UTF-8 paths, each ended by a NUL), then its element files. A folder's text files are unique
// and, but for a file made since, apart from its element files, so only those and the paths of
// the other folders need a set.
function* filesOf(folders, excluded) {
  const seen = new Set(excluded);
  const several = folders.length > 1;
  for (const { textFiles, elementFiles } of folders) {
    const list = Buffer.from(textFiles);
    const elements = new Set(elementFiles);
    for (let start = 0; start < list.length;) {
      let end = list.indexOf(0, start);
      if (end < 0) end = list.length;
      const file = list.toString('utf8', start, end);
      start = end + 1;
      if (seen.has(file)) continue;
      if (several || elements.has(file)) seen.add(file);
      yield file;
    }
    for (const file of elementFiles) {
      if (seen.has(file)) continue;
      seen.add(file);
      yield file;
    }
  }
}

async function search({ id, folders, excluded, type, name }) {
  active.add(id);
  try {
    const uses = [];
    let i = 0;
    for (const file of filesOf(folders, excluded)) {
      if (i++ % FILES_PER_SLICE === 0) {
        // Let a cancellation message in.
        await new Promise((resolve) => setImmediate(resolve));
        if (cancelled.has(id)) return { id, cancelled: true };
      }
      const bytes = readFileIntoSafelySync(file, scratch);
      if (bytes !== null) uses.push(...usesIn(file, bytes, type, name));
    }
    return { id, uses };
  } finally {
    active.delete(id);
    cancelled.delete(id);
  }
}

parentPort.on('message', (message) => {
  if (message && message.cancel !== undefined) {
    if (active.has(message.cancel)) cancelled.add(message.cancel);
    return;
  }
  search(message).then(
    (result) => parentPort.postMessage(result),
    (error) => parentPort.postMessage({ id: message && message.id, error: String(error && error.message) }),
  );
});
