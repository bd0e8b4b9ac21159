'use strict';
// npm's install step.
//
// In an installed copy (below a node_modules folder) a binary that already loads, normally the
// prebuild for this platform, is kept, and only without one is the addon built from source. In a
// clone the build always runs, incrementally, so that `npm install` never leaves a stale binary
// behind after the sources changed. --build-from-source always builds.

const path = require('path');
const { spawnSync } = require('child_process');
const { build, root } = require('./build');

const log = (line) => console.error(`quorin-project-detector: ${line}`);

function buildFromSourceRequested() {
  return process.env.npm_config_build_from_source === 'true' || process.argv.includes('--build-from-source');
}

// Loading in a child process keeps a failed dlopen from touching this one. Returns null when
// the package loads, else what went wrong: the loader's reason for each binary that was found
// and did not load, or that none was found.
function loadError() {
  const probe = `try { require(${JSON.stringify(root)}); } catch (e) {
    process.stderr.write(JSON.stringify({ message: String(e && e.message), attempts: (e && e.attempts) || [] }));
    process.exit(1);
  }`;
  const result = spawnSync(process.execPath, ['-e', probe], { encoding: 'utf8' });
  if (result.status === 0) return null;
  let reported;
  try {
    reported = JSON.parse(result.stderr);
  } catch {
    return (result.stderr || `exit status ${result.status}`).trim().split('\n').slice(0, 3).join(' ');
  }
  const binaries = reported.attempts.filter((a) => /\.node: /.test(a));
  if (binaries.length === 0) return `no prebuild for ${process.platform}-${process.arch} and no local build`;
  return binaries.join('; ');
}

function main() {
  const fromSource = buildFromSourceRequested();
  const installedCopy = root.split(path.sep).includes('node_modules');
  if (!fromSource && installedCopy) {
    const error = loadError();
    if (!error) return;
    log(`no binary loads here (${error}): building from source`);
  }
  try {
    build({ log });
  } catch (err) {
    if (!fromSource && !loadError()) {
      log(`${err.message}; keeping the binary that loads`);
      return;
    }
    log(err.message);
    process.exitCode = 1;
    return;
  }
  const error = loadError();
  if (error) {
    log(`the freshly built binary does not load: ${error}`);
    process.exitCode = 1;
  }
}

main();
