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

// The same values for a completion list, where a hundred items each carry their table: with
// several resource roots, one row per qualifier folder and one column per root (named by what
// sets it apart from the others), instead of a row per value repeating its root's path.
function valueGrid(rows) {
  const roots = [];
  for (const row of rows) if (!roots.includes(row.root || '')) roots.push(row.root || '');
  if (roots.length <= 1) return valueTable(rows);
  const cells = new Map(); // qualifier folder → the values per root
  for (const row of rows) {
    if (!cells.has(row.qualifierDirectory)) cells.set(row.qualifierDirectory, roots.map(() => []));
    cells.get(row.qualifierDirectory)[roots.indexOf(row.root || '')].push(escapeCell(row.value));
  }
  const names = distinctTails(roots);
  const out = [`| qualifier folder | ${names.map(codeCell).join(' | ')} |`, `|---|${roots.map(() => '---|').join('')}`];
  for (const [folder, values] of cells) out.push(`| ${codeCell(folder)} | ${values.map((v) => v.join('; ')).join(' | ')} |`);
  return out.join('\n');
}

// Paths without the leading folders they all share (at least one folder of each is kept).
function distinctTails(paths) {
  const parts = paths.map((p) => p.split(/[\\/]/));
  let shared = 0;
  const shortest = Math.min(...parts.map((p) => p.length));
  while (shared < shortest - 1 && parts.every((p) => p[shared] === parts[0][shared])) shared++;
  return parts.map((p) => p.slice(shared).join('/'));
}

module.exports = { valueTable, valueGrid, escapeCell };
