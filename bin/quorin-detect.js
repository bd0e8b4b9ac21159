#!/usr/bin/env node
'use strict';
// quorin-detect: shows what the addon finds in a workspace, checks translations, and explains
// qualifier directory names. It only reads: every look at the workspace goes through the addon,
// which never writes.

const fs = require('fs');
const os = require('os');
const path = require('path');
const url = require('url');

const EXIT_OK = 0;
const EXIT_FINDINGS = 1;
const EXIT_USAGE = 2;
const EXIT_FAILURE = 3;

const HELP = `Usage:
  quorin-detect [options] [WORKSPACE]        the workspace as a tree (default: the current folder)
  quorin-detect missing [options] [WORKSPACE]
                                             names in base missing from other qualifier folders,
                                             and names defined twice in one folder
  quorin-detect find [options] REFERENCE [WORKSPACE]
                                             every definition of app.TYPE.NAME or $TYPE:NAME, as
                                             file:line:column  qualifiers  value
  quorin-detect qualifier [options] NAME...  what each qualifier directory name means
  quorin-detect lsp [--stdio]                the language server (as quorin-language-server)

Options:
  --entries    tree: list every entry as  file:line:column  app.type.name  value
  --json       print one JSON document instead of text
  --strict     missing: compare every element type, also those a folder does not define
               (by default a folder is compared only on the types it defines, so a "dark"
               folder holding colours is not expected to translate strings)
  -h, --help   show this help
  -V, --version

Paths are relative to the workspace; folders and files are listed by name, entries in file
order; lines and columns count from 1, columns in Unicode code points ("\n", "\r\n" and "\r"
each end a line). On a terminal, a long run shows its progress on stderr. Projects inside node_modules,
qv_modules and folders whose names begin with "." are not searched.

Exit status: 0 fine, 1 something reported (a missing or duplicate name, a refused qualifier
name, no definition found), 2 bad arguments or no such workspace, 3 the addon could not be loaded or failed.`;

class UsageError extends Error {}

function parseArgs(argv) {
  const opts = { command: 'tree', entries: false, json: false, strict: false, help: false, version: false };
  const positional = [];
  let optionsEnded = false;
  for (const arg of argv) {
    if (optionsEnded || arg === '-' || !arg.startsWith('-')) {
      positional.push(arg);
    } else if (arg === '--') {
      optionsEnded = true;
    } else if (arg === '-h' || arg === '--help') {
      opts.help = true;
    } else if (arg === '-V' || arg === '--version') {
      opts.version = true;
    } else if (arg === '--entries') {
      opts.entries = true;
    } else if (arg === '--json') {
      opts.json = true;
    } else if (arg === '--strict') {
      opts.strict = true;
    } else {
      throw new UsageError(`unknown option '${arg}'`);
    }
  }
  if (opts.help || opts.version) return opts;
  if (['missing', 'qualifier', 'find'].includes(positional[0])) opts.command = positional.shift();
  if (opts.command === 'find') {
    if (positional.length === 0) throw new UsageError('find needs a REFERENCE');
    opts.reference = positional.shift();
    if (!/^(app\.[^.]*\.|\$[^:]*:)/.test(opts.reference)) {
      throw new UsageError(`a REFERENCE looks like app.string.NAME or $string:NAME, not '${opts.reference}'`);
    }
  }

  if (opts.command === 'qualifier') {
    if (positional.length === 0) throw new UsageError('qualifier needs at least one NAME');
    opts.names = positional;
  } else {
    if (positional.length > 1) throw new UsageError(`too many arguments: '${positional.slice(1).join(' ')}'`);
    opts.workspace = positional[0];
  }
  if (opts.entries && opts.command !== 'tree') throw new UsageError('--entries applies to the workspace tree only');
  if (opts.strict && opts.command !== 'missing') throw new UsageError('--strict applies to missing only');
  return opts;
}

