'use strict';
// The scan of an editor buffer through the classes: the text is written as the one element file
// of a private scratch workspace and read back along the road. Used by the road back end only;
// the native back end scans the text directly.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { SnapshotWriter } = require('./snapshot');
const { addEntries } = require('./road');

let scratch = null;
function scratchFile() {
  if (scratch === null) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qpd-overlay-'));
    process.on('exit', () => fs.rmSync(root, { recursive: true, force: true }));
    fs.writeFileSync(path.join(root, 'build-profile.json5'), '{app:{},modules:[{srcPath:"m"}]}');
    fs.mkdirSync(path.join(root, 'm/src/main/resources/base/element'), { recursive: true });
    fs.writeFileSync(path.join(root, 'm/build-profile.json5'), '{targets:[{name:"default"}]}');
    scratch = { root, file: path.join(root, 'm/src/main/resources/base/element/buffer.json') };
  }
  return scratch;
}

// Snapshot parts holding just the entries of `text` (their FILE column is 0).
function scanTextByRoad(_snapshot, _fileIndex, text) {
  const addon = require('../..');
  const { root, file } = scratchFile();
  fs.writeFileSync(file, text);
  try {
    const detector = addon.ProjectDetector.create(addon.Uri.file(root).toString());
    const [project] = addon.Project.findAll(detector);
    const [module] = addon.Module.findAll(project);
    const [product] = addon.Product.findAll(module);
    const [resource] = addon.Resource.findAll(product);
    const [directory] = addon.ResourceDirectory.findAll(resource);
    const [element] = addon.ElementJsonFile.findAll(addon.ElementDirectory.from(directory));
    const w = new SnapshotWriter();
    addEntries(w, 0, element.getContent(), addon.ElementJsonFileReference.findAll(element));
    return w.finish();
  } finally {
    fs.rmSync(file, { force: true });
  }
}

module.exports = { scanTextByRoad };
