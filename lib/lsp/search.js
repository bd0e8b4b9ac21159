'use strict';
// The main thread's side of the search worker: one worker, started when first needed, started
// again if it ever dies; every search can be cancelled and none keeps the process alive.

const path = require('node:path');
const { Worker } = require('node:worker_threads');

const WORKER_YOUNG_GENERATION_MB = 2;
// A worker holds its own heap (8 MiB and more): it ends once searches have stopped for this long.
const DEFAULT_IDLE_MS = 30000;

class FileSearch {
  constructor(log) {
    this.log = log;
    this.worker = null;
    this.pending = new Map();
    this.nextId = 1;
    this.idleMs = DEFAULT_IDLE_MS;
    this.idleTimer = null;
  }

  // Called whenever a search ends: the worker stops once none is running for idleMs.
  scheduleIdleEnd() {
    clearTimeout(this.idleTimer);
    this.idleTimer = null;
    if (this.worker === null || this.pending.size) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = null;
      if (this.pending.size) return;
      const { worker } = this;
      this.worker = null;
      if (worker) worker.terminate().catch(() => {});
    }, this.idleMs);
    this.idleTimer.unref();
  }

  start() {
    // A search reads thousands of files one after another: a small young generation keeps the
    // worker's memory near its live data (the default one grows to tens of megabytes).
    const worker = new Worker(path.join(__dirname, 'search-worker.js'), { resourceLimits: { maxYoungGenerationSizeMb: WORKER_YOUNG_GENERATION_MB } });
    worker.unref();
    worker.on('message', (message) => {
      const entry = this.pending.get(message.id);
      if (!entry) return;
      this.pending.delete(message.id);
      if (message.error !== undefined) entry.reject(new Error(message.error));
      else if (message.cancelled || entry.cancelled) entry.resolve(null);
      else entry.resolve(message.uses);
      this.scheduleIdleEnd();
    });
    const fail = (error) => {
      if (this.worker !== worker) return;
      this.worker = null;
      this.log(`search worker stopped: ${error && error.message}`);
      for (const entry of this.pending.values()) entry.reject(new Error('the file search stopped'));
      this.pending.clear();
    };
    worker.on('error', fail);
    worker.on('exit', (code) => fail(new Error(`exit code ${code}`)));
    this.worker = worker;
  }

  // Uses of app.<type>.<name> (either form) in the files of `folders`, each { textFiles, elementFiles }
  // (a workspace's textFileBytes() and elementFiles()), in that order, each file once and none of
  // `excluded` (paths): [{ file, start, end }], where start and end carry the line and the column
  // in every encoding; null when cancelled. The text files' bytes go to the worker as they are
  // (transferred, not copied): as strings, tens of thousands of paths would take twice the
  // memory on each side for as long as the search runs.
  find(folders, excluded, type, name, token) {
    clearTimeout(this.idleTimer);
    this.idleTimer = null;
    if (this.worker === null) this.start();
    const id = this.nextId++;
    const worker = this.worker;
    return new Promise((resolve, reject) => {
      const entry = { resolve, reject };
      this.pending.set(id, entry);
      const lists = folders.map(({ textFiles, elementFiles }) => ({ textFiles: textFiles.buffer, elementFiles }));
      try {
        worker.postMessage({ id, folders: lists, excluded, type, name }, lists.map((list) => list.textFiles));
      } catch (error) {
        this.pending.delete(id);
        throw error;
      }
      if (token) {
        token.onCancellationRequested(() => {
          entry.cancelled = true;
          worker.postMessage({ cancel: id });
        });
      }
    });
  }

  close() {
    clearTimeout(this.idleTimer);
    const { worker } = this;
    this.worker = null;
    for (const entry of this.pending.values()) entry.resolve(null);
    this.pending.clear();
    if (worker) worker.terminate().catch(() => {});
  }
}

module.exports = { FileSearch };
