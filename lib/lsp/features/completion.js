'use strict';
// Completion inside a literal: after `app.` (or `$`) the element types, after `app.string.` (or
// `$string:`) the names, each with its base value as detail and every folder's value in the
// documentation. The edit replaces the reference part of the literal, so choosing an item in the
// middle of an existing reference rewrites it whole.

const { CompletionItemKind, MarkupKind } = require('vscode-languageserver/node');
const { literalAt, partialAt } = require('../literals');
const { valueTable, valueGrid } = require('./markdown');
const { prepareItem, prepareList } = require('../encoder');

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
  // The candidates of several folders are merged by kind and label; those of one come in order.
  const merged = new Map();
  const single = folders.length === 1 ? [] : null;
  let truncated = false;
  const displayPath = (fsPath) => server.displayPath(fsPath);
  for (const folder of folders) {
    const scope = folder.scopeOf(doc.path, server.layout);
    // A scope short of some roots reads the definitions it reaches itself (completionSeenFrom).
    const found = folder.workspace.complete(partial.prefix, LIMIT, { values: scope.everyRoot });
    if (found.length >= LIMIT) truncated = true;
    for (const c of found) {
      const key = single ? null : `${c.kind}\0${c.label}`;
      if (c.kind === 'type') {
        if (single) single.push({ kind: 'type', label: c.label, seen: [] });
        else merged.set(key, { kind: 'type', label: c.label, seen: [] });
        continue;
      }
      const seen = folder.completionSeenFrom(scope, type, c, displayPath);
      if (seen === null) continue;
      if (single) {
        // Kept with the values, as the scope sees them.
        if (seen.candidate === undefined) seen.candidate = { kind: 'name', label: c.label, detail: seen.detail, seen: [seen] };
        single.push(seen.candidate);
        continue;
      }
      const known = merged.get(key) || { kind: 'name', label: c.label, seen: [] };
      if (known.detail === undefined) known.detail = seen.detail;
      known.seen.push(seen);
      merged.set(key, known);
    }
  }
  const shape = listShape(server, lazy && type !== null ? { uri: doc.uri, type } : null);
  // What a kept item's text depends on besides its name and values.
  const variant = `${vex ? 1 : 0}${lazy ? 1 : 0}${shape.editRange ? 1 : 0}${shape.data !== null ? 1 : 0}\0${type}\0${lazy && shape.data === null ? doc.uri : ''}`;
  const list = { isIncomplete: indexing || truncated, items: [] };
  const pieces = [];
  for (const c of single || merged.values()) addItem(c, type, vex, range, lazy, doc.uri, shape, variant, list.items, pieces);
  if (shape.editRange) {
    list.itemDefaults = { editRange: range };
    if (shape.data !== null) list.itemDefaults.data = shape.data;
  }
  return prepareList(list, pieces);
}

// What every item of a list repeats (the replaced range, the document resolved against) is sent
// once as the list's defaults to clients that apply them: { editRange, data (or null) }.
function listShape(server, data) {
  const completion = (server.capabilities.textDocument || {}).completion || {};
  const defaults = ((completion.completionList || {}).itemDefaults) || [];
  if (!Array.isArray(defaults) || !defaults.includes('editRange')) return { editRange: false, data: null };
  return { editRange: true, data: data !== null && defaults.includes('data') ? data : null };
}

// Adds to `items` an item as item() makes it, and to `pieces` the pieces of its JSON, made
// once while the name's values stay the same (they are kept per folder state, see
// Folder.completionSeenFrom): a person typing asks for the same items again and again, and
// only the replaced range moves.
function addItem(c, type, vex, range, lazy, uri, shape, variant, items, pieces) {
  if (c.kind !== 'name' || c.seen.length !== 1) {
    items.push(item(c, type, vex, range, lazy, uri, shape));
    pieces.push(null);
    return;
  }
  const seen = c.seen[0];
  if (seen.items === undefined) seen.items = new Map();
  let made = seen.items.get(variant);
  if (made === undefined) {
    const template = item(c, type, vex, PLACE_OF_RANGE, lazy, uri, shape);
    made = { template, pieces: prepareItem(template) };
    seen.items.set(variant, made);
  }
  const { template } = made;
  items.push(shape.editRange ? template : { ...template, textEdit: { ...template.textEdit, range } });
  pieces.push(made.pieces);
}

// What a kept item holds for the range it is given on each request.
const PLACE_OF_RANGE = Object.freeze({ start: Object.freeze({ line: 0, character: 0 }), end: Object.freeze({ line: 0, character: 0 }) });

// The type already typed in a prefix that completes names ('app.string.' → 'string').
function typeOf(prefix, vex) {
  const m = vex ? /^app\.([^.]*)\./.exec(prefix) : /^\$([^:]*):/.exec(prefix);
  return m ? m[1] : null;
}

// `shape.editRange`: the range is the list's default, the item names only its text;
// `shape.data`: the list's default data, which the item then leaves out.
function item(c, type, vex, range, lazy, uri, shape) {
  if (c.kind === 'type') {
    const newText = vex ? `app.${c.label}.` : `$${c.label}:`;
    const result = { label: c.label, kind: CompletionItemKind.Module, detail: 'element type', filterText: newText };
    return withEdit(result, range, newText, shape);
  }
  const newText = vex ? `app.${type}.${c.label}` : `$${type}:${c.label}`;
  const result = { label: c.label, kind: CompletionItemKind.Constant, filterText: newText };
  if (c.detail !== undefined) result.detail = c.detail;
  // A client that resolves items gets the table when it shows one: a list stays small.
  if (lazy) {
    if (shape.data === null) result.data = { uri, reference: `app.${type}.${c.label}` };
  } else {
    // One folder's table is kept with its values; names of several folders are joined here.
    const table = c.seen.length === 1 ? c.seen[0].table() : valueGrid(c.seen.flatMap((seen) => seen.values));
    if (c.seen.some((seen) => seen.values.length)) result.documentation = { kind: MarkupKind.Markdown, value: table };
  }
  return withEdit(result, range, newText, shape);
}

function withEdit(result, range, newText, shape) {
  if (shape.editRange) result.textEditText = newText;
  else result.textEdit = { range, newText };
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
