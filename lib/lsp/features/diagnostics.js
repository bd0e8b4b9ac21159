'use strict';
// Diagnostics, kept per source and published per document whenever they change:
// - in open documents, references to names no element file defines (with the nearest names);
// - in element files, names base has and the file's qualifier folder lacks, and names defined
//   twice in one folder, as `quorin-detect missing` reports them (a folder is only compared on
//   the element types it defines).
// Reference checks wait until every folder answering for the document is indexed, so that a
// half-built index never reports names as unknown.

const crypto = require('node:crypto');
const zlib = require('node:zlib');
const path = require('node:path');
const { DiagnosticSeverity } = require('vscode-languageserver/node');
const { LiteralScanner, referencesIn, vexOf } = require('../literals');
const { spanRange } = require('../encoding');
const { nearestNames } = require('./nearest');
const { TypeKeyCache } = require('../type-keys');
const { RawJson } = require('../encoder');

const SOURCE = 'quorin';
const SCAN_SLICE = 256 * 1024;
// A generated or pasted file full of unknown names must not flood the client.
const MAX_PER_DOCUMENT = 1000;
const MAX_WITH_HINTS = 100;
// The longest the connection is kept busy sending diagnostics before requests get a turn.
const PUBLISH_SLICE_MS = 4;
// Messages of documents that are not open on their way at once: with one, each is written out
// as soon as it is made instead of waiting, whole, behind the others.
const MAX_SENDING = 1;
const FIRST_LINE = Object.freeze({ start: { line: 0, character: 0 }, end: { line: 1, character: 0 } });

class Diagnostics {
  constructor(server) {
    this.server = server;
    this.fromRoots = new Map(); // Folder → Map<resource root, Map<uri, Diagnostic[]>>
    this.fromDocuments = new Map(); // uri → Diagnostic[]
    this.published = new Map(); // uri → digest of what the client has
    this.pending = new Map(); // Folder → Set of roots to check again, or null for all of them
    this.folderTimer = null;
    this.unpublished = new Set(); // uris whose diagnostics changed and are yet to be sent
    this.publishTimer = null;
    this.sending = 0; // messages handed to the connection and not yet written
    this.runs = new Map(); // folder and root → the latest run that checks it
    this.epochs = new Map(); // Folder → count of runs over all its roots
    this.typeKeys = new TypeKeyCache(server);
    this.closed = false;
  }

  close() {
    this.closed = true;
    clearImmediate(this.folderTimer);
    clearImmediate(this.publishTimer);
    this.unpublished.clear();
  }

  // Changes come in bursts (a refresh, then buffers scanned again): handle them once. `file` is
  // the one element file that changed, when that is all that did.
  folderChanged(folder, file = null) {
    const root = file !== null && folder.isReady ? folder.gaps.rootOf(file) : null;
    const roots = this.pending.has(folder) ? this.pending.get(folder) : new Set();
    this.pending.set(folder, roots === null || root === null ? null : roots.add(root));
    if (this.folderTimer === null) {
      this.folderTimer = setImmediate(() => {
        this.folderTimer = null;
        const work = [...this.pending];
        this.pending.clear();
        for (const [changed, which] of work) {
          this.recompute(changed, which).catch((error) => this.server.log(`diagnostics failed: ${error && error.stack}`));
        }
        for (const doc of this.server.documents.all()) this.documentChanged(doc);
      });
    }
  }

