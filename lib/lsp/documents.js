'use strict';
// The documents the client has open, kept as the client edits them. Change ranges arrive in the
// negotiated position encoding, so each one is turned into UTF-16 offsets of the current text
// before TextDocument applies it (TextDocument itself counts UTF-16 units only).

const { fileURLToPath } = require('node:url');
const { TextDocument } = require('vscode-languageserver-textdocument');
const { LineIndex } = require('./encoding');

// The file-system path of a file: URI, or null for other schemes and malformed URIs.
function uriToPath(uri) {
  if (typeof uri !== 'string' || !uri.startsWith('file:')) return null;
  try {
    return fileURLToPath(uri);
  } catch {
    return null;
  }
}

class OpenDocument {
  constructor(uri, languageId, version, text) {
    this.uri = uri;
    this.path = uriToPath(uri);
    this.document = TextDocument.create(uri, languageId, version, text);
    this.lines = null;
    // Edited since it was opened or last saved: the buffer, not the disk, is what counts.
    this.dirty = false;
  }

  get version() { return this.document.version; }
  get text() { return this.document.getText(); }

  lineIndex() {
    if (this.lines === null) this.lines = new LineIndex(this.document.getText());
    return this.lines;
  }

  applyChanges(changes, version, encoding) {
    for (const change of changes) {
      if (change.range === undefined) {
        this.document = TextDocument.update(this.document, [{ text: change.text }], version);
      } else {
        const lines = this.lineIndex();
        const start = this.document.positionAt(lines.offsetAt(change.range.start, encoding));
        const end = this.document.positionAt(lines.offsetAt(change.range.end, encoding));
        this.document = TextDocument.update(this.document, [{ range: { start, end }, text: change.text }], version);
      }
      this.lines = null;
    }
    this.dirty = true;
  }
}

class DocumentStore {
  constructor() { this.byUri = new Map(); }

  open({ uri, languageId, version, text }) {
    const doc = new OpenDocument(uri, languageId, version, text);
    this.byUri.set(uri, doc);
    return doc;
  }

  get(uri) { return this.byUri.get(uri); }
  close(uri) { const doc = this.byUri.get(uri); this.byUri.delete(uri); return doc; }
  all() { return [...this.byUri.values()]; }
  byPath(fsPath) { return this.all().find((doc) => doc.path === fsPath); }
}

module.exports = { DocumentStore, OpenDocument, uriToPath };
