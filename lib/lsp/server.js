'use strict';
// The language server: wires the connection's requests and notifications to the workspace
// folders' indexes and the features. State lives here; each feature is a function of this
// server and the request's parameters (see features/).

const path = require('node:path');
const { pathToFileURL } = require('node:url');
const {
  TextDocumentSyncKind, DidChangeWatchedFilesNotification, WatchKind, ShowMessageNotification, MessageType,
} = require('vscode-languageserver/node');
const { negotiateEncoding, spanRange } = require('./encoding');
const { DocumentStore, uriToPath } = require('./documents');
const { Folder } = require('./folders');
const { FileSearch } = require('./search');
const { Diagnostics } = require('./features/diagnostics');
const { IndexingProgress } = require('./progress');
const { guardRequest, guardNotification, invalidParams } = require('./guard');
const { completion, resolveCompletion } = require('./features/completion');
const { definition, hover, references } = require('./features/navigation');
const { documentSymbols, workspaceSymbols } = require('./features/symbols');

const DEFAULT_DEBOUNCE_MS = 150;
const WATCH_REFRESH_DELAY_MS = 30;
const DISPLAY_PATH_CACHE_SIZE = 4096;
const URI_CACHE_SIZE = 16384;
const SCOPE_LOOKUP_CACHE_SIZE = 1024;

class LanguageServer {
  constructor(connection, { openWorkspace }) {
    this.connection = connection;
    this.openWorkspace = openWorkspace;
    this.encoding = 'utf-16';
    this.documents = new DocumentStore();
    this.folders = new Map();
    // Counts the changes of the set of folders: what names a path for people (displayPath).
    this.layout = 0;
    this.displayPaths = new Map();
    this.uris = new Map();
    this.capabilities = {};
    this.options = {};
    this.debounceMs = DEFAULT_DEBOUNCE_MS;
    this.editTimers = new Map();
    this.initialized = false;
    this.shuttingDown = false;
    this.log = (message) => {
      try {
        connection.console.error(message);
      } catch {
        // The connection is gone; nothing left to tell.
      }
    };
    this.search = new FileSearch(this.log);
    this.diagnostics = new Diagnostics(this);
    this.progress = new IndexingProgress(this);
    this.register();
  }

  register() {
    const c = this.connection;
    const request = (name, handler) => guardRequest(this.log, name, handler);
    const notification = (name, handler) => guardNotification(this.log, name, handler);

    c.onInitialize(request('initialize', (params) => this.initialize(params)));
    c.onInitialized(notification('initialized', () => this.onInitialized()));
    c.onShutdown(request('shutdown', () => this.shutdown()));

    c.onDidOpenTextDocument(notification('didOpen', (params) => this.didOpen(params)));
    c.onDidChangeTextDocument(notification('didChange', (params) => this.didChange(params)));
    c.onDidCloseTextDocument(notification('didClose', (params) => this.didClose(params)));
    c.onDidSaveTextDocument(notification('didSave', (params) => this.didSave(params)));
    c.onDidChangeWatchedFiles(notification('didChangeWatchedFiles', (params) => this.didChangeWatchedFiles(params)));
    c.onDidChangeConfiguration(notification('didChangeConfiguration', () => {}));

    c.onCompletion(request('completion', (params) => completion(this, params)));
    c.onCompletionResolve(request('completionItem/resolve', (item) => resolveCompletion(this, item)));
    c.onDefinition(request('definition', (params) => definition(this, params)));
    c.onHover(request('hover', (params) => hover(this, params)));
    c.onReferences(request('references', (params, token) => references(this, params, token)));
    c.onDocumentSymbol(request('documentSymbol', (params) => documentSymbols(this, params)));
    c.onWorkspaceSymbol(request('workspaceSymbol', (params) => workspaceSymbols(this, params)));
  }

