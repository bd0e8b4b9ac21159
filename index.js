'use strict';
// Loads the native addon and exports exactly what it defines.
//
// node-gyp-build picks a local build (build/Release) first, then the prebuilt binary for this
// platform under prebuilds/<platform>-<arch>/. If the file it picks cannot be loaded (say a
// prebuild made for another C library), the other candidates are still tried, and when nothing
// loads the error says what was looked for and how to build from source.

const fs = require('fs');
const path = require('path');

const BINARY = 'quorin_project_detector.node';

function candidates(errors) {
  const found = [];
  try {
    found.push(require('node-gyp-build').resolve(__dirname));
  } catch (err) {
    errors.push(String(err.message).split('\n')[0]);
  }
  for (const config of ['Release', 'Debug']) {
    const file = path.join(__dirname, 'build', config, BINARY);
    if (fs.existsSync(file)) found.push(file);
  }
  const prebuilds = path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`);
  try {
    for (const name of fs.readdirSync(prebuilds)) {
      if (name.endsWith('.node')) found.push(path.join(prebuilds, name));
    }
  } catch {
    // no prebuilds for this platform
  }
  return [...new Set(found)];
}

function load() {
  const errors = [];
  for (const file of candidates(errors)) {
    try {
      return require(file);
    } catch (err) {
      errors.push(`${path.relative(__dirname, file)}: ${String(err.message).split('\n')[0]}`);
    }
  }
  const platform = `${process.platform}-${process.arch}`;
  const err = new Error([
    `quorin-project-detector: no native binary could be loaded for ${platform} `
      + `(Node.js ${process.version}, Node-API ${process.versions.napi}).`,
    `  Looked for: prebuilds/${platform}/*.node, build/Release/${BINARY} and build/Debug/${BINARY} in ${__dirname}`,
    ...errors.map((e) => `  ${e}`),
    '  To build it from source (needs cmake and a C++20 compiler):',
    '    npm rebuild quorin-project-detector --build-from-source   (in a clone of the repository: npm run build)',
  ].join('\n'));
  err.code = 'QPD_NO_BINARY';
  // Each candidate that was found but did not load, with the loader's reason.
  err.attempts = errors;
  throw err;
}

module.exports = load();
