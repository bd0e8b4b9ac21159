'use strict';
// Reading a workspace file that is meant to be a small regular text file, without trusting it
// to be one: O_NONBLOCK so that a named pipe cannot stall the read, and a size bound.

const fs = require('node:fs');

const MAX_FILE_BYTES = 16 * 1024 * 1024;
const FLAGS = fs.constants.O_RDONLY | fs.constants.O_NONBLOCK;

// The file's bytes, or null when it is no regular file, is too large or cannot be read.
function readFileSafelySync(file, maxBytes = MAX_FILE_BYTES) {
  let fd;
  try {
    fd = fs.openSync(file, FLAGS);
    const stat = fs.fstatSync(fd);
    if (!stat.isFile() || stat.size > maxBytes) return null;
    return fs.readFileSync(fd);
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// The same into `scratch` (a { buffer } that grows as needed), for a reader of thousands of files
// that looks at each only briefly: the bytes are a view of that buffer, valid until the next read.
function readFileIntoSafelySync(file, scratch, maxBytes = MAX_FILE_BYTES) {
  let fd;
  try {
    fd = fs.openSync(file, FLAGS);
    const stat = fs.fstatSync(fd);
    if (!stat.isFile() || stat.size > maxBytes) return null;
    // One byte more than the size tells whether the file grew meanwhile.
    if (scratch.buffer.length < stat.size + 1) scratch.buffer = Buffer.allocUnsafe(Math.min(maxBytes + 1, Math.max(stat.size + 1, scratch.buffer.length * 2)));
    let length = 0;
    for (let n; length < scratch.buffer.length && (n = fs.readSync(fd, scratch.buffer, length, scratch.buffer.length - length, null)) > 0;) length += n;
    if (length > maxBytes) return null;
    if (length === scratch.buffer.length) return readFileSafelySync(file, maxBytes); // grew past the buffer
    return scratch.buffer.subarray(0, length);
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

async function readFileSafely(file, maxBytes = MAX_FILE_BYTES) {
  let handle;
  try {
    handle = await fs.promises.open(file, FLAGS);
    const stat = await handle.stat();
    if (!stat.isFile() || stat.size > maxBytes) return null;
    return await handle.readFile();
  } catch {
    return null;
  } finally {
    if (handle !== undefined) await handle.close().catch(() => {});
  }
}

module.exports = { readFileSafelySync, readFileIntoSafelySync, readFileSafely, MAX_FILE_BYTES };