  // Checks the given roots of a folder (all when null), one root per turn of the event loop.
  // Each root's result is kept as soon as it is ready, unless a later run took that root over
  // (or a run of all roots started after this one).
  async recompute(folder, roots) {
    if (this.closed) return;
    if (!folder.isReady) {
      this.dropFolder(folder);
      return;
    }
    const all = roots === null;
    if (all) this.epochs.set(folder, (this.epochs.get(folder) || 0) + 1);
    const epoch = this.epochs.get(folder) || 0;
    const targets = all ? folder.gaps.rootPaths() : [...roots];
    const perRoot = this.fromRoots.get(folder) || new Map();
    this.fromRoots.set(folder, perRoot);
    const live = () => !this.closed && folder.isReady && this.server.folders.has(folder.uri) && this.epochs.get(folder) === epoch;
    // Reading the layout and the first root's names are the longest steps: not in one turn.
    if (all) {
      await new Promise((resolve) => setImmediate(resolve));
      if (!live()) return;
    }
    for (const root of targets) {
      const key = `${folder.uri}\0${root}`;
      const token = (this.runs.get(key) || 0) + 1;
      this.runs.set(key, token);
      const byUri = await this.rootDiagnostics(folder, folder.gaps.check(root));
      if (!live()) return;
      if (this.runs.get(key) === token) {
        // The open documents' first, sent at once: an edit's own file is among them. The others
        // are kept in the next turn (a later run of the root, or of all roots, keeps them else).
        const open = [];
        const rest = [];
        for (const uri of new Set([...byUri.keys(), ...(perRoot.get(root) || new Map()).keys()])) {
          (this.server.documents.get(uri) ? open : rest).push(uri);
        }
        this.store(perRoot, root, byUri, open);
        await new Promise((resolve) => setImmediate(resolve));
        if (!live()) return;
        if (this.runs.get(key) === token) this.store(perRoot, root, byUri, rest);
      }
      await new Promise((resolve) => setImmediate(resolve));
      if (!live()) return;
    }
    if (all) {
      // Roots that are gone (a module removed) leave their diagnostics behind otherwise.
      const present = new Set(targets);
      for (const root of [...perRoot.keys()]) if (!present.has(root)) this.store(perRoot, root, new Map(), [...perRoot.get(root).keys()]);
    }
  }

  // A root's diagnostics are kept per document as deflated JSON text: a workspace with many
  // missing translations has tens of thousands of warnings, alike but for a name, which would
  // take tens of megabytes as objects or strings; publishing joins the texts of every root.
  // `uris`: the documents of the root whose diagnostics `byUri` now gives (none: no entry).
  store(perRoot, root, byUri, uris) {
    const texts = perRoot.get(root) || new Map();
    for (const uri of uris) {
      const list = byUri.get(uri);
      if (list) texts.set(uri, packText(JSON.stringify(list).slice(1, -1)));
      else texts.delete(uri);
    }
    if (texts.size) perRoot.set(root, texts);
    else perRoot.delete(root);
    this.publish(uris);
  }

  dropFolder(folder) {
    const perRoot = this.fromRoots.get(folder);
    this.fromRoots.delete(folder);
    const touched = new Set();
    if (perRoot) for (const byUri of perRoot.values()) for (const uri of byUri.keys()) touched.add(uri);
    this.publish(touched);
  }

