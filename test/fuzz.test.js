'use strict';
// Replays the seed corpus of every fuzz target (test/fuzz/corpus/<target>/) through the target,
// built with the ordinary compiler and a small main() instead of libFuzzer. A target aborts on
// a crash or on a broken property, so each input that once showed a fault stays a test.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.resolve(__dirname, '..');
const sanitize = Boolean(process.env.QPD_TEST_SANITIZE);
const buildDir = path.join(root, sanitize ? 'build-asan' : 'build', 'fuzz-replay');
const targets = ['json5', 'url', 'domain', 'uri', 'qualifier', 'references', 'instances', 'element_scan'];

// The compiler runs without the sanitizer runtime that the sanitizer suite preloads into Node.
const toolEnv = { ...process.env };
delete toolEnv.LD_PRELOAD;
delete toolEnv.NODE_OPTIONS;

function run(command, args, env = toolEnv) {
  const result = spawnSync(command, args, { cwd: root, env, encoding: 'utf8', maxBuffer: 64 << 20 });
  assert.equal(result.error, undefined, `${command}: ${result.error}`);
  return result;
}

test('fuzz targets build in replay mode', () => {
  const configure = run('cmake', ['-S', path.join('test', 'fuzz'), '-B', buildDir, '-DQPD_FUZZ_ENGINE=replay',
    `-DQPD_FUZZ_SANITIZE=${sanitize ? 'ON' : 'OFF'}`]);
  assert.equal(configure.status, 0, configure.stdout + configure.stderr);
  const build = run('cmake', ['--build', buildDir, '--parallel', String(Math.max(2, require('node:os').availableParallelism()))]);
  assert.equal(build.status, 0, build.stdout + build.stderr);
});

for (const target of targets) {
  test(`fuzz target ${target} replays its seed corpus`, () => {
    const corpus = path.join(__dirname, 'fuzz', 'corpus', target);
    const count = fs.readdirSync(corpus).length;
    assert.ok(count > 0, `the seed corpus of ${target} is empty`);
    const exe = path.join(buildDir, `fuzz_${target}`);
    assert.ok(fs.existsSync(exe), `${exe} was not built`);
    // Under the sanitizer suite the target carries its own runtime; the preload stays harmless.
    const replay = run(exe, [corpus], { ...toolEnv, LD_PRELOAD: process.env.LD_PRELOAD || '' });
    assert.equal(replay.status, 0, replay.stdout + replay.stderr);
    assert.match(replay.stdout, new RegExp(`replayed ${count} inputs`));
  });
}
