'use strict';
// The examples a reader meets first: the tour in examples/ runs as written, and the README
// shows exactly that file and exactly what it prints.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ADDON, runNode } = require('./helpers');

const tour = path.join(ADDON, 'examples', 'tour.js');
const readme = fs.readFileSync(path.join(ADDON, 'README.md'), 'utf8');

// The fenced blocks of the README section headed `heading`.
function blocks(heading) {
  const start = readme.indexOf(`\n## ${heading}\n`);
  assert.ok(start >= 0, `the README has a section "${heading}"`);
  const end = readme.indexOf('\n## ', start + 1);
  const section = readme.slice(start, end < 0 ? undefined : end);
  return [...section.matchAll(/^```(\w*)\n([\s\S]*?)^```$/gm)].map(([, lang, body]) => ({ lang, body }));
}

test('the tour runs as written and the README shows it with its output', () => {
  const run = runNode([tour]);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, '');
  const lines = run.stdout.split('\n');
  assert.equal(lines[0], 'module entry, target default, resources resources');
  assert.deepEqual(JSON.parse(lines[1]), [{ qualifier_type: 'LanguageCode', qualifier_value: 'zh' },
    { qualifier_type: 'RegionCode', qualifier_value: 'CN' }]);
  assert.equal(lines[2], 'app.string.app_name 便笺 30');
  assert.equal(lines.at(-3), 'true');

  const [code, output] = blocks('A short tour');
  assert.deepEqual([code.lang, output.lang], ['js', 'text']);
  assert.equal(code.body, fs.readFileSync(tour, 'utf8'), 'the README shows examples/tour.js as it is');
  assert.equal(output.body, run.stdout, 'the README shows what the tour prints');
});
