'use strict';
// A real editor as the client: headless Neovim (Debian's package) with no user configuration
// runs lsp-neovim.lua, which starts the server through vim.lsp.start_client, opens a page of the
// example, asks for completion, jumps to a definition and reads the hover. The test checks what
// the editor received.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { tempDir } = require('./helpers');

const root = path.join(__dirname, '..');
const example = path.join(root, 'examples', 'notes-app');
const hasNeovim = spawnSync('nvim', ['--version'], { encoding: 'utf8' }).status === 0;

test('Neovim completes, jumps to a definition and shows the hover', {
  timeout: 120000,
  // CI installs it (.ci/run); elsewhere the test needs it installed by hand.
  skip: hasNeovim || process.env.CI ? false : 'nvim is not installed (apt-get install neovim)',
}, () => {
  const tmp = tempDir('nvim');
  // Nothing of the person running the tests: no config, plugins, shada or state.
  const home = {};
  for (const name of ['HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_STATE_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR']) {
    home[name] = path.join(tmp, name.toLowerCase());
    fs.mkdirSync(home[name], { mode: 0o700 });
  }
  const outFile = path.join(tmp, 'out.json');
  const page = path.join(example, 'entry', 'src', 'main', 'ets', 'pages', 'Index.ets');
  const run = spawnSync('nvim', ['--headless', '-u', 'NONE', '-i', 'NONE', '--noplugin', '-c', `luafile ${path.join(__dirname, 'lsp-neovim.lua')}`], {
    cwd: tmp,
    encoding: 'utf8',
    timeout: 90000,
    killSignal: 'SIGKILL',
    env: {
      PATH: process.env.PATH,
      // The node running the tests may need its own libraries (scripts/test-node18.sh).
      ...(process.env.LD_LIBRARY_PATH ? { LD_LIBRARY_PATH: process.env.LD_LIBRARY_PATH } : {}),
      ...home,
      // A node built with a shared libnode (Debian's, for the Node 18 run) finds it here.
      ...(process.env.LD_LIBRARY_PATH ? { LD_LIBRARY_PATH: process.env.LD_LIBRARY_PATH } : {}),
      QPD_NODE: process.execPath,
      QPD_SERVER: path.join(root, 'bin', 'quorin-language-server.js'),
      QPD_WORKSPACE: example,
      QPD_FILE: page,
      QPD_OUT: outFile,
    },
  });
  assert.equal(run.error, undefined, `nvim did not finish: ${run.error}`);
  assert.equal(run.status, 0, run.stderr);
  const got = JSON.parse(fs.readFileSync(outFile, 'utf8'));
  assert.equal(got.failure, undefined, got.failure);
  assert.equal(got.encoding, 'utf-16');

  const appName = got.completion.find((item) => item.label === 'app_name');
  assert.deepEqual(appName, { label: 'app_name', detail: 'Notes', newText: 'app.string.app_name' });
  assert.ok(!got.completion.some((item) => item.label === 'editor_bold'), 'names the module cannot reach are not offered');

  assert.equal(got.definitionCount, 4);
  const base = path.join(example, 'entry', 'src', 'main', 'resources', 'base', 'element', 'string.json');
  const line = fs.readFileSync(base, 'utf8').split('\n').findIndex((l) => l.includes('"app_name"'));
  assert.deepEqual(got.jump, { file: base, line: line + 1, column: 14, text: fs.readFileSync(base, 'utf8').split('\n')[line] });

  assert.match(got.hover, /^\*\*app\.string\.app_name\*\*/);
  assert.match(got.hover, /\| `zh_CN` \| 便笺 \| `entry\/src\/main\/resources` \|/);
  assert.match(got.hover, /\| `base` \| Notes Free \| `entry\/src\/free\/resources` \|/);
});
