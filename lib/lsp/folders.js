'use strict';
// One workspace folder of the client and its index. The index is opened in the background; until
// it is ready the folder answers with what it has (nothing yet), never by waiting. Refreshes run
// one after another; the generation counts every change so that derived tables are rebuilt once.

const path = require('node:path');
const { FolderGaps } = require('./gaps');
const { valueGrid } = require('./features/markdown');

class Folder {
  constructor(uri, name, fsPath, { openWorkspace, log, onProgress, onChange, overlays }) {
    this.uri = uri;
    this.name = name;
    this.path = fsPath;
    this.state = 'indexing';
    this.error = null;
    this.workspace = null;
    this.gaps = null;
    this.generation = 0;
    this.derived = null;
    this.layoutTables = null;
    this.log = log;
    this.onChange = onChange;
    // Unsaved buffers of element files: scanned again whenever the disk state was read.
    this.overlays = overlays;
    this.pendingPaths = new Set();
    this.refreshTimer = null;
    this.queue = Promise.resolve();
    this.abort = new AbortController();
    this.ready = this.open(openWorkspace, onProgress);
  }

  async open(openWorkspace, onProgress) {
    try {
      if (this.path === null) throw new Error(`not a local folder: ${this.uri}`);
      const workspace = await openWorkspace(this.path, { signal: this.abort.signal, onProgress });
      if (this.state === 'closed') {
        workspace.close();
        return;
      }
      this.workspace = workspace;
      this.gaps = new FolderGaps(workspace);
      this.state = 'ready';
      this.applyOverlays();
      this.changed();
    } catch (error) {
      if (this.state === 'closed') return;
      this.state = 'failed';
      this.error = error;
      this.log(`workspace folder ${this.uri} could not be indexed: ${error && error.message}`);
      this.changed();
    }
  }

  get isReady() { return this.state === 'ready'; }

  contains(fsPath) {
    if (this.path === null || fsPath === null) return false;
    return fsPath === this.path || fsPath.startsWith(this.path.endsWith(path.sep) ? this.path : this.path + path.sep);
  }

  // `file`: the one element file whose text changed, when nothing else did.
  changed(file = null) {
    this.generation++;
    this.derived = null;
    // A buffer scanned again changes names and values, never which files and roots there are.
    if (file === null) {
      this.layoutTables = null;
      if (this.gaps) this.gaps.reset();
    }
    this.onChange(this, file);
  }

  // Tables built from the index once per generation (the files and roots once per change of
  // the tree).
  tables() {
    if (!this.isReady) return EMPTY_TABLES;
    if (this.layoutTables === null) {
      // Every resource root, from what a path outside all modules reaches.
      this.layoutTables = { roots: this.workspace.resourcesFor(this.path), elementFiles: new Set(this.workspace.elementFiles()) };
    }
    if (this.derived === null) {
      this.derived = {
        types: new Set(this.workspace.elementTypes()), ...this.layoutTables, names: new Map(), lookups: new Map(), scopes: new Map(),
      };
    }
    return this.derived;
  }

  // The names of one element type, for the nearest-name hints and workspace symbols: the index's
  // completion of every name of the type (in its sorted order), without values: it reads no
  // definitions.
  namesOf(type) {
    const tables = this.tables();
    if (!tables.types.has(type)) return [];
    let names = tables.names.get(type);
    if (names === undefined) {
      names = this.workspace.complete(`app.${type}.`, Infinity, { values: false }).map((c) => c.label);
      tables.names.set(type, names);
    }
    return names;
  }

  // The index's definitions of a reference, kept until the folder changes: completion, hover
  // and diagnostics ask for the same names again and again while a person types.
  lookup(reference) {
    if (!this.isReady) return [];
    const { lookups } = this.tables();
    let found = lookups.get(reference);
    if (found === undefined) {
      if (lookups.size >= LOOKUP_CACHE_SIZE) lookups.clear();
      found = this.workspace.lookup(reference);
      lookups.set(reference, found);
    }
    return found;
  }