  initialize(params) {
    this.capabilities = params.capabilities || {};
    this.options = (params.initializationOptions && typeof params.initializationOptions === 'object')
      ? params.initializationOptions : {};
    if (Number.isFinite(this.options.debounceMs) && this.options.debounceMs >= 0) this.debounceMs = this.options.debounceMs;
    if (Number.isFinite(this.options.searchIdleMs) && this.options.searchIdleMs >= 0) this.search.idleMs = this.options.searchIdleMs;
    this.encoding = negotiateEncoding(this.capabilities);

    // Indexing starts at once; its progress is shown once the client may be sent requests.
    const folders = Array.isArray(params.workspaceFolders) ? params.workspaceFolders
      : params.rootUri ? [{ uri: params.rootUri, name: path.basename(uriToPath(params.rootUri) || params.rootUri) }]
        : typeof params.rootPath === 'string' ? [{ uri: pathToFileURL(params.rootPath).href, name: path.basename(params.rootPath) }]
          : [];
    for (const folder of folders) this.addFolder(folder);

    return {
      capabilities: {
        positionEncoding: this.encoding,
        textDocumentSync: { openClose: true, change: TextDocumentSyncKind.Incremental, save: { includeText: false } },
        completionProvider: { triggerCharacters: ['.', ':', '$', '"', "'", '`'], resolveProvider: true },
        definitionProvider: true,
        hoverProvider: true,
        referencesProvider: true,
        documentSymbolProvider: true,
        workspaceSymbolProvider: true,
        workspace: { workspaceFolders: { supported: true, changeNotifications: true } },
      },
      serverInfo: { name: 'quorin-language-server', version: require('../../package.json').version },
    };
  }

  onInitialized() {
    this.initialized = true;
    this.progress.start();
    for (const folder of this.folders.values()) if (folder.state === 'failed') this.reportFailure(folder);
    const workspace = this.capabilities.workspace || {};
    if (workspace.workspaceFolders) {
      this.connection.workspace.onDidChangeWorkspaceFolders(
        guardNotification(this.log, 'didChangeWorkspaceFolders', (event) => this.didChangeWorkspaceFolders(event)));
    }
    if (workspace.didChangeWatchedFiles && workspace.didChangeWatchedFiles.dynamicRegistration) {
      const all = WatchKind.Create | WatchKind.Change | WatchKind.Delete;
      this.connection.client.register(DidChangeWatchedFilesNotification.type, {
        watchers: [
          { globPattern: '**/*.json', kind: all },
          { globPattern: '**/*.json5', kind: all },
          // Folders created or removed (a qualifier folder, a module).
          { globPattern: '**/*', kind: WatchKind.Create | WatchKind.Delete },
        ],
      }).catch((error) => this.log(`file watching could not be registered: ${error && error.message}`));
    }
  }

  shutdown() {
    this.shuttingDown = true;
    for (const timer of this.editTimers.values()) clearTimeout(timer);
    this.editTimers.clear();
    this.diagnostics.close();
    for (const folder of this.folders.values()) folder.close();
    this.folders.clear();
    this.search.close();
    return null;
  }

  // --- folders ---------------------------------------------------------------------------

  addFolder({ uri, name }) {
    if (typeof uri !== 'string' || this.folders.has(uri)) return;
    const fsPath = uriToPath(uri);
    const folder = new Folder(uri, name || uri, fsPath === null ? null : path.resolve(fsPath), {
      openWorkspace: this.openWorkspace,
      log: this.log,
      onProgress: (p) => this.progress.report(folder, p),
      onChange: (changed, file) => this.folderChanged(changed, file),
      overlays: (f) => this.documents.all()
        .filter((doc) => doc.dirty && f.contains(doc.path)).map((doc) => ({ path: doc.path, text: doc.text })),
    });
    this.folders.set(uri, folder);
    this.layoutChanged();
    this.progress.add(folder);
  }

  removeFolder(uri) {
    const folder = this.folders.get(uri);
    if (!folder) return;
    this.folders.delete(uri);
    this.layoutChanged();
    folder.close();
    this.progress.finish(folder);
    this.diagnostics.folderRemoved(folder);
  }

  didChangeWorkspaceFolders(event) {
    for (const folder of event.removed || []) this.removeFolder(folder.uri);
    for (const folder of event.added || []) this.addFolder(folder);
  }

