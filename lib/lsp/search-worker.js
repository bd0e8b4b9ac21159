'use strict';
// Worker thread: reads files and finds the uses of one reference in their literals, so that the
// connection's thread never waits on the disk or on scanning large files. Messages in:
// { id, files, type, name } to search, { cancel: id } to stop one. Out: { id, uses } or { id, error }.

const { parentPort } = require('node:worker_threads');
const { findReferences } = require('./literals');
const { LineIndex, UTF8, UTF16, UTF32 } = require('./encoding');
const { readFileIntoSafelySync } = require('./files');

const FILES_PER_SLICE = 32;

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

async function search({ id, files, type, name }) {
  const uses = [];
  for (let i = 0; i < files.length; i++) {
    if (i % FILES_PER_SLICE === 0) {
      // Let a cancellation message in.
      await new Promise((resolve) => setImmediate(resolve));
      if (cancelled.has(id)) {
        cancelled.delete(id);
        return { id, cancelled: true };
      }
    }
    const bytes = readFileIntoSafelySync(files[i], scratch);
    if (bytes !== null) uses.push(...usesIn(files[i], bytes, type, name));
  }
  cancelled.delete(id);
  return { id, uses };
}

parentPort.on('message', (message) => {
  if (message && message.cancel !== undefined) {
    cancelled.add(message.cancel);
    return;
  }
  search(message).then(
    (result) => parentPort.postMessage(result),
    (error) => parentPort.postMessage({ id: message && message.id, error: String(error && error.message) }),
  );
});
