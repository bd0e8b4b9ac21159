'use strict';
// Worker thread: reads files and finds the uses of one reference in their literals, so that the
// connection's thread never waits on the disk or on scanning large files. Messages in:
// { id, files, type, name } to search a chunk of files, { cancel: id } to stop one. Out: { id, uses },
// { id, cancelled: true } or { id, error }.

const { parentPort } = require('node:worker_threads');
const { findReferences } = require('./literals');
const { LineIndex, UTF8, UTF16, UTF32 } = require('./encoding');
const { readFileIntoSafelySync } = require('./files');

const FILES_PER_SLICE = 32;

const active = new Set(); // searches with a chunk being read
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

// One chunk of a search's files; the main thread sends the next once this one is answered.
async function search({ id, files, type, name }) {
  active.add(id);
  try {
    const uses = [];
    for (let i = 0; i < files.length; i++) {
      if (i % FILES_PER_SLICE === 0) {
        // Let a cancellation message in.
        await new Promise((resolve) => setImmediate(resolve));
        if (cancelled.has(id)) return { id, cancelled: true };
      }
      const bytes = readFileIntoSafelySync(files[i], scratch);
      if (bytes !== null) uses.push(...usesIn(files[i], bytes, type, name));
    }
    return { id, uses };
  } finally {
    active.delete(id);
    cancelled.delete(id);
  }
}

parentPort.on('message', (message) => {
  if (message && message.cancel !== undefined) {
    // Between two chunks the main thread itself stops the search.
    if (active.has(message.cancel)) cancelled.add(message.cancel);
    return;
  }
  search(message).then(
    (result) => parentPort.postMessage(result),
    (error) => parentPort.postMessage({ id: message && message.id, error: String(error && error.message) }),
  );
});
