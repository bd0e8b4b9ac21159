'use strict';
// Diagnostics, kept per source and published per document whenever they change:
// - in open documents, references to names no element file defines (with the nearest names);
// - in element files, names base has and the file's qualifier folder lacks, and names defined
//   twice in one folder, as `quorin-detect missing` reports them (a folder is only compared on
//   the element types it defines).
// Reference checks wait until every folder answering for the document is indexed, so that a
// half-built index never reports names as unknown.

const { pathToFileURL } = require('node:url');
const path = require('node:path');
const { DiagnosticSeverity } = require('vscode-languageserver/node');
const { LiteralScanner, referencesIn, vexOf } = require('../literals');
const { spanRange } = require('../encoding');
const { nearestNames } = require('./nearest');
const { TypeKeyCache } = require('../type-keys');

const SOURCE = 'quorin';
const SCAN_SLICE = 256 * 1024;
// A generated or pasted file full of unknown names must not flood the client.
const MAX_PER_DOCUMENT = 1000;
const MAX_WITH_HINTS = 100;
const FIRST_LINE = Object.freeze({ start: { line: 0, character: 0 }, end: { line: 1, character: 0 } });

class Diagnostics {
  constructor(server) {
    this.server = server;
    this.fromFolders = new Map(); // Folder → Map<uri, Diagnostic[]>
    this.fromDocuments = new Map(); // uri → Diagnostic[]
    this.published = new Map(); // uri → JSON of what the client has
    this.pendingFolders = new Set();
    this.folderTimer = null;
    this.runs = new Map();
    this.typeKeys = new TypeKeyCache(server);
    this.closed = false;
  }

  close() {
    this.closed = true;
    clearImmediate(this.folderTimer);
  }

  // Changes come in bursts (a refresh, then buffers scanned again): handle them once.
  folderChanged(folder) {
    this.pendingFolders.add(folder);
    if (this.folderTimer === null) {
      this.folderTimer = setImmediate(() => {
        this.folderTimer = null;
        const folders = [...this.pendingFolders];
        this.pendingFolders.clear();
        this.recompute(folders).catch((error) => this.server.log(`diagnostics failed: ${error && error.stack}`));
      });
    }
  }

  async recompute(folders) {
    if (this.closed) return;
    const touched = new Set();
    for (const folder of folders) {
      // A later change of the same folder supersedes this computation.
      const run = (this.runs.get(folder) || 0) + 1;
      this.runs.set(folder, run);
      const now = folder.isReady ? await this.elementDiagnostics(folder) : null;
      if (this.closed || this.runs.get(folder) !== run) continue;
      const before = this.fromFolders.get(folder);
      if (before) for (const uri of before.keys()) touched.add(uri);
      if (now === null || !this.server.folders.has(folder.uri)) {
        this.fromFolders.delete(folder);
        continue;
      }
      this.fromFolders.set(folder, now);
      for (const uri of now.keys()) touched.add(uri);
    }
    this.publish(touched);
    for (const doc of this.server.documents.all()) this.documentChanged(doc, 0);
  }

  folderRemoved(folder) {
    const before = this.fromFolders.get(folder);
    this.fromFolders.delete(folder);
    if (before) this.publish(new Set(before.keys()));
    for (const doc of this.server.documents.all()) this.documentChanged(doc, 0);
  }

  documentChanged(doc) {
    if (this.closed) return;
    this.checkDocument(doc).catch((error) => this.server.log(`diagnostics of ${doc.uri} failed: ${error && error.stack}`));
  }

  documentClosed(doc) {
    this.fromDocuments.delete(doc.uri);
    this.publish(new Set([doc.uri]));
  }

  async checkDocument(doc) {
    const { server } = this;
    if (server.stillIndexing(doc.path)) return;
    const folders = server.readyFoldersFor(doc.path);
    const isType = server.isElementType(folders);
    const version = doc.version;
    const refs = await this.scan(doc, isType);
    if (refs === null || server.documents.get(doc.uri) !== doc || doc.version !== version || this.closed) return;
    const lines = doc.lineIndex();
    const diagnostics = [];
    let hinted = 0;
    for (const ref of refs) {
      if (ref.name === '' || server.lookup(folders, vexOf(ref)).length > 0) continue;
      const reference = vexOf(ref);
      const diagnostic = {
        range: lines.range(ref.start, ref.end, server.encoding),
        severity: DiagnosticSeverity.Error,
        source: SOURCE,
        code: 'unknown-reference',
        message: `${reference} is not defined in any element file`,
      };
      if (hinted < MAX_WITH_HINTS) {
        hinted++;
        const near = nearestNames(ref.name, folders.flatMap((folder) => folder.namesOf(ref.type)));
        if (near.length) {
          diagnostic.message += `; did you mean ${near.map((name) => nameIn(ref, name)).join(', ')}?`;
          diagnostic.relatedInformation = near.flatMap((name) => {
            const entry = server.lookup(folders, `app.${ref.type}.${name}`)[0];
            return entry ? [{ location: server.location(entry), message: `${nameIn(ref, name)} (${entry.qualifierDirectory}: ${entry.value})` }] : [];
          });
        }
      }
      diagnostics.push(diagnostic);
      if (diagnostics.length >= MAX_PER_DOCUMENT) break;
    }
    this.fromDocuments.set(doc.uri, diagnostics);
    this.publish(new Set([doc.uri]));
  }

