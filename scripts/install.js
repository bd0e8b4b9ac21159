'use strict';
// npm's install step: keep a binary that already loads (the prebuild for this platform, or an
// earlier local build); otherwise, or when --build-from-source is asked for, build from source.

const { spawnSync } = require('child_process');
const { build, root } = require('./build');

const log = (line) => console.error(`quorin-project-detector: ${line}`);

function buildFromSourceRequested() {
  return process.env.npm_config_build_from_source === 'true' || process.argv.includes('--build-from-source');
}

// Loading in a child process keeps a failed dlopen from touching this one.
function loadError() {
  const result = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(root)})`], { encoding: 'utf8' });
  return result.status === 0 ? null : (result.stderr || '').trim().split('\n').slice(0, 3).join(' ');
}

function main() {
  if (!buildFromSourceRequested()) {
    const error = loadError();
    if (!error) return;
    log('no binary loads yet (no prebuild for this platform, no earlier build): building from source');
  }
  try {
    build({ log });
  } catch (err) {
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
