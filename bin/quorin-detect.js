#!/usr/bin/env node
'use strict';
// quorin-detect: shows what the addon finds in a workspace, checks translations, and explains
// qualifier directory names. It only reads: every look at the workspace goes through the addon,
// which never writes.

const fs = require('fs');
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
order; lines and columns count Unicode code points from 1. Projects inside node_modules,
qv_modules and folders whose names begin with "." are not searched.

Exit status: 0 fine, 1 something reported (a missing or duplicate name, a refused qualifier
name), 2 bad arguments or no such workspace, 3 the addon could not be loaded or failed.`;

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
  if (positional[0] === 'missing' || positional[0] === 'qualifier') opts.command = positional.shift();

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

// Line and column (both from 1) of a code-point position in a text. The addon counts code
// points, so the text is walked by code points too, not by UTF-16 units.
function lineIndex(text) {
  const lineStarts = [0];
  let position = 0;
  for (const ch of text) {
    position += 1;
    if (ch === '\n') lineStarts.push(position);
  }
  return (pos) => {
    let lo = 0;
    let hi = lineStarts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (lineStarts[mid] <= pos) lo = mid;
      else hi = mid - 1;
    }
    return { line: lo + 1, column: pos - lineStarts[lo] + 1 };
  };
}

function isFolder(p) {
  try {
    return fs.statSync(p).isDirectory();
  } catch {
    return false;
  }
}

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

function scanWorkspace(addon, root) {
  const { ProjectDetector, Project, Module, Product, Resource, ResourceDirectory, ElementDirectory,
    ElementJsonFile, ElementJsonFileReference, Uri } = addon;
  const rel = (fsPath) => path.relative(root, fsPath) || '.';

  const scanFile = (file) => {
    const refs = ElementJsonFileReference.findAll(file);
    const where = lineIndex(file.getContent());
    const filePath = rel(file.getUri().fsPath);
    return {
      name: path.basename(filePath),
      path: filePath,
      entryCount: refs.length,
      entries: refs.map((ref) => ({
        ...where(ref.getNameStart()),
        type: ref.getElementType(),
        name: ref.getNameText(),
        value: ref.getValueText(),
        reference: ref.toVexFormat(),
        resourceReference: ref.toJsonFormat(),
      })),
    };
  };

  const scanDirectory = (directory) => {
    const qualifiers = directory.getQualifiers();
    const dirPath = rel(directory.getUri().fsPath);
    const elements = ElementDirectory.from(directory);
    return {
      name: path.basename(dirPath),
      path: dirPath,
      special: typeof qualifiers === 'string' ? qualifiers : null,
      qualifiers: typeof qualifiers === 'string' ? []
        : qualifiers.map((q) => ({ type: q.qualifier_type, value: q.qualifier_value })),
      files: elements ? ElementJsonFile.findAll(elements).map(scanFile).sort(byName) : [],
    };
  };

  // Products often share a resource root (every target of a module lists the main one), so
  // each root is read once.
  const scanned = new Map();
  const scanResource = (resource) => {
    const fsPath = resource.getUri().fsPath;
    if (!scanned.has(fsPath)) {
      scanned.set(fsPath, {
        path: rel(fsPath),
        exists: isFolder(fsPath),
        directories: ResourceDirectory.findAll(resource).map(scanDirectory).sort(byName),
      });
    }
    return scanned.get(fsPath);
  };

  const detector = ProjectDetector.create(Uri.file(root).toString());
  const projects = Project.findAll(detector).map((project) => ({
    path: rel(project.getUri().fsPath),
    modules: Module.findAll(project).map((module) => ({
      name: module.getModuleName(),
      path: rel(module.getUri().fsPath),
      products: Product.findAll(module).map((product) => ({
        name: product.getName(),
        resources: Resource.findAll(product).map(scanResource),
      })),
    })),
  }));
  projects.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  return { workspace: root, projects };
}

function withoutEntries(tree) {
  return JSON.parse(JSON.stringify(tree, (key, value) => (key === 'entries' ? undefined : value)));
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

function findGaps(tree, strict) {
  const seen = new Set();
  const roots = [];
  for (const project of tree.projects) {
    for (const module of project.modules) {
      for (const product of module.products) {
        for (const resource of product.resources) {
          // Products often share a resource root; report each root once.
          if (seen.has(resource.path)) continue;
          seen.add(resource.path);
          roots.push(checkRoot(resource, strict));
        }
      }
    }
  }
  const problems = roots.reduce((n, r) => n + r.missing.length + r.duplicates.length, 0);
  return { workspace: tree.workspace, roots, problems };
}

function checkRoot(resource, strict) {
  const names = (dir) => {
    const map = new Map();
    for (const file of dir.files) {
      for (const e of file.entries) {
        const key = e.reference;
        if (!map.has(key)) map.set(key, []);
        map.get(key).push({ ...e, file: file.path });
      }
    }
    return map;
  };
  const at = (e) => `${e.file}:${e.line}:${e.column}`;
  const missing = [];
  const duplicates = [];
  const base = resource.directories.find((d) => d.special === 'base');
  const baseNames = base ? names(base) : new Map();
  for (const dir of resource.directories) {
    const own = names(dir);
    for (const [reference, defs] of own) {
      if (defs.length > 1) {
        duplicates.push({ directory: dir.name, type: defs[0].type, name: defs[0].name, reference, locations: defs.map(at) });
      }
    }
    if (!base || dir === base || dir.special) continue;
    const types = new Set([...own.values()].map((defs) => defs[0].type));
    for (const [reference, defs] of baseNames) {
      if (own.has(reference) || (!strict && !types.has(defs[0].type))) continue;
      missing.push({ directory: dir.name, type: defs[0].type, name: defs[0].name, reference, base: at(defs[0]) });
    }
  }
  return { path: resource.path, exists: resource.exists, missing, duplicates };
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

function run(argv, env) {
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
  const addon = loadAddon();
  const tree = scanWorkspace(addon, root);
  if (opts.command === 'missing') {
    const report = findGaps(tree, opts.strict);
    return { stdout: opts.json ? json(report) : printGaps(safeForTerminal(report), c), status: report.problems ? EXIT_FINDINGS : EXIT_OK };
  }
  const shown = opts.entries ? tree : withoutEntries(tree);
  return { stdout: opts.json ? json(shown) : printTree(safeForTerminal(shown), opts, c), status: EXIT_OK };
}

function main() {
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
    result = run(process.argv.slice(2), process.env);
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