  // What a document at `fsPath` (null: outside every module) reaches: its module's resource roots,
  // whether those are all of them, the completion values and definitions (lookups, see
  // LanguageServer.reachableLookup) seen from there, kept until the folder changes.
  // `displayPath` names a root for people; `layout` changes whenever it may name one
  // differently (a workspace folder added or removed).
  scopeOf(fsPath, layout) {
    if (!this.isReady) return newScope(new Set(), false, layout);
    const { scopes, roots } = this.tables();
    const key = fsPath === null ? this.path : fsPath;
    let scope = scopes.get(key);
    if (scope === undefined || scope.layout !== layout) {
      if (scopes.size >= SCOPE_CACHE_SIZE) scopes.clear();
      const reachable = new Set(this.workspace.resourcesFor(key));
      scope = newScope(reachable, roots.every((root) => reachable.has(root)), layout);
      scopes.set(key, scope);
    }
    return scope;
  }

  // A completed name as the scope sees it: { detail, values, table() } or null when the scope
  // reaches none of its definitions. `c` is the index's completion of that name.
  completionSeenFrom(scope, type, c, displayPath) {
    const key = `${type}\0${c.label}`;
    let seen = scope.completions.get(key);
    if (seen !== undefined) return seen;
    if (scope.completions.size >= COMPLETION_CACHE_SIZE) scope.completions.clear();
    if (scope.everyRoot) {
      // Every definition is reachable: the index's own values say it all.
      seen = completionValues(c.detail, c.values || []);
    } else {
      // Only names the document's module can reach, with the values it would see.
      const entries = this.workspace.lookup(`app.${type}.${c.label}`, { resources: scope.reachable });
      const base = entries.find((entry) => entry.qualifierDirectory === 'base');
      seen = entries.length === 0 ? null : completionValues(base && base.value, entries.map((entry) => (
        { qualifierDirectory: entry.qualifierDirectory, value: entry.value, root: displayPath(entry.resource) })));
    }
    scope.completions.set(key, seen);
    return seen;
  }

  isElementFile(fsPath) { return this.tables().elementFiles.has(fsPath); }

  // Changed paths from the watcher, collected for a short while and refreshed together.
  queueRefresh(paths, delay) {
    for (const p of paths) this.pendingPaths.add(p);
    clearTimeout(this.refreshTimer);
    this.refreshTimer = setTimeout(() => {
      const batch = [...this.pendingPaths];
      this.pendingPaths.clear();
      this.refresh(batch);
    }, delay);
  }

  refresh(paths) {
    this.queue = this.queue.then(async () => {
      await this.ready;
      if (!this.isReady) return;
      try {
        await this.workspace.refresh(paths);
      } catch (error) {
        this.log(`refresh of ${this.uri} failed: ${error && error.message}`);
      }
      if (!this.isReady) return;
      this.applyOverlays();
      this.changed();
    });
    return this.queue;
  }

  scanText(file, text) {
    if (!this.isReady) return;
    this.scanOne(file, text);
    this.changed(file);
  }

  scanOne(file, text) {
    try {
      this.workspace.scanText(file, text);
    } catch (error) {
      this.log(`scan of ${file} failed: ${error && error.message}`);
    }
  }

  applyOverlays() {
    const buffers = this.overlays(this);
    if (buffers.length === 0) return;
    const known = new Set(this.workspace.elementFiles());
    for (const { path: file, text } of buffers) if (known.has(file)) this.scanOne(file, text);
  }

  close() {
    const wasReady = this.isReady;
    this.state = 'closed';
    clearTimeout(this.refreshTimer);
    this.abort.abort();
    if (wasReady) {
      try {
        this.workspace.close();
      } catch (error) {
        this.log(`closing ${this.uri} failed: ${error && error.message}`);
      }
    }
    this.workspace = null;
    this.gaps = null;
    this.derived = null;
    this.layoutTables = null;
  }
}

const EMPTY_TABLES = Object.freeze({
  types: new Set(), roots: [], elementFiles: new Set(), names: new Map(), lookups: new Map(), scopes: new Map(),
});
const LOOKUP_CACHE_SIZE = 512;
const SCOPE_CACHE_SIZE = 64;
const COMPLETION_CACHE_SIZE = 4096;

function newScope(reachable, everyRoot, layout) {
  return { reachable, everyRoot, layout, completions: new Map(), lookups: new Map() };
}

// The markdown table of the values is made once, when first shown.
function completionValues(detail, values) {
  let table = null;
  return { detail, values, table: () => (table === null ? (table = valueGrid(values)) : table) };
}

module.exports = { Folder };
