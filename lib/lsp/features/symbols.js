'use strict';
// Document symbols of an element file (its types, each holding its entries) and workspace
// symbols over every name.

const { SymbolKind } = require('vscode-languageserver/node');
const { spanRange } = require('../encoding');
const { typeKeyRanges } = require('../type-keys');

const WORKSPACE_SYMBOL_LIMIT = 1000;

const KIND_OF_TYPE = {
  string: SymbolKind.String, color: SymbolKind.Constant, float: SymbolKind.Number,
  integer: SymbolKind.Number, boolean: SymbolKind.Boolean, plural: SymbolKind.Array, strarray: SymbolKind.Array,
};
const kindOf = (type) => KIND_OF_TYPE[type] || SymbolKind.Field;

function documentSymbols(server, params) {
  const doc = server.requireDocument(params.textDocument.uri);
  const folder = server.elementFolderOf(doc);
  if (folder === null) return [];
  const entries = folder.workspace.entries(doc.path);
  const hierarchical = Boolean(((server.capabilities.textDocument || {}).documentSymbol || {}).hierarchicalDocumentSymbolSupport);
  const encoding = server.encoding;
  const entryRange = (entry) => ({ start: spanRange(entry.nameSpan, encoding).start, end: spanRange(entry.valueSpan, encoding).end });
  if (!hierarchical) {
    return entries.map((entry) => ({
      name: entry.name, kind: kindOf(entry.elementType), containerName: entry.elementType,
      location: { uri: doc.uri, range: entryRange(entry) },
    }));
  }
  let keys = null;
  const keyOf = (type) => {
    if (keys === null) keys = typeKeyRanges(doc.text);
    const key = keys.get(type);
    return key ? doc.lineIndex().range(key.start, key.end, encoding) : null;
  };
  const groups = new Map();
  for (const entry of entries) {
    if (!groups.has(entry.elementType)) groups.set(entry.elementType, []);
    groups.get(entry.elementType).push(entry);
  }
  return [...groups].map(([type, members]) => {
    const children = members.map((entry) => ({
      name: entry.name || '(empty name)', detail: entry.value, kind: kindOf(type),
      range: entryRange(entry), selectionRange: spanRange(entry.nameSpan, encoding),
    }));
    const key = members[0].typeKeySpan ? spanRange(members[0].typeKeySpan, encoding) : keyOf(type);
    const selectionRange = key || children[0].selectionRange;
    const range = { start: earlier(selectionRange.start, children[0].range.start), end: children[children.length - 1].range.end };
    return { name: type, kind: SymbolKind.Namespace, range, selectionRange, children };
  });
}

const earlier = (a, b) => (a.line < b.line || (a.line === b.line && a.character <= b.character) ? a : b);

// Names matching the query (letters in order, ignoring case), as app.<type>.<name>.
function workspaceSymbols(server, params) {
  const query = String(params.query || '').toLowerCase();
  server.flushElementEdits();
  const out = [];
  for (const folder of server.folders.values()) {
    if (!folder.isReady) continue;
    for (const type of folder.tables().types) {
      for (const name of folder.namesOf(type)) {
        if (!matches(`app.${type}.${name}`.toLowerCase(), query)) continue;
        for (const entry of folder.lookup(`app.${type}.${name}`)) {
          out.push({
            name: entry.vexFormat,
            kind: kindOf(type),
            containerName: `${entry.qualifierDirectory} · ${server.displayPath(entry.resource)}`,
            location: { uri: server.uriOf(entry.file), range: spanRange(entry.nameSpan, server.encoding) },
          });
          if (out.length >= WORKSPACE_SYMBOL_LIMIT) return out;
        }
      }
    }
  }
  return out;
}

function matches(text, query) {
  let at = 0;
  for (const ch of query) {
    at = text.indexOf(ch, at);
    if (at < 0) return false;
    at += ch.length;
  }
  return true;
}

module.exports = { documentSymbols, workspaceSymbols };
