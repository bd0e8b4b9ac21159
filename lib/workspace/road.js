'use strict';
// The index built through the specified classes, on the calling thread: ProjectDetector →
// Project → Module → Product → Resource → ResourceDirectory → ElementDirectory → ElementJsonFile
// → ElementJsonFileReference. Slow, and exactly what the classes say: the reference that the
// native back end is tested against, and the back end of a single overlay file.

const fs = require('fs');
const path = require('path');
const { SnapshotWriter } = require('./snapshot');
const { editorPositions } = require('./positions');
const { SPECIAL_NAMES, NONE } = require('./layout');

const SKIPPED = (name) => name === 'node_modules' || name === 'qv_modules' || name.startsWith('.');
const strictUtf8 = new TextDecoder('utf-8', { fatal: true });
const isUtf8 = (bytes) => {
  try {
    strictUtf8.decode(bytes);
    return true;
  } catch {
    return false;
  }
};

// The project search's walk, for the list of text files: pre-order, the system's listing order,
// links reported and never entered, the same name filter. Paths are Buffers (names may be any
// bytes); returns [{ path: Buffer, type: 'file' | 'directory' | 'link' | 'other' }].
function walk(root) {
  const out = [];
  const rootBytes = Buffer.from(root);
  const components = root.split('/').filter(Boolean);
  if (components.some(SKIPPED)) return out;
  let rootStat;
  try {
    rootStat = fs.statSync(root);
  } catch {
    return out;
  }
  out.push({ path: rootBytes, type: rootStat.isDirectory() ? 'directory' : rootStat.isFile() ? 'file' : 'other' });
  if (!rootStat.isDirectory()) return out;
  const visit = (dir) => {
    let handle;
    const names = [];
    try {
      handle = fs.opendirSync(dir, { encoding: 'buffer' });
      for (let d; (d = handle.readSync()) !== null;) names.push(d);
    } catch {
      // an unreadable folder is left out, the walk goes on
    } finally {
      if (handle) handle.closeSync();
    }
    for (const d of names) {
      const name = d.name;
      if (isUtf8(name) && SKIPPED(name.toString())) continue;
      const full = Buffer.concat([dir, Buffer.from(dir[dir.length - 1] === 0x2f ? '' : '/'), name]);
      let type = d.isDirectory() ? 'directory' : d.isFile() ? 'file' : d.isSymbolicLink() ? 'link' : 'other';
      if (d.isUnknown && d.isUnknown()) {
        try {
          const st = fs.lstatSync(full);
          type = st.isDirectory() ? 'directory' : st.isFile() ? 'file' : st.isSymbolicLink() ? 'link' : 'other';
        } catch {
          continue;
        }
      }
      out.push({ path: full, type });
      if (type === 'directory') visit(full);
    }
  };
  visit(rootBytes);
  return out;
}

function isFolder(p) {
  try {
    return fs.statSync(p).isDirectory();
  } catch {
    return false;
  }
}

// Adds one element file's entries to `w` (the file row itself is the caller's); returns their count.
function addEntries(w, fileIndex, content, references) {
  const offsets = [];
  for (const r of references) offsets.push(r.getNameStart(), r.getNameEnd(), r.getValueStart(), r.getValueEnd());
  const at = editorPositions(content, offsets);
  const span = (start, end) => {
    const a = at.get(start);
    const b = at.get(end);
    return [a.byte, b.byte, start, end, a.line, a.utf16, a.utf8, a.utf32, b.line, b.utf16, b.utf8, b.utf32];
  };
  for (const r of references) {
    w.add('entries', [fileIndex, w.str(r.getElementType()), w.str(r.getNameText()), w.str(r.getValueText()),
      ...span(r.getNameStart(), r.getNameEnd()), ...span(r.getValueStart(), r.getValueEnd())]);
  }
  return references.length;
}