function resolveWorkspace(arg) {
  let given = arg === undefined ? '.' : arg;
  if (given.startsWith('file:')) {
    try {
      given = url.fileURLToPath(given);
    } catch {
      throw new UsageError(`not a local file URL: ${arg}`);
    }
  }
  const folder = path.resolve(given);
  let stat;
  try {
    stat = fs.statSync(folder);
  } catch {
    throw new UsageError(`workspace does not exist: ${arg === undefined ? folder : arg}`);
  }
  if (!stat.isDirectory()) throw new UsageError(`workspace is not a folder: ${arg}`);
  return folder;
}

// --- terminal-safe text --------------------------------------------------------------------

// Workspace content (names, values, file and folder names) and arguments reach the terminal
// through this tool, so a control character in them could move the cursor, clear the screen,
// set the window title or reorder what is shown. Text output shows each such character as an
// escape: C0, DEL and C1 as \xNN; line and paragraph separators and the bidirectional
// controls as \uNNNN. Backslashes stay as written, so values read as in their files.
const UNSAFE_IN_TEXT = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/g;
// JSON.stringify escapes C0 already; the rest are valid raw in JSON but not on a terminal.
const UNSAFE_IN_JSON = /[\u007f-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]/g;

const hex = (ch, width) => ch.charCodeAt(0).toString(16).padStart(width, '0');
const escapeForTerminal = (text) => String(text)
  .replace(UNSAFE_IN_TEXT, (ch) => (ch <= '\u009f' ? `\\x${hex(ch, 2)}` : `\\u${hex(ch, 4)}`));

// Every string in a result, escaped for text output (the painter's own colour codes are added
// afterwards, so they stay live).
function safeForTerminal(value) {
  if (typeof value === 'string') return escapeForTerminal(value);
  if (Array.isArray(value)) return value.map(safeForTerminal);
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, safeForTerminal(v)]));
  }
  return value;
}

const toJson = (value) => `${JSON.stringify(value, null, 2)
  .replace(UNSAFE_IN_JSON, (ch) => `\\u${hex(ch, 4)}`)}\n`;

// --- colour ---------------------------------------------------------------------------------

function painter(stream, env) {
  const on = Boolean(stream.isTTY) && !(env.NO_COLOR !== undefined && env.NO_COLOR !== '');
  const code = (open) => (text) => (on ? `\x1b[${open}m${text}\x1b[0m` : String(text));
  return { bold: code('1'), dim: code('2'), red: code('31'), green: code('32'), yellow: code('33'), cyan: code('36') };
}

// --- scanning -------------------------------------------------------------------------------

// The workspace index does the reading, on every core; on a terminal a progress line on stderr
// tells how far a long run is (never on a pipe, and never with --json).
function progressLine(stream, enabled) {
  if (!enabled || !stream.isTTY) return { update() {}, clear() {} };
  let shown = false;
  const started = Date.now();
  const PHASE = { walk: 'walking', profiles: 'reading build profiles', elements: 'scanning element files' };
  return {
    update(p) {
      if (Date.now() - started < 300 || !PHASE[p.phase]) return;
      const count = p.phase === 'walk' ? `${p.filesDone} entries` : `${p.filesDone} of ${p.filesTotal} files`;
      stream.write(`\r\x1b[Kquorin-detect: ${PHASE[p.phase]}: ${count}`);
      shown = true;
    },
    clear() {
      if (shown) stream.write('\r\x1b[K');
      shown = false;
    },
  };
}

async function openIndex(root, opts) {
  let workspace;
  try {
    workspace = require('../workspace');
  } catch (err) {
    const error = new Error(err.message);
    error.exitCode = EXIT_FAILURE;
    throw error;
  }
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  const progress = progressLine(process.stderr, !opts.json);
  try {
    return await workspace.openWorkspace(root, { threads: Math.max(1, Math.min(64, cores || 1)), onProgress: (p) => progress.update(p) });
  } finally {
    progress.clear();
  }
}

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

