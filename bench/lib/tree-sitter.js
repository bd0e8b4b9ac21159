'use strict';
// Loads the tree-sitter npm bindings for the JavaScript alternative. When the runner had to
// build the runtime binding from its sources (the prebuilt one did not load), it passes that
// binary's path in QPD_BENCH_TS_BINDING and the package's loader is pointed at it.
const binding = process.env.QPD_BENCH_TS_BINDING;
if (binding) {
  const loaderPath = require.resolve('node-gyp-build', { paths: [require.resolve('tree-sitter')] });
  const load = require(loaderPath);
  require.cache[loaderPath].exports = function loadBinding(dir) {
    return require('path').basename(dir) === 'tree-sitter' ? require(binding) : load(dir);
  };
}
const Parser = require('tree-sitter');
const JSONLanguage = require('tree-sitter-json');
module.exports = { Parser, JSONLanguage };
