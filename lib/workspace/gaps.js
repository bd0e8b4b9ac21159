'use strict';
// Names of a resource root's 'base' directory that another qualifier directory of the root lacks,
// and names defined twice in one qualifier directory: what `quorin-detect missing` reports and
// Workspace#missing() and #duplicates() return.
//
// Input: roots, each { directories: [{ name, special, files: [{ path, entries }] }] } in the order
// reports should come, every entry { reference, type, name }. A directory is compared only on the
// element types it defines itself unless `strict` (a "dark" folder holding colours is not expected
// to translate strings).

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

// Returns { missing: [{ root, directory, reference, base, baseFile, file }],
//           duplicates: [{ root, directory, reference, definitions: [{ entry, file }] }] } per root.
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

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

module.exports = { checkRoot, byName };