// The index's tree as this tool shows it: paths relative to the workspace, projects by path,
// qualifier folders and files by name, entries with lines and columns from 1 (code points).
function scanWorkspace(ws, root, withEntries) {
  const rel = (fsPath) => path.relative(root, fsPath) || '.';
  const tree = ws.tree({ entries: withEntries });
  const entryOf = (e) => ({
    line: e.nameSpan.start.line + 1,
    column: e.nameSpan.start.utf32 + 1,
    type: e.elementType,
    name: e.name,
    value: e.value,
    reference: e.vexFormat,
    resourceReference: e.jsonFormat,
  });
  // A root shared by several products is shown once per product, from one object.
  const shown = new Map();
  const resourceOf = (resource) => {
    if (!shown.has(resource)) {
      shown.set(resource, {
        path: rel(resource.path),
        exists: resource.exists,
        directories: resource.directories.map((dir) => ({
          name: dir.name,
          path: rel(dir.path),
          special: dir.special,
          qualifiers: dir.qualifiers.map((q) => ({ type: q.qualifier_type, value: q.qualifier_value })),
          files: dir.files.map((file) => {
            const filePath = rel(file.path);
            const out = { name: path.basename(filePath), path: filePath, entryCount: file.entryCount };
            if (withEntries) out.entries = file.entries.map(entryOf);
            return out;
          }).sort(byName),
        })).sort(byName),
      });
    }
    return shown.get(resource);
  };
  const projects = tree.projects.map((project) => ({
    path: rel(project.path),
    modules: project.modules.map((module) => ({
      name: module.name,
      path: rel(module.path),
      products: module.products.map((product) => ({ name: product.name, resources: product.resources.map(resourceOf) })),
    })),
  }));
  projects.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  return { workspace: root, projects };
}

// --- tree -----------------------------------------------------------------------------------

const SHORT_SPECIAL = { base: 'default resources', rawfile: 'raw files', resfile: 'resource files' };
const describeQualifiers = (qualifiers) => qualifiers.map((q) => `${q.type}=${q.value}`).join(' ');
const plural = (n, word, many = `${word}s`) => `${n} ${n === 1 ? word : many}`;

function printTree(tree, opts, c) {
  const out = [];
  out.push(`${c.bold('workspace')} ${tree.workspace}`);
  if (tree.projects.length === 0) {
    const skipped = tree.workspace.split(path.sep)
      .find((p) => p.startsWith('.') || p === 'node_modules' || p === 'qv_modules');
    out.push(c.yellow(skipped
      ? `  no projects found: the search skips everything inside '${skipped}'`
      : '  no projects found (a project folder has a build-profile.json5 with "app" and "modules")'));
  }
  for (const project of tree.projects) {
    out.push(`${c.bold('project')} ${project.path}`);
    for (const module of project.modules) {
      out.push(`  ${c.bold('module')} ${module.name || c.dim('(unnamed)')}  ${c.dim(`(${module.path})`)}`);
      for (const product of module.products) {
        out.push(`    ${c.bold('product')} ${product.name || c.dim('(unnamed)')}`);
        for (const resource of product.resources) {
          out.push(`      ${c.bold('resources')} ${resource.path}${resource.exists ? '' : c.yellow('  (not found)')}`);
          for (const dir of resource.directories) {
            const what = dir.special ? c.dim(SHORT_SPECIAL[dir.special]) : c.cyan(describeQualifiers(dir.qualifiers));
            out.push(`        ${dir.name}  ${what}`);
            for (const file of dir.files) {
              out.push(`          ${file.path}  ${c.dim(plural(file.entryCount, 'entry', 'entries'))}`);
              if (!opts.entries) continue;
              for (const e of file.entries) {
                out.push(`            ${file.path}:${e.line}:${e.column}  ${c.green(e.reference)}  ${e.value}`);
              }
            }
          }
        }
      }
    }
  }
  return out.join('\n') + '\n';
}

// --- missing --------------------------------------------------------------------------------

