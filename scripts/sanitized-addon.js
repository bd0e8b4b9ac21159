'use strict';
// Preloaded with `--require` (through NODE_OPTIONS) by scripts/test-asan.sh: every require() that
// would load the normal build of the addon loads the sanitizer build instead. Neither index.js
// nor the tests know about it, so the suite runs unchanged against either build. Worker threads
// and child processes inherit NODE_OPTIONS and so load the same build.
const Module = require('node:module');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const normal = path.join(root, 'build', 'Release', 'quorin_project_detector.node');
const sanitized = process.env.QPD_SANITIZED_ADDON
  || path.join(root, 'build-asan', 'Release', 'quorin_project_detector.node');

const resolve = Module._resolveFilename;
Module._resolveFilename = function resolveSanitized(request, parent, ...rest) {
  // A relative request for the normal build must be redirected even when that build is absent.
  if (parent && parent.filename && (request.startsWith('./') || request.startsWith('../'))) {
    if (path.resolve(path.dirname(parent.filename), request) === normal) return sanitized;
  }
  const file = resolve.call(this, request, parent, ...rest);
  return file === normal ? sanitized : file;
};