  folderChanged(folder, file) {
    if (this.shuttingDown || !this.folders.has(folder.uri)) return;
    if (folder.state !== 'indexing') this.progress.finish(folder);
    if (folder.state === 'failed' && this.initialized) this.reportFailure(folder);
    this.diagnostics.folderChanged(folder, file);
  }

  reportFailure(folder) {
    // A notification: the server expects no answer.
    this.connection.sendNotification(ShowMessageNotification.type,
      { type: MessageType.Error, message: `quorin: ${folder.name} could not be indexed: ${folder.error && folder.error.message}` });
  }

  // Folders whose index answers for a file: those holding it, or every folder for a file outside
  // them all (an untitled buffer, a file opened from elsewhere).
  foldersFor(fsPath) {
    const all = [...this.folders.values()];
    const holding = all.filter((folder) => folder.contains(fsPath));
    return holding.length ? holding : all;
  }

  readyFoldersFor(fsPath) { return this.foldersFor(fsPath).filter((folder) => folder.isReady); }

  stillIndexing(fsPath) { return this.foldersFor(fsPath).some((folder) => folder.state === 'indexing'); }

  isElementType(folders) {
    return (type) => folders.some((folder) => folder.tables().types.has(type));
  }

  // --- documents -------------------------------------------------------------------------

  requireDocument(uri) {
    const doc = this.documents.get(uri);
    if (!doc) throw invalidParams(`unknown document ${uri}: it was not opened (textDocument/didOpen)`);
    this.flushElementEdits();
    this.flushEdit(doc);
    return doc;
  }

  offsetOf(doc, position) {
    if (!position || !Number.isInteger(position.line) || !Number.isInteger(position.character)) {
      throw invalidParams('position needs an integer line and character');
    }
    return doc.lineIndex().offsetAt(position, this.encoding);
  }

  elementFolderOf(doc) {
    if (doc.path === null) return null;
    return this.readyFoldersFor(doc.path).find((folder) => folder.isElementFile(doc.path)) || null;
  }

  didOpen({ textDocument }) {
    const doc = this.documents.open(textDocument);
    this.flushElementEdits();
    this.diagnostics.documentChanged(doc, 0);
  }

  didChange({ textDocument, contentChanges }) {
    const doc = this.documents.get(textDocument.uri);
    if (!doc) {
      this.log(`change of a document that is not open: ${textDocument.uri}`);
      return;
    }
    doc.applyChanges(contentChanges || [], textDocument.version, this.encoding);
    this.scheduleEdit(doc);
  }

  // Edits wait for a pause in typing; a request on the document takes them at once (flushEdit).
  scheduleEdit(doc) {
    clearTimeout(this.editTimers.get(doc.uri));
    this.editTimers.set(doc.uri, setTimeout(() => this.flushEdit(doc), this.debounceMs));
  }

  // Every answer reads the values of all element files: edits still waiting for their pause in
  // typing are applied first, whichever document the request is about.
  flushElementEdits() {
    for (const uri of [...this.editTimers.keys()]) {
      const doc = this.documents.get(uri);
      if (doc && this.elementFolderOf(doc)) this.flushEdit(doc);
    }
  }

  flushEdit(doc) {
    if (!this.editTimers.has(doc.uri)) return;
    clearTimeout(this.editTimers.get(doc.uri));
    this.editTimers.delete(doc.uri);
    if (this.documents.get(doc.uri) !== doc) return;
    const folder = this.elementFolderOf(doc);
    // Scanning an element file changes its folder; the folder's change updates every diagnostic.
    if (folder) folder.scanText(doc.path, doc.text);
    else {
      this.flushElementEdits();
      this.diagnostics.documentChanged(doc, 0);
    }
  }

  didClose({ textDocument }) {
    const doc = this.documents.close(textDocument.uri);
    if (!doc) return;
    clearTimeout(this.editTimers.get(doc.uri));
    this.editTimers.delete(doc.uri);
    const folder = this.elementFolderOf(doc);
    if (folder && doc.dirty) folder.scanText(doc.path, null);
    this.diagnostics.documentClosed(doc);
  }

