'use strict';
// Markdown for hovers and completion documentation: a table of qualifier folder → value.

// Values are source text; they must not turn into markup or break the table.
function escapeCell(text) {
  return String(text).replace(/[\\`*_[\]|<>~]/g, '\\$&').replace(/\r\n|\r|\n/g, ' ');
}

// Folder names and paths as code: no escapes to read past.
function codeCell(text) {
  return `\`${String(text).replace(/[`|]/g, '')}\``;
}

// rows: { qualifierDirectory, value, root? }; a root column is shown when the rows come from
// more than one resource root.
function valueTable(rows, heading) {
  const roots = new Set(rows.map((row) => row.root).filter(Boolean));
  const withRoot = roots.size > 1;
  const out = [];
  if (heading) out.push(heading, '');
  out.push(withRoot ? '| qualifier folder | value | resource root |' : '| qualifier folder | value |');
  out.push(withRoot ? '|---|---|---|' : '|---|---|');
  for (const row of rows) {
    const cells = [codeCell(row.qualifierDirectory), escapeCell(row.value)];
    if (withRoot) cells.push(codeCell(row.root || ''));
    out.push(`| ${cells.join(' | ')} |`);
  }
  return out.join('\n');
}

module.exports = { valueTable, escapeCell };
