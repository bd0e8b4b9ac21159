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

// The workspace index module likewise, from the same sanitizer build.
const normalIndex = path.join(root, 'build', 'Release', 'quorin_workspace.node');
const sanitizedIndex = path.join(path.dirname(sanitized), 'quorin_workspace.node');
const instead = (file) => (file === normal ? sanitized : file === normalIndex ? sanitizedIndex : file);

const resolve = Module._resolveFilename;
Module._resolveFilename = function resolveSanitized(request, parent, ...rest) {
  // A relative request for the normal build must be redirected even when that build is absent.
  if (parent && parent.filename && (request.startsWith('./') || request.startsWith('../'))) {
    const wanted = path.resolve(path.dirname(parent.filename), request);
    if (instead(wanted) !== wanted) return instead(wanted);
  }
  return instead(resolve.call(this, request, parent, ...rest));
};
