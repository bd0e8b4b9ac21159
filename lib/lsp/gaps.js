'use strict';
// Missing and duplicate names of one workspace folder, asked of the index one resource root at a
// time (`gapsOf`, what `Workspace#missing()` and `#duplicates()` and `quorin-detect missing`
// report), so that an edit of one element file costs that root only. What this adds is the
// layout: which root holds an element file and which files a qualifier folder has, read from the
// tree once per change of the structure.

class FolderGaps {
  constructor(workspace) {
    this.workspace = workspace;
    this.roots = null; // root paths in tree order
    this.rootOfFile = new Map();
    this.filesOfDirectory = new Map();
  }

  // The structure changed (a refresh, a new index): the layout is read again.
  reset() {
    this.roots = null;
    this.rootOfFile.clear();
    this.filesOfDirectory.clear();
  }

  layout() {
    if (this.roots !== null) return this.roots;
    const roots = new Set();
    const tree = this.workspace.tree();
    for (const project of tree.projects) {
      for (const module of project.modules) {
        for (const product of module.products) {
          for (const resource of product.resources) {
            if (roots.has(resource.path)) continue;
            roots.add(resource.path);
            for (const d of resource.directories) {
              const files = d.files.map((f) => f.path);
              this.filesOfDirectory.set(d.path, files);
              for (const file of files) this.rootOfFile.set(file, resource.path);
            }
          }
        }
      }
    }
    this.roots = [...roots];
    return this.roots;
  }

  rootPaths() { return this.layout(); }

  rootOf(file) {
    this.layout();
    return this.rootOfFile.get(file) || null;
  }

  filesOf(directory) {
    this.layout();
    return this.filesOfDirectory.get(directory) || [];
  }

  // { missing, duplicates } of one root, in the index's report shapes.
  check(rootPath) {
    return this.workspace.gapsOf(rootPath, { strict: false });
  }
}

module.exports = { FolderGaps };
