'use strict';
// Definition, hover and references of the reference under the cursor.

const { MarkupKind } = require('vscode-languageserver/node');
const { referenceAt, findReferences, vexOf } = require('../literals');
const { fromEditorPosition } = require('../encoding');
const { valueTable } = require('./markdown');

// The reference at the request's position and the folders answering for its document.
function referenceUnderCursor(server, params) {
  const doc = server.requireDocument(params.textDocument.uri);
  const offset = server.offsetOf(doc, params.position);
  const folders = server.readyFoldersFor(doc.path);
  const lines = doc.lineIndex();
  const line = lines.lineOf(offset);
  const ref = referenceAt(doc.text, lines.lineStart(line), lines.lineEnd(line), offset, server.isElementType(folders));
  return { doc, ref, folders, lines };
}

function definition(server, params) {
  const { doc, ref } = referenceUnderCursor(server, params);
  if (ref === null || ref.name === '') return null;
  return server.reachableLookup(doc, vexOf(ref)).map((entry) => server.location(entry));
}

function hover(server, params) {
  const { doc, ref, lines } = referenceUnderCursor(server, params);
  if (ref === null || ref.name === '') return null;
  const reference = vexOf(ref);
  const entries = server.reachableLookup(doc, reference);
  const range = lines.range(ref.start, ref.end, server.encoding);
  const heading = `**${reference}**`;
  if (entries.length === 0) {
    return { contents: { kind: MarkupKind.Markdown, value: `${heading}\n\nnot defined in any element file this document can reach` }, range };
  }
  const rows = entries.map((entry) => ({
    qualifierDirectory: entry.qualifierDirectory,
    value: entry.value,
    root: server.displayPath(entry.resource),
  }));
  return { contents: { kind: MarkupKind.Markdown, value: valueTable(rows, heading) }, range };
}

// Uses in the workspace's text and element files (read on the search worker), in open documents
// (their buffers, which may differ from the disk), and the definitions when asked for.
async function references(server, params, token) {
  const { ref, folders } = referenceUnderCursor(server, params);
  if (ref === null || ref.name === '') return null;
  const reference = vexOf(ref);
  const open = server.documents.all();
  const openPaths = open.map((d) => d.path).filter((p) => p !== null);
  const lists = folders.map((folder) => ({ textFiles: folder.workspace.textFileBytes(), elementFiles: folder.workspace.elementFiles() }));
  const uses = await server.search.find(lists, openPaths, ref.type, ref.name, token);
  if (uses === null) return null;
  const encoding = server.encoding;
  const locations = uses.map((use) => ({
    uri: server.uriOf(use.file),
    range: { start: fromEditorPosition(use.start, encoding), end: fromEditorPosition(use.end, encoding) },
  }));
  const isType = (type) => type === ref.type;
  for (const other of open) {
    if (!other.text.includes(ref.name)) continue;
    const otherLines = other.lineIndex();
    for (const use of findReferences(other.text, isType)) {
      if (use.name === ref.name) locations.push({ uri: other.uri, range: otherLines.range(use.start, use.end, encoding) });
    }
  }
  if (params.context && params.context.includeDeclaration) {
    for (const entry of server.lookup(folders, reference)) locations.push(server.location(entry));
  }
  return locations;
}

module.exports = { definition, hover, references };
