// The ES module entry: the very addon object of the CommonJS entry (index.js), its classes and
// QualifierType as named exports and the whole object as the default export. Named exports
// of an ES module are fixed in its text, so this list follows the addon's exports;
// test/esm.test.js checks that the two agree.
import addon from './index.js';

export const {
  ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory, ElementJsonFile,
  ElementJsonFileReference, Uri, QualifierUtils, QualifierType,
} = addon;

export default addon;