// Each resource root once, in the tree's order (projects by path), with what the index reports
// for it; paths relative to the workspace, lines and columns from 1 (code points).
function findGaps(ws, root, strict) {
  const rel = (fsPath) => path.relative(root, fsPath) || '.';
  const at = (e) => `${rel(e.file)}:${e.nameSpan.start.line + 1}:${e.nameSpan.start.utf32 + 1}`;
  const projects = [...ws.tree().projects].sort((a, b) => (rel(a.path) < rel(b.path) ? -1 : rel(a.path) > rel(b.path) ? 1 : 0));
  const seen = new Set();
  const roots = [];
  for (const project of projects) {
    for (const module of project.modules) {
      for (const product of module.products) {
        for (const resource of product.resources) {
          // Products often share a resource root; report each root once.
          if (seen.has(resource.path)) continue;
          seen.add(resource.path);
          const found = ws.gapsOf(resource.path, { strict });
          roots.push({
            path: rel(resource.path),
            exists: resource.exists,
            missing: found.missing.map((m) => ({ directory: m.qualifierDirectory, type: m.base.elementType, name: m.base.name, reference: m.reference, base: at(m.base) })),
            duplicates: found.duplicates.map((d) => ({ directory: d.qualifierDirectory, type: d.first.elementType, name: d.first.name, reference: d.reference, locations: d.definitions.map(at) })),
          });
        }
      }
    }
  }
  const problems = roots.reduce((n, r) => n + r.missing.length + r.duplicates.length, 0);
  return { workspace: root, roots, problems };
}

function printGaps(report, c) {
  const out = [];
  for (const root of report.roots) {
    out.push(c.bold(root.path));
    if (!root.exists) out.push(`  ${c.dim('(not found)')}`);
    else if (!root.missing.length && !root.duplicates.length) out.push(`  ${c.green('ok')}`);
    for (const m of root.missing) {
      out.push(`  ${m.directory}  ${c.red('missing')} ${m.reference}  ${c.dim(`(base: ${m.base})`)}`);
    }
    for (const d of root.duplicates) {
      out.push(`  ${d.directory}  ${c.red('defined twice')} ${d.reference}  ${c.dim(d.locations.join(', '))}`);
    }
  }
  out.push(report.problems
    ? `${plural(report.problems, 'problem')} in ${plural(report.roots.length, 'resource root')}`
    : `no missing or duplicate names in ${plural(report.roots.length, 'resource root')}`);
  return out.join('\n') + '\n';
}

// --- find ---------------------------------------------------------------------------------------

function findReference(ws, root, reference) {
  return ws.lookup(reference).map((e) => ({
    file: path.relative(root, e.file),
    line: e.nameSpan.start.line + 1,
    column: e.nameSpan.start.utf32 + 1,
    directory: e.qualifierDirectory,
    qualifiers: e.qualifiers.map((q) => ({ type: q.qualifier_type, value: q.qualifier_value })),
    reference: e.vexFormat,
    value: e.value,
  }));
}

function printFound(found, c) {
  if (found.length === 0) return `${c.yellow('no definition found')}\n`;
  return found.map((f) => {
    const where = f.qualifiers.length ? describeQualifiers(f.qualifiers) : f.directory;
    return `${f.file}:${f.line}:${f.column}  ${c.cyan(where)}  ${f.value}`;
  }).join('\n') + '\n';
}

// --- qualifier ------------------------------------------------------------------------------

const SPECIAL = {
  base: 'the default resources, used when no qualifier folder matches',
  rawfile: 'raw files, shipped unchanged',
  resfile: 'resource files, shipped unchanged',
};

function explainQualifier(addon, name) {
  if (Object.prototype.hasOwnProperty.call(SPECIAL, name)) {
    return { name, special: name, qualifiers: [], description: SPECIAL[name] };
  }
  const analyze = (text) => addon.QualifierUtils.analyzeQualifier(text);
  const qualifiers = analyze(name).map((q) => ({ type: q.qualifierType, value: q.qualifierValue }));
  if (qualifiers.length) return { name, special: null, qualifiers };
  return { name, special: null, qualifiers: [], refused: `not a qualifier directory name${why(name, analyze)}` };
}