// The snapshot parts of `folder` (an absolute, clean path of a folder).
function buildByRoad(folder, addon = require('../..')) {
  const { ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory,
    ElementJsonFile, ElementJsonFileReference, Uri } = addon;
  const w = new SnapshotWriter();
  const rootIds = new Map();
  const elementFiles = new Set();

  const scanRoot = (resource) => {
    const folderPath = resource.getUri().fsPath;
    if (rootIds.has(folderPath)) return rootIds.get(folderPath);
    const rootIndex = w.add('roots', [w.str(folderPath), isFolder(folderPath) ? 1 : 0, 0, 0]);
    rootIds.set(folderPath, rootIndex);
    const directories = ResourceDirectory.findAll(resource);
    w.row('roots', rootIndex)[2] = w.count('directories');
    w.row('roots', rootIndex)[3] = directories.length;
    // Rows of a root's directories first, then their files, so that each table stays contiguous.
    const pending = directories.map((directory) => {
      const dirPath = directory.getUri().fsPath;
      const qualifiers = directory.getQualifiers();
      const special = typeof qualifiers === 'string' ? SPECIAL_NAMES.indexOf(qualifiers) : 0;
      const list = typeof qualifiers === 'string' ? [] : qualifiers;
      const qualifierStart = w.count('qualifiers');
      for (const q of list) w.add('qualifiers', [w.str(q.qualifier_type), w.str(q.qualifier_value)]);
      const element = ElementDirectory.from(directory);
      const index = w.add('directories', [rootIndex, w.str(dirPath), w.str(path.basename(dirPath)), special,
        qualifierStart, list.length, element ? w.str(element.getUri().fsPath) : NONE, 0, 0]);
      return { index, element };
    });
    for (const { index, element } of pending) {
      const files = element ? ElementJsonFile.findAll(element) : [];
      const row = w.row('directories', index);
      row[7] = w.count('files');
      row[8] = files.length;
      const scans = files.map((file) => [file, ElementJsonFileReference.findAll(file)]);
      const fileRows = scans.map(([file]) => {
        const filePath = file.getUri().fsPath;
        elementFiles.add(filePath);
        return w.add('files', [index, w.str(filePath), 0, 0]);
      });
      scans.forEach(([file, references], k) => {
        const fileRow = w.row('files', fileRows[k]);
        fileRow[2] = w.count('entries');
        fileRow[3] = addEntries(w, fileRows[k], file.getContent(), references);
      });
    }
    return rootIndex;
  };

  const detector = ProjectDetector.create(Uri.file(folder).toString());
  const projects = Project.findAll(detector);
  const projectRows = projects.map((p) => w.add('projects', [w.str(p.getUri().fsPath), 0, 0]));
  projects.forEach((project, pi) => {
    const modules = Module.findAll(project);
    const prow = w.row('projects', projectRows[pi]);
    prow[1] = w.count('modules');
    prow[2] = modules.length;
    const moduleRows = modules.map((m) => w.add('modules', [projectRows[pi], w.str(m.getModuleName()), w.str(m.getUri().fsPath), 0, 0]));
    const productLists = modules.map((module, mi) => {
      const products = Product.findAll(module);
      const mrow = w.row('modules', moduleRows[mi]);
      mrow[3] = w.count('products');
      mrow[4] = products.length;
      return products.map((product) => [product, w.add('products', [moduleRows[mi], w.str(product.getName()), 0, 0])]);
    });
    for (const products of productLists) {
      const resourceLists = products.map(([product, productIndex]) => {
        const resources = Resource.findAll(product);
        const row = w.row('products', productIndex);
        row[2] = w.count('resources');
        row[3] = resources.length;
        return resources.map((resource) => [resource, w.add('resources', [productIndex, 0])]);
      });
      for (const resources of resourceLists) {
        for (const [resource, resourceIndex] of resources) w.row('resources', resourceIndex)[1] = scanRoot(resource);
      }
    }
  });

  // Beside the tables: the folders the walk entered and every build profile it found.
  const folders = [];
  const profiles = [];
  for (const entry of walk(folder)) {
    if (entry.type === 'directory') folders.push(w.str(entry.path.toString()));
    if (entry.type !== 'file') continue;
    const text = entry.path.toString();
    if (path.basename(text) === 'build-profile.json5') profiles.push(w.str(text));
    if (path.basename(text) === 'build-profile.json5' || elementFiles.has(text)) continue;
    w.add('textFiles', [w.str(text)]);
  }
  return { ...w.finish(), folders: Uint32Array.from(folders), profiles: Uint32Array.from(profiles) };
}

module.exports = { buildByRoad, walk, addEntries };
