'use strict';
// The missing and duplicate names of a workspace index computed the plain way: every entry of
// the tree made into an object and each resource root checked with checkRoot. The index answers
// from its tables instead; the tests hold both to the same reports.
const path = require('node:path');
const { byName } = require('../../lib/workspace/gaps');

// Each directory's entries by reference text, each with its definitions in file order.
function namesOf(directory) {
  const map = new Map();
  for (const file of directory.files) {
    for (const entry of file.entries) {
      const defs = map.get(entry.reference);
      if (defs) defs.push({ entry, file });
      else map.set(entry.reference, [{ entry, file }]);
    }
  }
  return map;
}

// A root is { directories: [{ name, special, files: [{ path, entries }] }] }, directories and
// files in the order reports come, every entry { reference, type, name }. Returns
// { missing: [{ root, directory, reference, base, baseFile, file }],
//   duplicates: [{ root, directory, reference, definitions: [{ entry, file }] }] } per root.
function checkRoot(root, strict) {
  const missing = [];
  const duplicates = [];
  const base = root.directories.find((d) => d.special === 'base');
  const baseNames = base ? namesOf(base) : new Map();
  for (const directory of root.directories) {
    const own = namesOf(directory);
    for (const [reference, definitions] of own) {
      if (definitions.length > 1) duplicates.push({ root, directory, reference, definitions });
    }
    if (!base || directory === base || directory.special) continue;
    const types = new Set([...own.values()].map((defs) => defs[0].entry.type));
    for (const [reference, defs] of baseNames) {
      const type = defs[0].entry.type;
      if (own.has(reference) || (!strict && !types.has(type))) continue;
      // Where the name would go: the directory's first file that defines the same type.
      const file = directory.files.find((f) => f.entries.some((e) => e.type === type));
      missing.push({ root, directory, reference, base: defs[0].entry, baseFile: defs[0].file, file: file || null });
    }
  }
  return { missing, duplicates };
}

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