// Points at the first "-" part that breaks the name, which is what a person needs to fix.
function why(name, analyze) {
  if (name.includes('/')) return ': a directory name cannot contain "/"';
  const parts = name.split('-').filter(Boolean);
  if (parts.length === 0) return ': it is empty';
  let good = 0;
  while (good < parts.length - 1 && analyze(parts.slice(0, good + 1).join('-')).length) good += 1;
  const part = parts[good];
  if (part.includes('_') && !(good === 0 && part.startsWith('mcc') && part.includes('_mnc'))) {
    return `: '${part}' is no locale (language, script and region joined by "_", such as zh_Hans_CN;`
      + ' region codes are upper case)';
  }
  if (good > 0 && analyze(part).length) {
    return `: '${part}' cannot come after '${parts.slice(0, good).join('-')}' (the order is: mobile codes and`
      + ' locale joined by "_", then orientation, device type, colour mode, screen density, each at most once)';
  }
  return `: '${part}' is no language, region, mobile code, orientation, device type, colour mode or screen density`;
}

function printQualifiers(results, c) {
  return results.map((r) => {
    const name = c.bold(r.name === '' ? "''" : r.name);
    if (r.special) return `${name}  ${c.dim(`special folder: ${r.description}`)}`;
    if (r.refused) return `${name}  ${c.red('refused')}: ${r.refused}`;
    return `${name}  ${c.cyan(describeQualifiers(r.qualifiers))}`;
  }).join('\n') + '\n';
}

// --- main -----------------------------------------------------------------------------------

function loadAddon() {
  try {
    return require('..');
  } catch (err) {
    const error = new Error(err.message);
    error.exitCode = EXIT_FAILURE;
    throw error;
  }
}

async function run(argv, env) {
  const opts = parseArgs(argv);
  if (opts.help) return { stdout: `${HELP}\n`, status: EXIT_OK };
  if (opts.version) {
    const pkg = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
    return { stdout: `quorin-detect ${pkg.version}\n`, status: EXIT_OK };
  }
  const c = painter(process.stdout, env);
  const json = toJson;

  if (opts.command === 'qualifier') {
    const addon = loadAddon();
    const results = opts.names.map((name) => explainQualifier(addon, name));
    const status = results.some((r) => r.refused) ? EXIT_FINDINGS : EXIT_OK;
    return { stdout: opts.json ? json(results) : printQualifiers(safeForTerminal(results), c), status };
  }

  const root = resolveWorkspace(opts.workspace);
  const ws = await openIndex(root, opts);
  try {
    if (opts.command === 'find') {
      const found = findReference(ws, root, opts.reference);
      return { stdout: opts.json ? json(found) : printFound(safeForTerminal(found), c), status: found.length ? EXIT_OK : EXIT_FINDINGS };
    }
    if (opts.command === 'missing') {
      const report = findGaps(ws, root, opts.strict);
      return { stdout: opts.json ? json(report) : printGaps(safeForTerminal(report), c), status: report.problems ? EXIT_FINDINGS : EXIT_OK };
    }
    const tree = scanWorkspace(ws, root, opts.entries);
    return { stdout: opts.json ? json(tree) : printTree(safeForTerminal(tree), opts, c), status: EXIT_OK };
  } finally {
    ws.close();
  }
}

async function main() {
  // The language server owns standard input and output from here on.
  if (process.argv[2] === 'lsp') {
    require('../lib/lsp/main').run(process.argv.slice(3), 'quorin-detect lsp');
    return;
  }
  process.stdout.on('error', (err) => {
    // A closed pipe (`quorin-detect | head`) is not a failure.
    if (err.code === 'EPIPE') process.exit(process.exitCode || 0);
    throw err;
  });
  let result;
  try {
    result = await run(process.argv.slice(2), process.env);
  } catch (err) {
    if (err instanceof UsageError) {
      process.stderr.write(`quorin-detect: ${escapeForTerminal(err.message)} (see quorin-detect --help)\n`);
      process.exitCode = EXIT_USAGE;
    } else {
      const message = err.exitCode ? err.message : `failed: ${String(err.message).split('\n')[0]}`;
      process.stderr.write(`quorin-detect: ${escapeForTerminal(message)}\n`);
      if (process.env.QUORIN_DETECT_DEBUG) process.stderr.write(`${err.stack}\n`);
      process.exitCode = err.exitCode || EXIT_FAILURE;
    }
    return;
  }
  process.exitCode = result.status;
  process.stdout.write(result.stdout);
}

main();