  didSave({ textDocument }) {
    const doc = this.documents.get(textDocument.uri);
    if (doc) doc.dirty = false;
    const fsPath = uriToPath(textDocument.uri);
    // Clients that watch files report the save too; the others rely on this.
    if (fsPath !== null && !this.watchesFiles()) this.refreshPaths([fsPath]);
  }

  watchesFiles() {
    const workspace = this.capabilities.workspace || {};
    return Boolean(workspace.didChangeWatchedFiles && workspace.didChangeWatchedFiles.dynamicRegistration);
  }

  didChangeWatchedFiles({ changes }) {
    const paths = (changes || []).map((change) => uriToPath(change.uri)).filter((p) => p !== null);
    this.refreshPaths(paths);
  }

  refreshPaths(paths) {
    this.diagnostics.typeKeys.forget(paths);
    for (const folder of this.folders.values()) {
      const mine = paths.filter((p) => folder.contains(p));
      if (mine.length) folder.queueRefresh(mine, WATCH_REFRESH_DELAY_MS);
    }
  }

  // --- shared by the features ------------------------------------------------------------

  layoutChanged() {
    this.layout++;
    this.displayPaths.clear();
  }

  // A path as the person knows it: relative to the workspace folder holding it. Asked for the
  // same few resource roots over and over, so the answers are kept until the folders change.
  displayPath(fsPath) {
    let shown = this.displayPaths.get(fsPath);
    if (shown === undefined) {
      const folder = [...this.folders.values()].find((f) => f.contains(fsPath));
      shown = folder ? path.relative(folder.path, fsPath) || '.' : fsPath;
      if (this.displayPaths.size >= DISPLAY_PATH_CACHE_SIZE) this.displayPaths.clear();
      this.displayPaths.set(fsPath, shown);
    }
    return shown;
  }

  // The file: URI of a path. Diagnostics and locations name the same element files thousands of
  // times over, so the URIs are kept (the path alone decides them).
  uriOf(fsPath) {
    let uri = this.uris.get(fsPath);
    if (uri === undefined) {
      uri = pathToFileURL(fsPath).href;
      if (this.uris.size >= URI_CACHE_SIZE) this.uris.clear();
      this.uris.set(fsPath, uri);
    }
    return uri;
  }

  location(entry) {
    return { uri: this.uriOf(entry.file), range: spanRange(entry.nameSpan, this.encoding) };
  }

  // Every definition of a reference in the given folders, each once; with `resources`, only
  // those in these resource roots.
  lookup(folders, reference, resources) {
    const seen = new Set();
    const entries = [];
    for (const folder of folders) {
      if (!folder.isReady) continue;
      const found = resources === undefined ? folder.lookup(reference) : folder.workspace.lookup(reference, { resources });
      for (const entry of found) {
        const key = `${entry.file}\0${entry.nameSpan.codePointStart}`;
        if (seen.has(key)) continue;
        seen.add(key);
        entries.push(entry);
      }
    }
    return entries;
  }

  // The definitions a document can reach: those in its module's resource roots. With one
  // folder (the common case) they are kept in the document's scope until the folder changes:
  // definition, hover and resolve ask for the same few references again and again.
  reachableLookup(doc, reference) {
    const folders = doc.path === null ? this.readyFoldersFor(null) : this.readyFoldersFor(doc.path);
    if (folders.length === 1) {
      const scope = folders[0].scopeOf(doc.path, this.layout);
      let found = scope.lookups.get(reference);
      if (found === undefined) {
        found = this.lookup(folders, reference, scope.reachable);
        if (scope.lookups.size >= SCOPE_LOOKUP_CACHE_SIZE) scope.lookups.clear();
        scope.lookups.set(reference, found);
      }
      return found;
    }
    const reachable = new Set();
    for (const folder of folders) {
      for (const root of folder.workspace.resourcesFor(doc.path === null ? folder.path : doc.path)) reachable.add(root);
    }
    return this.lookup(folders, reference, reachable);
  }
}

module.exports = { LanguageServer };