  // The references of a document, scanned in slices so that a large one never holds up the
  // connection; null when the document changed meanwhile.
  async scan(doc, isType) {
    const { text, version } = doc;
    const scanner = new LiteralScanner(text);
    const refs = [];
    while (!scanner.done) {
      scanner.run(scanner.at + SCAN_SLICE, (s, e) => referencesIn(text, s, e, isType, refs));
      if (scanner.done) break;
      await new Promise((resolve) => setImmediate(resolve));
      if (doc.version !== version || this.closed) return null;
    }
    return refs;
  }

  async elementDiagnostics(folder) {
    const { server } = this;
    const encoding = server.encoding;
    const { workspace } = folder;
    const byUri = new Map();
    const add = (file, diagnostic) => {
      const uri = pathToFileURL(file).href;
      if (!byUri.has(uri)) byUri.set(uri, []);
      byUri.get(uri).push(diagnostic);
    };
    const missing = workspace.missing();
    const duplicates = workspace.duplicates();
    const elementFiles = missing.some((report) => !report.file) ? workspace.elementFiles() : [];

    const known = new Set(workspace.elementFiles());
    for (const report of missing) {
      const directory = report.directory || path.join(report.resource, report.qualifierDirectory);
      // The counterpart of base's file (zh_CN/element/string.json for base/element/string.json)
      // is where the name belongs; else the folder's first file of that type, else its first file.
      const counterpart = path.join(directory, 'element', path.basename(report.base.file));
      const counterpartKeys = known.has(counterpart) ? await this.typeKeys.rangesOf(counterpart) : null;
      const file = counterpartKeys && counterpartKeys.has(report.base.elementType) ? counterpart
        : report.file || elementFiles.find((f) => path.dirname(path.dirname(f)) === directory);
      if (!file) continue;
      const keys = file === counterpart ? counterpartKeys : await this.typeKeys.rangesOf(file);
      add(file, {
        range: keys.get(report.base.elementType) || FIRST_LINE,
        severity: DiagnosticSeverity.Warning,
        source: SOURCE,
        code: 'missing-in-qualifier',
        message: `${report.reference} is missing in ${report.qualifierDirectory} (base: ${report.base.value})`,
        relatedInformation: [{ location: server.location(report.base), message: `${report.reference} in base` }],
      });
    }
    for (const report of duplicates) {
      const definitions = report.definitions || [report.first, report.second];
      for (const later of definitions.slice(1)) {
        add(later.file, {
          range: spanRange(later.nameSpan, encoding),
          severity: DiagnosticSeverity.Warning,
          source: SOURCE,
          code: 'duplicate-name',
          message: `${report.reference} is defined twice in ${report.qualifierDirectory}`,
          relatedInformation: [{ location: server.location(definitions[0]), message: 'first definition' }],
        });
      }
    }
    return byUri;
  }

  publish(uris) {
    if (this.closed) return;
    for (const uri of uris) {
      const diagnostics = [...(this.fromDocuments.get(uri) || [])];
      for (const perFolder of this.fromFolders.values()) diagnostics.push(...(perFolder.get(uri) || []));
      const text = JSON.stringify(diagnostics);
      if ((this.published.get(uri) || '[]') === text) continue;
      if (diagnostics.length) this.published.set(uri, text);
      else this.published.delete(uri);
      const doc = this.server.documents.get(uri);
      const message = doc ? { uri, version: doc.version, diagnostics } : { uri, diagnostics };
      Promise.resolve(this.server.connection.sendDiagnostics(message)).catch(() => {});
    }
  }
}

function nameIn(ref, name) {
  return ref.form === 'vex' ? `app.${ref.type}.${name}` : `$${ref.type}:${name}`;
}

module.exports = { Diagnostics };
