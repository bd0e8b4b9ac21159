'use strict';
// Completion inside a literal: after `app.` (or `$`) the element types, after `app.string.` (or
// `$string:`) the names, each with its base value as detail and every folder's value in the
// documentation. The edit replaces the reference part of the literal, so choosing an item in the
// middle of an existing reference rewrites it whole.

const { CompletionItemKind, MarkupKind } = require('vscode-languageserver/node');
const { literalAt, partialAt } = require('../literals');
const { valueTable, valueGrid } = require('./markdown');

// Clients show a few dozen; past the limit the list is marked incomplete and asked for again.
const LIMIT = 100;

function completion(server, params) {
  const doc = server.requireDocument(params.textDocument.uri);
  const offset = server.offsetOf(doc, params.position);
  const lines = doc.lineIndex();
  const line = lines.lineOf(offset);
  const literal = literalAt(doc.text, lines.lineStart(line), lines.lineEnd(line), offset);
  if (literal === null) return null;
  const partial = partialAt(doc.text, literal, offset);
  if (partial === null) return null;

  const folders = server.readyFoldersFor(doc.path);
  const indexing = server.stillIndexing(doc.path);
  const range = lines.range(partial.start, partial.end, server.encoding);
  const vex = partial.form === 'vex';
  const type = typeOf(partial.prefix, vex);
  const lazy = resolvesDocumentation(server);
  const items = new Map();
  let truncated = false;
  const displayPath = (fsPath) => server.displayPath(fsPath);
  for (const folder of folders) {
    const scope = folder.scopeOf(doc.path, server.layout);
    const found = folder.workspace.complete(partial.prefix, LIMIT);
    if (found.length >= LIMIT) truncated = true;
    for (const c of found) {
      const key = `${c.kind}\0${c.label}`;
      if (c.kind === 'type') {
        items.set(key, { kind: 'type', label: c.label, seen: [] });
        continue;
      }
      const seen = folder.completionSeenFrom(scope, type, c, displayPath);
      if (seen === null) continue;
      const known = items.get(key) || { kind: 'name', label: c.label, seen: [] };
      if (known.detail === undefined) known.detail = seen.detail;
      known.seen.push(seen);
      items.set(key, known);
    }
  }
  const list = {
    isIncomplete: indexing || truncated,
    items: [...items.values()].map((c) => item(c, type, vex, range, lazy, doc.uri)),
  };
  return sharedDefaults(server, list, range, lazy && type !== null ? { uri: doc.uri, type } : null);
}

// What every item of a list repeats (the replaced range, the document resolved against) is sent
// once as the list's defaults to clients that apply them.
function sharedDefaults(server, list, range, data) {
  const completion = (server.capabilities.textDocument || {}).completion || {};
  const defaults = ((completion.completionList || {}).itemDefaults) || [];
  if (!Array.isArray(defaults) || !defaults.includes('editRange')) return list;
  list.itemDefaults = { editRange: range };
  const shareData = data !== null && defaults.includes('data') && list.items.every((i) => i.data && i.data.reference === `app.${data.type}.${i.label}`);
  if (shareData) list.itemDefaults.data = data;
  for (const i of list.items) {
    i.textEditText = i.textEdit.newText;
    delete i.textEdit;
    if (shareData) delete i.data;
  }
  return list;
}

// The type already typed in a prefix that completes names ('app.string.' → 'string').
function typeOf(prefix, vex) {
  const m = vex ? /^app\.([^.]*)\./.exec(prefix) : /^\$([^:]*):/.exec(prefix);
  return m ? m[1] : null;
}

function item(c, type, vex, range, lazy, uri) {
  if (c.kind === 'type') {
    const newText = vex ? `app.${c.label}.` : `$${c.label}:`;
    return { label: c.label, kind: CompletionItemKind.Module, detail: 'element type', filterText: newText, textEdit: { range, newText } };
  }
  const newText = vex ? `app.${type}.${c.label}` : `$${type}:${c.label}`;
  const result = { label: c.label, kind: CompletionItemKind.Constant, filterText: newText, textEdit: { range, newText } };
  if (c.detail !== undefined) result.detail = c.detail;
  // A client that resolves items gets the table when it shows one: a list stays small.
  if (lazy) result.data = { uri, reference: `app.${type}.${c.label}` };
  else {
    // One folder's table is kept with its values; names of several folders are joined here.
    const table = c.seen.length === 1 ? c.seen[0].table() : valueGrid(c.seen.flatMap((seen) => seen.values));
    if (c.seen.some((seen) => seen.values.length)) result.documentation = { kind: MarkupKind.Markdown, value: table };
  }
  return result;
}

// Whether the client fills in an item's documentation through completionItem/resolve.
function resolvesDocumentation(server) {
  const completion = (server.capabilities.textDocument || {}).completion || {};
  const support = (completion.completionItem || {}).resolveSupport || {};
  return Array.isArray(support.properties) && support.properties.includes('documentation');
}

function resolveCompletion(server, completionItem) {
  const data = completionItem && completionItem.data;
  if (!data || typeof data.uri !== 'string') return completionItem;
  // Items of a list with shared data carry the type there; the name is the item's label.
  const reference = typeof data.reference === 'string' ? data.reference
    : typeof data.type === 'string' && typeof completionItem.label === 'string' ? `app.${data.type}.${completionItem.label}` : null;
  if (reference === null) return completionItem;
  const doc = server.documents.get(data.uri);
  if (!doc) return completionItem;
  const values = server.reachableLookup(doc, reference).map((entry) => ({
    qualifierDirectory: entry.qualifierDirectory, value: entry.value, root: server.displayPath(entry.resource),
  }));
  if (values.length) completionItem.documentation = { kind: MarkupKind.Markdown, value: valueTable(values) };
  return completionItem;
}

module.exports = { completion, resolveCompletion };
