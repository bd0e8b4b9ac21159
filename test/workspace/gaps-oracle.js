'use strict';
// The missing and duplicate names of a workspace index computed the plain way: every entry of
// the tree made into an object and each resource root checked with checkRoot. The index answers
// from its tables instead; the tests hold both to the same reports.
const path = require('node:path');
const { checkRoot, byName } = require('../../lib/workspace/gaps');

// { missing, duplicates } for every root in report order, or for the one root `only`.
function gapsByTree(ws, strict, only) {
  const tree = ws.tree({ entries: true });
  const rel = (p) => path.relative(ws.folder, p) || '.';
  const projects = [...tree.projects].sort((a, b) => (rel(a.path) < rel(b.path) ? -1 : rel(a.path) > rel(b.path) ? 1 : 0));
  const seen = new Set();
  const missing = [];
  const duplicates = [];
  for (const project of projects) {
    for (const module of project.modules) {
      for (const product of module.products) {
        for (const resource of product.resources) {
          if (seen.has(resource.path) || (only !== undefined && resource.path !== only)) continue;
          seen.add(resource.path);
          const directories = resource.directories.map((d) => ({
            ...d,
            files: d.files.map((f) => ({ ...f, name: path.basename(f.path), entries: f.entries.map((e) => ({ ...e, reference: e.vexFormat, type: e.elementType })) }))
              .sort(byName),
          })).sort(byName);
          const found = checkRoot({ path: resource.path, directories }, strict);
          missing.push(...found.missing);
          duplicates.push(...found.duplicates);
        }
      }
    }
  }
  const plain = ({ reference, type, ...entry }) => entry;
  return {
    missing: missing.map((m) => {
      const report = { resource: m.root.path, qualifierDirectory: m.directory.name, directory: m.directory.path, reference: m.reference, base: plain(m.base) };
      if (m.file) report.file = m.file.path;
      return report;
    }),
    duplicates: duplicates.map((d) => {
      const definitions = d.definitions.map((x) => plain(x.entry));
      return { resource: d.root.path, qualifierDirectory: d.directory.name, directory: d.directory.path, reference: d.reference, definitions, first: definitions[0], second: definitions[1] };
    }),
  };
}

module.exports = { gapsByTree };
