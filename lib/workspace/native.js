'use strict';
// The native back end: quorin_workspace.node, built beside the addon (build/Release) or shipped
// in prebuilds/<platform>-<arch>/workspace/, a folder the addon's own loader (index.js) never
// looks into. It builds the index on threads of its own and hands back typed arrays.

const fs = require('fs');
const path = require('path');

const BINARY = 'quorin_workspace.node';
const PHASES = ['walk', 'profiles', 'elements', 'done'];
const SMALL_CHANGE = 256 * 1024; // bytes read again
const STAMP_BATCH = 2048; // paths stated in one call: a few milliseconds
const packageRoot = path.join(__dirname, '..', '..');

function candidates() {
  return [
    path.join(packageRoot, 'build', 'Release', BINARY),
    path.join(packageRoot, 'build', 'Debug', BINARY),
    path.join(packageRoot, 'prebuilds', `${process.platform}-${process.arch}`, 'workspace', BINARY),
  ];
}

let loadErrors = [];

function loadModule() {
  loadErrors = [];
  for (const file of candidates()) {
    if (!fs.existsSync(file)) continue;
    try {
      return require(file);
    } catch (err) {
      loadErrors.push(`${path.relative(packageRoot, file)}: ${String(err.message).split('\n')[0]}`);
    }
  }
  return null;
}

function abortError(reason) {
  const { AbortError } = require('../../workspace');
  return new AbortError(reason);
}

function backendOf(mod, threads) {
  return {
    kind: 'native',
    // previous: the arrays of the index this build replaces and the files it may take over
    // (see workspace.js, #previousScans).
    build(folder, { signal, onProgress, failInWorker = false, previous }) {
      return new Promise((resolve, reject) => {
        let id = 0;
        let progressError = null;
        let settled = false;
        const onAbort = () => mod.cancel(id);
        const report = onProgress && ((phase, filesDone, filesTotal) => {
          if (settled || progressError) return;
          try {
            // The walk's end is unknown while it runs: its total is what it found so far.
            onProgress({ phase: PHASES[phase] || 'walk', filesDone, filesTotal: phase === 0 ? filesDone : filesTotal });
          } catch (err) {
            progressError = err;
            mod.cancel(id);
          }
        });
        id = mod.build(folder, threads, report, (err, parts) => {
          settled = true;
          if (signal) signal.removeEventListener('abort', onAbort);
          if (progressError) return reject(progressError);
          if (err) return reject(err.code === 'ABORT_ERR' ? abortError(signal && signal.reason) : err);
          if (onProgress) {
            const files = parts.files.length / 4;
            try {
              onProgress({ phase: 'done', filesDone: files, filesTotal: files });
            } catch (e) {
              return reject(e);
            }
          }
          resolve(parts);
        }, failInWorker, previous);
        if (signal) {
          if (signal.aborted) mod.cancel(id);
          else signal.addEventListener('abort', onAbort, { once: true });
        }
      });
    },
    rescan(folder, reuse, bytes) {
      // A small change costs less on this thread than a thread of its own (far below the
      // 20 ms a stretch may take: about 20 µs per KiB scanned).
      if (bytes <= SMALL_CHANGE) {
        try {
          return Promise.resolve(mod.rescanSync(folder, reuse));
        } catch (err) {
          return Promise.reject(err);
        }
      }
      return new Promise((resolve, reject) => {
        mod.rescan(folder, reuse, (err, parts) => (err ? reject(err) : resolve(parts)));
      });
    },
    // [path, [device, inode, size, mtimeNs] or null when missing] for every path, as lstat gives
    // them, a batch at a time so that this thread is never held long.
    async stamps(paths) {
      const out = [];
      for (let i = 0; i < paths.length; i += STAMP_BATCH) {
        if (i > 0) await new Promise((resolve) => setImmediate(resolve));
        const batch = paths.slice(i, i + STAMP_BATCH);
        const stamps = mod.stampsSync(batch);
        batch.forEach((p, k) => out.push([p, stamps[k * 5] === 1n ? [stamps[k * 5 + 1], stamps[k * 5 + 2], stamps[k * 5 + 3], stamps[k * 5 + 4]] : null]));
      }
      return out;
    },
    scanText(_snapshot, _fileIndex, text) {
      return mod.scanText(text);
    },
    close() {},
  };
}

let cached;
function load() {
  if (cached === undefined) {
    const mod = loadModule();
    cached = mod && { module: mod, backend: (threads) => backendOf(mod, threads) };
  }
  return cached;
}

module.exports = { load, candidates, loadErrors: () => loadErrors, BINARY };
