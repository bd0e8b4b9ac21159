'use strict';
// A short tour of the API on the example workspace next to this file: run it with
// `node examples/tour.js` (in a clone or in an installed copy of the package).
const path = require('node:path');
const {
  ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory,
  ElementJsonFile, ElementJsonFileReference, QualifierUtils, Uri,
} = require('quorin-project-detector');

const workspace = Uri.file(path.join(__dirname, 'notes-app'));
const detector = ProjectDetector.create(workspace.toString());
// Project.findAll(detector) lists every project below the workspace folder, passing over hidden
// folders and node_modules (so it finds nothing in an installed copy); this folder is the project.
const project = Project.create(detector, workspace.toString());  // a folder with an app build profile
const [entry] = Module.findAll(project);               // its "modules", by "srcPath"
const [product] = Product.findAll(entry);              // the module's "targets"
const [resource] = Resource.findAll(product);          // here entry/src/main/resources
console.log(`module ${entry.getModuleName()}, target ${product.getName()}, resources ${Uri.basename(resource.getUri())}`);

// Qualifier folders such as zh_CN, with their typed qualifiers.
const zh = ResourceDirectory.findAll(resource).find((d) => Uri.basename(d.getUri()) === 'zh_CN');
console.log(JSON.stringify(zh.getQualifiers()));

// Every entry of the folder's element files, with code-point positions in the file's text.
const [file] = ElementJsonFile.findAll(ElementDirectory.from(zh));
for (const reference of ElementJsonFileReference.findAll(file)) {
  console.log(reference.toVexFormat(), reference.getValueText(), reference.getNameStart());
}

// A parent getter returns the very object the child was made from.
console.log(file.getElementDirectory().getResourceDirectory() === zh);
console.log(JSON.stringify(QualifierUtils.analyzeQualifier('zh_CN-dark')));