  folderRemoved(folder) {
    this.epochs.set(folder, (this.epochs.get(folder) || 0) + 1);
    this.dropFolder(folder);
    for (const doc of this.server.documents.all()) this.documentChanged(doc);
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
    // A document names the same resources many times over: each is looked up once.
    const known = new Map();
    const isKnown = (reference) => {
      if (!known.has(reference)) known.set(reference, server.lookup(folders, reference).length > 0);
      return known.get(reference);
    };
    for (const ref of refs) {
      const reference = vexOf(ref);
      if (ref.name === '' || isKnown(reference)) continue;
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

  async rootDiagnostics(folder, { missing, duplicates }) {
    const { server } = this;
    const encoding = server.encoding;
    const byUri = new Map();
    const add = (file, diagnostic) => {
      const uri = server.uriOf(file);
      if (!byUri.has(uri)) byUri.set(uri, []);
      byUri.get(uri).push(diagnostic);
    };
    const known = folder.tables().elementFiles;
    // A root's reports name a few folders and files thousands of times over: each path is
    // joined and each file's type keys are read once per run.
    const counterparts = new Map(); // directory → base file → counterpart
    const keysOf = new Map(); // file → its type keys' ranges
    const rangesOf = (file) => keysOf.get(file) || this.typeKeys.rangesOf(file).then((keys) => {
      keysOf.set(file, keys);
      return keys;
    });
    for (const report of missing) {
      const directory = report.directory || path.join(report.resource, report.qualifierDirectory);
      // The counterpart of base's file (zh_CN/element/string.json for base/element/string.json)
      // is where the name belongs; else the folder's first file of that type, else its first file.
      let ofDirectory = counterparts.get(directory);
      if (ofDirectory === undefined) counterparts.set(directory, ofDirectory = new Map());
      let counterpart = ofDirectory.get(report.base.file);
      if (counterpart === undefined) {
        counterpart = path.join(directory, 'element', path.basename(report.base.file));
        ofDirectory.set(report.base.file, counterpart);
      }
      const counterpartKeys = known.has(counterpart) ? await rangesOf(counterpart) : null;
      const file = counterpartKeys && counterpartKeys.has(report.base.elementType) ? counterpart
        : report.file || folder.gaps.filesOf(directory)[0];
      if (!file) continue;
      const keys = file === counterpart ? counterpartKeys : await rangesOf(file);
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

  // Open documents are sent at once: they are what the person looks at. The others go a slice
  // at a time: a root's change may touch dozens of files, each with hundreds of warnings, and
  // the connection must stay free for requests meanwhile. Each is sent as it is when its turn
  // comes, so a later change never waits behind an older one.
  publish(uris) {
    if (this.closed) return;
    for (const uri of uris) {
      if (this.server.documents.get(uri)) {
        this.unpublished.delete(uri);
        this.send(uri);
      } else {
        this.unpublished.add(uri);
      }
    }
    this.resumePublishing();
  }

  // A slice also stops while the client has not taken what was sent: messages waiting for the
  // connection are held whole in memory, and a large workspace has tens of megabytes of them.
  publishSlice() {
    this.publishTimer = null;
    if (this.closed) return;
    const until = performance.now() + PUBLISH_SLICE_MS;
    for (const uri of this.unpublished) {
      if (this.sending >= MAX_SENDING) return; // resumed as a message goes out
      this.unpublished.delete(uri);
      this.send(uri);
      if (performance.now() >= until) break;
    }
    this.resumePublishing();
  }

  resumePublishing() {
    if (this.publishTimer === null && !this.closed && this.unpublished.size && this.sending < MAX_SENDING) {
      this.publishTimer = setImmediate(() => this.publishSlice());
    }
  }

  send(uri) {
    const parts = [];
    const own = this.fromDocuments.get(uri);
    if (own && own.length) parts.push(JSON.stringify(own).slice(1, -1));
    for (const perRoot of this.fromRoots.values()) {
      for (const texts of perRoot.values()) {
        const text = texts.get(uri);
        if (text) parts.push(unpackText(text));
      }
    }
    const text = `[${parts.join(',')}]`;
    // What the client has is remembered by digest, not by text.
    const digest = parts.length ? crypto.createHash('sha1').update(text).digest('base64') : undefined;
    if (this.published.get(uri) === digest) return;
    if (digest === undefined) this.published.delete(uri);
    else this.published.set(uri, digest);
    // Written as it is (the texts are JSON.stringify's), not parsed to be serialised again.
    const diagnostics = new RawJson(text);
    const doc = this.server.documents.get(uri);
    const message = doc ? { uri, version: doc.version, diagnostics } : { uri, diagnostics };
    this.sending++;
    Promise.resolve(this.server.connection.sendDiagnostics(message)).catch(() => {}).then(() => {
      this.sending--;
      this.resumePublishing();
    });
  }
}

// Texts of a few hundred bytes stay as they are; longer ones are deflated (fast, level 1).
const PACK_FROM = 512;
// (Copied out: zlib's own output buffer is a chunk of 16 KiB whatever the text's size.)
const packText = (text) => (text.length < PACK_FROM ? text : new Uint8Array(zlib.deflateRawSync(text, { level: 1 })));
const unpackText = (packed) => (typeof packed === 'string' ? packed : zlib.inflateRawSync(packed).toString('utf8'));

function nameIn(ref, name) {
  return ref.form === 'vex' ? `app.${ref.type}.${name}` : `$${ref.type}:${name}`;
}

module.exports = { Diagnostics };
