'use strict';
// Work-done progress while folders are indexed: one progress per folder, created once the
// client may be sent requests (after `initialized`), reports at most every REPORT_MS.

const REPORT_MS = 100;
const PHASES = { walk: 'walking the folder', profiles: 'reading build profiles', elements: 'scanning element files', done: 'done' };

class IndexingProgress {
  constructor(server) {
    this.server = server;
    this.byFolder = new Map();
  }

  supported() {
    const window = this.server.capabilities.window || {};
    return Boolean(window.workDoneProgress);
  }

  add(folder) {
    this.byFolder.set(folder, { reporter: null, latest: null, lastSent: 0, finished: false });
    if (this.server.initialized) this.begin(folder);
  }

  start() {
    for (const folder of this.byFolder.keys()) this.begin(folder);
  }

  // A folder indexed before the client could be told still gets its begin and end, so that a
  // client waiting for the index sees it done.
  begin(folder) {
    const state = this.byFolder.get(folder);
    if (!state || state.reporter) return;
    if (!this.supported()) {
      this.byFolder.delete(folder);
      return;
    }
    state.reporter = 'creating';
    this.server.connection.window.createWorkDoneProgress().then((reporter) => {
      if (state.finished) {
        this.byFolder.delete(folder);
        reporter.begin(`Indexing ${folder.name}`, 100, folder.state === 'failed' ? 'failed' : 'done', false);
        reporter.done();
        return;
      }
      state.reporter = reporter;
      reporter.begin(`Indexing ${folder.name}`, 0, 'starting', false);
      if (state.latest) this.send(state);
    }, (error) => {
      state.reporter = null;
      this.server.log(`progress could not be shown: ${error && error.message}`);
    });
  }

  report(folder, progress) {
    const state = this.byFolder.get(folder);
    if (!state || state.finished) return;
    state.latest = progress;
    if (typeof state.reporter === 'object' && state.reporter !== null && Date.now() - state.lastSent >= REPORT_MS) this.send(state);
  }

  send(state) {
    const { phase, filesDone, filesTotal } = state.latest;
    const percentage = filesTotal > 0 ? Math.min(100, Math.floor((100 * filesDone) / filesTotal)) : undefined;
    const message = `${PHASES[phase] || phase}${filesTotal > 0 ? ` (${filesDone}/${filesTotal} files)` : ''}`;
    state.lastSent = Date.now();
    try {
      state.reporter.report(percentage === undefined ? 0 : percentage, message);
    } catch (error) {
      this.server.log(`progress report failed: ${error && error.message}`);
    }
  }

  finish(folder) {
    const state = this.byFolder.get(folder);
    if (!state || state.finished) return;
    state.finished = true;
    if (typeof state.reporter === 'object' && state.reporter !== null) {
      this.byFolder.delete(folder);
      state.reporter.done();
    } else if (this.server.initialized && state.reporter === null) {
      this.byFolder.delete(folder);
    }
  }
}

module.exports = { IndexingProgress };
