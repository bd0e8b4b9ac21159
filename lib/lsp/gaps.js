'use strict';
// Missing and duplicate names of one workspace folder, kept per resource root so that an edit of
// one element file costs that root only. The reports are the index's own (`checkRoot` of the
// workspace entry point, what `Workspace#missing()` and `#duplicates()` and `quorin-detect
// missing` run on); what this adds is the bookkeeping: the names of each element file, read from
// the index once and again only when that file changes, and the roots computed a slice at a time
// so that the connection never waits long.

const path = require('node:path');
const { checkRoot, byName } = require('../workspace/gaps');

const typeOf = (reference) => reference.slice(4, reference.indexOf('.', 4));

class FolderGaps {
  constructor(workspace) {
    this.workspace = workspace;
    this.roots = null; // rootPath → { path, directories: [{ name, path, special, files: [path] }] }
    this.rootOfFile = new Map();
    this.filesOfDirectory = new Map();
    this.names = new Map(); // file → the references of its entries, in file order
  }

  // The structure changed (a refresh, a new index): everything is read again.
  reset() {
    this.roots = null;
    this.rootOfFile.clear();
    this.filesOfDirectory.clear();
    this.names.clear();
  }

  // An element file's text changed (an editor buffer): only its names are read again.
  forgetFile(file) {
    this.names.delete(file);
  }

  layout() {
    if (this.roots !== null) return this.roots;
    this.roots = new Map();
    const tree = this.workspace.tree();
    for (const project of tree.projects) {
      for (const module of project.modules) {
        for (const product of module.products) {
          for (const resource of product.resources) {
            if (this.roots.has(resource.path)) continue;
            const directories = resource.directories.map((d) => ({
              name: d.name, path: d.path, special: d.special, files: d.files.map((f) => f.path),
            }));
            for (const d of directories) {
              this.filesOfDirectory.set(d.path, d.files);
              for (const file of d.files) this.rootOfFile.set(file, resource.path);
            }
            this.roots.set(resource.path, { path: resource.path, directories });
          }
        }
      }
    }
    return this.roots;
  }

  rootPaths() { return [...this.layout().keys()]; }

  rootOf(file) {
    this.layout();
    return this.rootOfFile.get(file) || null;
  }

  filesOf(directory) {
    this.layout();
    return this.filesOfDirectory.get(directory) || [];
  }

  // app.<type>.<name> of every entry of a file, in file order.
  referencesOf(file) {
    if (!this.names.has(file)) {
      this.names.set(file, this.workspace.entries(file).map((e) => e.vexFormat));
    }
    return this.names.get(file);
  }

  namesOf(file) {
    // The type is the part between the first two dots.
    return this.referencesOf(file).map((reference, index) => ({ reference, type: typeOf(reference), index }));
  }

  // { missing, duplicates } of one root, in the index's report shapes; entries come from `fetch`,
  // which reads each file's entries once per call.
  check(rootPath) {
    const root = this.layout().get(rootPath);
    if (!root) return { missing: [], duplicates: [] };
    const directories = root.directories.map((d) => ({
      ...d,
      files: d.files.map((file) => ({ path: file, name: path.basename(file), entries: this.namesOf(file) })).sort(byName),
    })).sort(byName);
    const found = checkRoot({ path: root.path, directories }, false);
    const fetched = new Map();
    const entry = (file, ref) => {
      if (!fetched.has(file)) fetched.set(file, this.workspace.entries(file));
      return fetched.get(file)[ref.index];
    };
    return {
      missing: found.missing.flatMap((m) => {
        const base = entry(m.baseFile.path, m.base);
        if (!base) return [];
        const report = { resource: root.path, qualifierDirectory: m.directory.name, directory: m.directory.path, reference: m.reference, base };
        if (m.file) report.file = m.file.path;
        return [report];
      }),
      duplicates: found.duplicates.map((d) => {
        const definitions = d.definitions.map((x) => entry(x.file.path, x.entry)).filter(Boolean);
        return { resource: root.path, qualifierDirectory: d.directory.name, directory: d.directory.path, reference: d.reference, definitions, first: definitions[0], second: definitions[1] };
      }).filter((d) => d.definitions.length > 1),
    };
  }
}

module.exports = { FolderGaps, typeOf };
