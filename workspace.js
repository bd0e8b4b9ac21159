'use strict';
// quorin-project-detector/workspace: an index of a whole workspace for editors and tools.
//
// openWorkspace() builds the index off the JavaScript thread (on the native module's own pool of
// threads) and hands it over as flat tables over one string table; the questions (lookup,
// completion, missing names, the module of a file, ...) are answered from those tables without
// touching the disk. Entries keep the exact texts and code-point positions of the classes and add
// the positions editors use.

const fs = require('fs');
const path = require('path');
const url = require('url');
const os = require('os');
const layout = require('./lib/workspace/layout');
const { Snapshot } = require('./lib/workspace/snapshot');
const { checkRoot, byName } = require('./lib/workspace/gaps');

const { PROJECT, MODULE, PRODUCT, RESOURCE, ROOT, DIRECTORY, QUALIFIER, FILE, SPAN, ENTRY, TYPE, NONE, SPECIAL_NAMES } = layout;

// --- errors and arguments -------------------------------------------------------------------

function codedError(Type, code, message) {
  const err = new Type(message);
  err.code = code;
  return err;
}

class AbortError extends Error {
  constructor(reason) {
    super('The operation was aborted', reason === undefined ? undefined : { cause: reason });
    this.name = 'AbortError';
    this.code = 'ABORT_ERR';
  }
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

// The folder argument as an absolute, lexically clean path. Only an absolute path or file: URL
// text is taken: anything else is a TypeError, so that a relative or empty text can never turn
// into a walk of "/".
function folderPath(folder) {
  if (typeof folder !== 'string') {
    throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', `The folder must be a string (an absolute path or a file: URL), received ${folder === null ? 'null' : typeof folder}`);
  }
  if (folder.includes('\0')) throw codedError(TypeError, 'ERR_INVALID_ARG_VALUE', 'The folder must not contain a NUL character');
  let given = folder;
  if (/^file:/i.test(folder)) {
    given = url.fileURLToPath(folder); // throws a TypeError with a code for a host or a bad path
  } else if (SCHEME.test(folder)) {
    throw codedError(TypeError, 'ERR_INVALID_ARG_VALUE', `The folder must be an absolute path or a file: URL, received '${folder.slice(0, 100)}'`);
  }
  if (!path.isAbsolute(given)) {
    throw codedError(TypeError, 'ERR_INVALID_ARG_VALUE', `The folder must be an absolute path or a file: URL, received '${folder.slice(0, 100)}'`);
  }
  return path.resolve(given);
}

async function checkFolder(folder) {
  const stat = await fs.promises.stat(folder); // ENOENT, EACCES, ... keep their code
  if (!stat.isDirectory()) throw codedError(Error, 'ENOTDIR', `not a folder: '${folder}'`);
}

function availableThreads() {
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  return Math.max(1, Math.min(8, cores || 1));
}

function openOptions(options) {
  if (options === undefined || options === null) options = {};
  if (typeof options !== 'object') throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'The options must be an object');
  const { threads = availableThreads(), signal, onProgress, backend } = options;
  if (!Number.isInteger(threads) || threads < 1 || threads > 256) {
    throw codedError(RangeError, 'ERR_OUT_OF_RANGE', `threads must be an integer from 1 to 256, received ${String(threads)}`);
  }
  if (signal !== undefined && (signal === null || typeof signal.aborted !== 'boolean' || typeof signal.addEventListener !== 'function')) {
    throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'signal must be an AbortSignal');
  }
  if (onProgress !== undefined && typeof onProgress !== 'function') {
    throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'onProgress must be a function');
  }
  if (backend !== undefined && backend !== 'native' && backend !== 'road') {
    throw codedError(TypeError, 'ERR_INVALID_ARG_VALUE', "backend must be 'native' or 'road'");
  }
  return { threads, signal, onProgress, backend };
}

// --- back ends --------------------------------------------------------------------------------

let nativeModule;
function native() {
  if (nativeModule === undefined) nativeModule = require('./lib/workspace/native').load();
  return nativeModule;
}

// The road through the classes runs on this thread; it stays for tests and for hosts without the
// native index module.
function roadBackend() {
  const { buildByRoad } = require('./lib/workspace/road');
  return {
    async build(folder, { signal, onProgress }) {
      if (signal && signal.aborted) throw new AbortError(signal.reason);
      const parts = buildByRoad(folder);
      if (signal && signal.aborted) throw new AbortError(signal.reason);
      const files = parts.files.length / FILE.STRIDE;
      if (onProgress) onProgress({ phase: 'done', filesDone: files, filesTotal: files });
      return parts;
    },
    scanText(snapshot, fileIndex, text) {
      return require('./lib/workspace/overlay').scanTextByRoad(snapshot, fileIndex, text);
    },
    close() {},
  };
}

function backendFor(choice, threads) {
  if (choice !== 'road') {
    const mod = native();
    if (mod) return mod.backend(threads);
    if (choice === 'native') throw codedError(Error, 'ERR_WORKSPACE_NO_NATIVE', 'the native index module is not available');
  }
  return roadBackend();
}

// --- reading the tables -------------------------------------------------------------------------

function utf8(text) {
  return Buffer.from(text, 'utf8');
}

function spanAt(table, base) {
  return {
    start: { line: table[base + SPAN.START_LINE], utf16: table[base + SPAN.START_UTF16], utf8: table[base + SPAN.START_UTF8], utf32: table[base + SPAN.START_UTF32] },
    end: { line: table[base + SPAN.END_LINE], utf16: table[base + SPAN.END_UTF16], utf8: table[base + SPAN.END_UTF8], utf32: table[base + SPAN.END_UTF32] },
    codePointStart: table[base + SPAN.CP_START],
    codePointEnd: table[base + SPAN.CP_END],
    byteStart: table[base + SPAN.BYTE_START],
    byteEnd: table[base + SPAN.BYTE_END],
  };
}

const isInside = (p, folder) => p === folder || p.startsWith(folder.endsWith('/') ? folder : `${folder}/`);

class Workspace {
  #snapshot;
  #backend;
  #handle;
  #overlays = new Map(); // element file path → { entries: Snapshot (one file), identity }
  #fileIndex = null; // path → [file row indices]
  #closed = false;
  #pending = Promise.resolve();
  #options;

  constructor(token, folder, snapshot, backend, handle, options) {
    if (token !== CONSTRUCT) throw new TypeError('Workspace objects come from openWorkspace()');
    Object.defineProperty(this, 'folder', { value: folder, enumerable: true });
    this.#snapshot = snapshot;
    this.#backend = backend;
    this.#handle = handle;
    this.#options = options;
  }

  #live() {
    if (this.#closed) throw codedError(Error, 'ERR_WORKSPACE_CLOSED', 'the workspace is closed');
    return this.#snapshot;
  }

  // --- entries ---

  #qualifiers(s, dir) {
    const d = dir * DIRECTORY.STRIDE;
    const out = [];
    const start = s.directories[d + DIRECTORY.QUALIFIER_START];
    for (let q = start; q < start + s.directories[d + DIRECTORY.QUALIFIER_COUNT]; q++) {
      out.push({ qualifier_type: s.str(s.qualifiers[q * QUALIFIER.STRIDE + QUALIFIER.TYPE]), qualifier_value: s.str(s.qualifiers[q * QUALIFIER.STRIDE + QUALIFIER.VALUE]) });
    }
    return out;
  }

  // The entry at row `i` of `entries` (the snapshot's own, or an overlay's) of base file `file`.
  #entry(s, file, table, i) {
    const e = table.snapshot;
    const at = i * ENTRY.STRIDE;
    const f = file * FILE.STRIDE;
    const dir = s.files[f + FILE.DIRECTORY];
    const d = dir * DIRECTORY.STRIDE;
    const type = e.str(e.entries[at + ENTRY.TYPE]);
    const name = e.str(e.entries[at + ENTRY.NAME]);
    return {
      file: s.str(s.files[f + FILE.PATH]),
      directory: s.str(s.directories[d + DIRECTORY.FOLDER]),
      qualifierDirectory: s.str(s.directories[d + DIRECTORY.NAME]),
      qualifiers: this.#qualifiers(s, dir),
      resource: s.str(s.roots[s.directories[d + DIRECTORY.ROOT] * ROOT.STRIDE + ROOT.FOLDER]),
      elementType: type,
      name,
      value: e.str(e.entries[at + ENTRY.VALUE]),
      vexFormat: `app.${type}.${name}`,
      jsonFormat: `$${type}:${name}`,
      nameSpan: spanAt(e.entries, at + ENTRY.NAME_SPAN),
      valueSpan: spanAt(e.entries, at + ENTRY.VALUE_SPAN),
    };
  }

  #overlayOf(s, file) {
    if (this.#overlays.size === 0) return null;
    return this.#overlays.get(s.str(s.files[file * FILE.STRIDE + FILE.PATH])) || null;
  }

  // Calls fn(table, row) for every entry of base file `file`, through its overlay when it has one.
  #eachOfFile(s, file, fn) {
    const overlay = this.#overlayOf(s, file);
    if (overlay) {
      for (let i = 0; i < overlay.entries.count('entries'); i++) fn({ snapshot: overlay.entries }, i);
      return;
    }
    const start = s.files[file * FILE.STRIDE + FILE.ENTRY_START];
    const count = s.files[file * FILE.STRIDE + FILE.ENTRY_COUNT];
    const table = { snapshot: s };
    for (let i = start; i < start + count; i++) fn(table, i);
  }

  #filesByPath() {
    if (this.#fileIndex === null) {
      const s = this.#snapshot;
      this.#fileIndex = new Map();
      for (let f = 0; f < s.count('files'); f++) {
        const p = s.str(s.files[f * FILE.STRIDE + FILE.PATH]);
        const list = this.#fileIndex.get(p);
        if (list) list.push(f);
        else this.#fileIndex.set(p, [f]);
      }
    }
    return this.#fileIndex;
  }

  entries(file) {
    const s = this.#live();
    const out = [];
    const files = file === undefined ? null : this.#filesByPath().get(String(file)) || [];
    const visit = (f) => this.#eachOfFile(s, f, (table, i) => out.push(this.#entry(s, f, table, i)));
    if (files) files.forEach(visit);
    else for (let f = 0; f < s.count('files'); f++) visit(f);
    return out;
  }

  elementFiles() {
    const s = this.#live();
    const out = [];
    for (let f = 0; f < s.count('files'); f++) out.push(s.str(s.files[f * FILE.STRIDE + FILE.PATH]));
    return out;
  }

  elementTypes() {
    const s = this.#live();
    const types = new Set();
    for (let t = 0; t < s.count('types'); t++) {
      const start = s.types[t * TYPE.STRIDE + TYPE.ORDER_START];
      const count = s.types[t * TYPE.STRIDE + TYPE.ORDER_COUNT];
      // A type whose every entry lies in an overlaid file may be gone.
      for (let k = start; k < start + count; k++) {
        const e = s.order[k];
        if (!this.#overlayOf(s, s.entries[e * ENTRY.STRIDE + ENTRY.FILE])) {
          types.add(s.str(s.types[t * TYPE.STRIDE + TYPE.TYPE]));
          break;
        }
      }
    }
    for (const overlay of this.#overlays.values()) {
      const o = overlay.entries;
      for (let i = 0; i < o.count('entries'); i++) types.add(o.str(o.entries[i * ENTRY.STRIDE + ENTRY.TYPE]));
    }
    return [...types].sort((a, b) => Buffer.compare(utf8(a), utf8(b)));
  }

  // --- lookup and completion ---

  // The range [start, end) of ORDER whose type is `typeKey`, or null.
  #typeRange(s, typeKey) {
    let lo = 0;
    let hi = s.count('types');
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      const c = s.compareKey(s.types[mid * TYPE.STRIDE + TYPE.TYPE], typeKey);
      if (c < 0) lo = mid + 1;
      else if (c > 0) hi = mid;
      else {
        const start = s.types[mid * TYPE.STRIDE + TYPE.ORDER_START];
        return [start, start + s.types[mid * TYPE.STRIDE + TYPE.ORDER_COUNT]];
      }
    }
    return null;
  }

  // First position in ORDER[start, end) whose name is not below `nameKey`.
  #lowerName(s, start, end, nameKey) {
    let lo = start;
    let hi = end;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (s.compareKey(s.entries[s.order[mid] * ENTRY.STRIDE + ENTRY.NAME], nameKey) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  // Entries of `type` whose name is `name` (or, with `prefix`, starts with it), as
  // [{ file, table, row, type, name }] in tree order; overlaid files included.
  #matches(s, type, name, prefix, nameLimit = Infinity) {
    const found = [];
    const typeKey = utf8(type);
    const nameKey = utf8(name);
    const range = this.#typeRange(s, typeKey);
    if (range) {
      const table = { snapshot: s };
      let names = 0;
      let lastName = -1;
      for (let k = this.#lowerName(s, range[0], range[1], nameKey); k < range[1]; k++) {
        const e = s.order[k];
        const nameId = s.entries[e * ENTRY.STRIDE + ENTRY.NAME];
        if (prefix ? !s.startsWith(nameId, nameKey) : s.compareKey(nameId, nameKey) !== 0) break;
        const file = s.entries[e * ENTRY.STRIDE + ENTRY.FILE];
        if (this.#overlayOf(s, file)) continue;
        if (nameId !== lastName) {
          if (names === nameLimit) break;
          names += 1;
          lastName = nameId;
        }
        found.push({ file, table, row: e, name: s.str(nameId), local: e - s.files[file * FILE.STRIDE + FILE.ENTRY_START] });
      }
    }
    if (this.#overlays.size) {
      const files = this.#filesByPath();
      for (const [filePath, overlay] of this.#overlays) {
        const o = overlay.entries;
        const table = { snapshot: o };
        for (let i = 0; i < o.count('entries'); i++) {
          if (o.str(o.entries[i * ENTRY.STRIDE + ENTRY.TYPE]) !== type) continue;
          const n = o.str(o.entries[i * ENTRY.STRIDE + ENTRY.NAME]);
          if (prefix ? !n.startsWith(name) : n !== name) continue;
          for (const file of files.get(filePath) || []) found.push({ file, table, row: i, name: n, local: i });
        }
      }
      found.sort((a, b) => a.file - b.file || a.local - b.local);
    }
    return found;
  }

  // The (type, name) readings of a reference text: 'app.T.N' or '$T:N'. A type may itself hold
  // the separator, so every split is tried.
  static #readings(reference) {
    let rest;
    let sep;
    if (reference.startsWith('app.')) {
      rest = reference.slice(4);
      sep = '.';
    } else if (reference.startsWith('$')) {
      rest = reference.slice(1);
      sep = ':';
    } else {
      return [];
    }
    const out = [];
    for (let i = rest.indexOf(sep); i !== -1; i = rest.indexOf(sep, i + 1)) out.push([rest.slice(0, i), rest.slice(i + 1)]);
    return out;
  }

  lookup(reference) {
    const s = this.#live();
    if (typeof reference !== 'string') return [];
    const out = [];
    for (const [type, name] of Workspace.#readings(reference)) {
      for (const m of this.#matches(s, type, name, false)) out.push(this.#entry(s, m.file, m.table, m.row));
    }
    return out;
  }

  complete(prefix, limit = 100) {
    const s = this.#live();
    if (typeof prefix !== 'string' || !(limit > 0)) return [];
    let form;
    let rest;
    if (prefix.startsWith('app.')) {
      form = 'app';
      rest = prefix.slice(4);
    } else if (prefix.startsWith('$')) {
      form = 'json';
      rest = prefix.slice(1);
    } else if ('app.'.startsWith(prefix) && prefix !== '') {
      form = 'app';
      rest = '';
    } else {
      return [];
    }
    const sep = form === 'app' ? '.' : ':';
    const head = form === 'app' ? 'app.' : '$';
    const cut = rest.indexOf(sep);
    if (cut === -1) {
      return this.elementTypes().filter((t) => t.startsWith(rest)).slice(0, limit)
        .map((t) => ({ label: t, kind: 'type', reference: `${head}${t}${sep}` }));
    }
    const type = rest.slice(0, cut);
    const namePrefix = rest.slice(cut + 1);
    const groups = new Map();
    for (const m of this.#matches(s, type, namePrefix, true, limit)) {
      let g = groups.get(m.name);
      if (!g) {
        g = { label: m.name, kind: 'name', reference: `${head}${type}${sep}${m.name}`, values: [] };
        groups.set(m.name, g);
      }
      const e = m.table.snapshot;
      const dir = s.files[m.file * FILE.STRIDE + FILE.DIRECTORY];
      const value = e.str(e.entries[m.row * ENTRY.STRIDE + ENTRY.VALUE]);
      g.values.push({ qualifierDirectory: s.str(s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.NAME]), value });
      if (g.detail === undefined && s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.SPECIAL] === 1) g.detail = value;
    }
    const list = [...groups.values()];
    if (this.#overlays.size) list.sort((a, b) => Buffer.compare(utf8(a.label), utf8(b.label)));
    return list.slice(0, limit).map((g) => (g.detail === undefined ? { label: g.label, kind: g.kind, reference: g.reference, values: g.values } : g));
  }

  // --- the tree ---

  tree(options) {
    const s = this.#live();
    const withEntries = Boolean(options && options.entries);
    const roots = new Map();
    const root = (r) => {
      if (roots.has(r)) return roots.get(r);
      const at = r * ROOT.STRIDE;
      const directories = [];
      for (let d = s.roots[at + ROOT.DIRECTORY_START]; d < s.roots[at + ROOT.DIRECTORY_START] + s.roots[at + ROOT.DIRECTORY_COUNT]; d++) {
        const dd = d * DIRECTORY.STRIDE;
        const files = [];
        for (let f = s.directories[dd + DIRECTORY.FILE_START]; f < s.directories[dd + DIRECTORY.FILE_START] + s.directories[dd + DIRECTORY.FILE_COUNT]; f++) {
          const entries = [];
          this.#eachOfFile(s, f, (table, i) => entries.push(withEntries ? this.#entry(s, f, table, i) : null));
          const file = { path: s.str(s.files[f * FILE.STRIDE + FILE.PATH]), entryCount: entries.length };
          if (withEntries) file.entries = entries;
          files.push(file);
        }
        directories.push({
          name: s.str(s.directories[dd + DIRECTORY.NAME]),
          path: s.str(s.directories[dd + DIRECTORY.FOLDER]),
          special: SPECIAL_NAMES[s.directories[dd + DIRECTORY.SPECIAL]],
          qualifiers: this.#qualifiers(s, d),
          elementDirectory: s.str(s.directories[dd + DIRECTORY.ELEMENT_DIRECTORY]),
          files,
        });
      }
      const made = { path: s.str(s.roots[at + ROOT.FOLDER]), exists: s.roots[at + ROOT.EXISTS] === 1, directories };
      roots.set(r, made);
      return made;
    };
    const projects = [];
    for (let p = 0; p < s.count('projects'); p++) {
      const pp = p * PROJECT.STRIDE;
      const modules = [];
      for (let m = s.projects[pp + PROJECT.MODULE_START]; m < s.projects[pp + PROJECT.MODULE_START] + s.projects[pp + PROJECT.MODULE_COUNT]; m++) {
        const mm = m * MODULE.STRIDE;
        const products = [];
        for (let q = s.modules[mm + MODULE.PRODUCT_START]; q < s.modules[mm + MODULE.PRODUCT_START] + s.modules[mm + MODULE.PRODUCT_COUNT]; q++) {
          const qq = q * PRODUCT.STRIDE;
          const resources = [];
          for (let r = s.products[qq + PRODUCT.RESOURCE_START]; r < s.products[qq + PRODUCT.RESOURCE_START] + s.products[qq + PRODUCT.RESOURCE_COUNT]; r++) {
            // A root shared by several products is one object in the tree (the data is the same).
            resources.push(root(s.resources[r * RESOURCE.STRIDE + RESOURCE.ROOT]));
          }
          products.push({ name: s.str(s.products[qq + PRODUCT.NAME]), resources });
        }
        modules.push({ name: s.str(s.modules[mm + MODULE.NAME]), path: s.str(s.modules[mm + MODULE.FOLDER]), products });
      }
      projects.push({ path: s.str(s.projects[pp + PROJECT.FOLDER]), modules });
    }
    return { workspace: this.folder, projects };
  }

  toJSON() {
    return this.tree();
  }

  counts() {
    const s = this.#live();
    let entries = 0;
    for (let f = 0; f < s.count('files'); f++) {
      const overlay = this.#overlayOf(s, f);
      entries += overlay ? overlay.entries.count('entries') : s.files[f * FILE.STRIDE + FILE.ENTRY_COUNT];
    }
    return {
      projects: s.count('projects'), modules: s.count('modules'), products: s.count('products'),
      resources: s.count('roots'), directories: s.count('directories'), elementFiles: s.count('files'),
      entries, textFiles: s.count('textFiles'),
    };
  }

  // --- missing and duplicate names ---

  // Resource roots in the order `quorin-detect missing` reports them: projects by path, their
  // roots in tree order, each once; directories and files by name.
  #gaps(strict) {
    const tree = this.tree({ entries: true });
    const rel = (p) => path.relative(this.folder, p) || '.';
    const projects = [...tree.projects].sort((a, b) => (rel(a.path) < rel(b.path) ? -1 : rel(a.path) > rel(b.path) ? 1 : 0));
    const seen = new Set();
    const missing = [];
    const duplicates = [];
    for (const project of projects) {
      for (const module of project.modules) {
        for (const product of module.products) {
          for (const resource of product.resources) {
            if (seen.has(resource.path)) continue;
            seen.add(resource.path);
            const directories = resource.directories.map((d) => ({
              ...d,
              files: d.files.map((f) => ({ ...f, name: path.basename(f.path), entries: f.entries.map((e) => ({ ...e, reference: e.vexFormat, type: e.elementType })) }))
                .sort(byName),
            })).sort(byName);
            const found = checkRoot({ path: resource.path, directories }, strict);
            missing.push(...found.missing);
            duplicates.push(...found.duplicates);
          }
        }
      }
    }
    const plain = ({ reference, type, ...entry }) => entry;
    return {
      missing: missing.map((m) => {
        const report = { resource: m.root.path, qualifierDirectory: m.directory.name, directory: m.directory.path, reference: m.reference, base: plain(m.base) };
        if (m.file) report.file = m.file.path;
        return report;
      }),
      duplicates: duplicates.map((d) => {
        const definitions = d.definitions.map((x) => plain(x.entry));
        return { resource: d.root.path, qualifierDirectory: d.directory.name, directory: d.directory.path, reference: d.reference, definitions, first: definitions[0], second: definitions[1] };
      }),
    };
  }

  missing(options) {
    this.#live();
    return this.#gaps(Boolean(options && options.strict)).missing;
  }

  duplicates() {
    this.#live();
    return this.#gaps(false).duplicates;
  }

  // --- files and modules ---

  moduleOf(target) {
    const s = this.#live();
    if (typeof target !== 'string' || !path.isAbsolute(target)) return null;
    const p = path.resolve(target);
    let best = -1;
    let bestLength = -1;
    for (let m = 0; m < s.count('modules'); m++) {
      const folder = s.str(s.modules[m * MODULE.STRIDE + MODULE.FOLDER]);
      if (folder.length > bestLength && isInside(p, folder)) {
        best = m;
        bestLength = folder.length;
      }
    }
    let project = -1;
    if (best === -1) {
      for (let q = 0; q < s.count('projects'); q++) {
        const folder = s.str(s.projects[q * PROJECT.STRIDE + PROJECT.FOLDER]);
        if (folder.length > bestLength && isInside(p, folder)) {
          project = q;
          bestLength = folder.length;
        }
      }
      if (project === -1) return null;
      return { project: s.str(s.projects[project * PROJECT.STRIDE + PROJECT.FOLDER]), module: null, moduleName: null, products: [], resources: [] };
    }
    const mm = best * MODULE.STRIDE;
    const products = [];
    const resources = [];
    for (let q = s.modules[mm + MODULE.PRODUCT_START]; q < s.modules[mm + MODULE.PRODUCT_START] + s.modules[mm + MODULE.PRODUCT_COUNT]; q++) {
      const qq = q * PRODUCT.STRIDE;
      products.push(s.str(s.products[qq + PRODUCT.NAME]));
      for (let r = s.products[qq + PRODUCT.RESOURCE_START]; r < s.products[qq + PRODUCT.RESOURCE_START] + s.products[qq + PRODUCT.RESOURCE_COUNT]; r++) {
        const root = s.str(s.roots[s.resources[r * RESOURCE.STRIDE + RESOURCE.ROOT] * ROOT.STRIDE + ROOT.FOLDER]);
        if (!resources.includes(root)) resources.push(root);
      }
    }
    return {
      project: s.str(s.projects[s.modules[mm + MODULE.PROJECT] * PROJECT.STRIDE + PROJECT.FOLDER]),
      module: s.str(s.modules[mm + MODULE.FOLDER]),
      moduleName: s.str(s.modules[mm + MODULE.NAME]),
      products,
      resources,
    };
  }

  resourcesFor(target) {
    const s = this.#live();
    const info = this.moduleOf(target);
    if (info && info.module !== null) return info.resources;
    const out = [];
    for (let r = 0; r < s.count('roots'); r++) out.push(s.str(s.roots[r * ROOT.STRIDE + ROOT.FOLDER]));
    return out;
  }

  textFiles(extensions) {
    const s = this.#live();
    const exts = extensions === undefined ? null : [...extensions].map(String);
    const out = [];
    for (let t = 0; t < s.count('textFiles'); t++) {
      const p = s.str(s.textFiles[t]);
      if (!exts || exts.some((x) => p.endsWith(x))) out.push(p);
    }
    return out;
  }

  // --- changes ---

  scanText(file, text) {
    const s = this.#live();
    if (typeof file !== 'string') throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'file must be a string');
    if (text !== null && typeof text !== 'string') throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'text must be a string or null');
    const files = this.#filesByPath().get(file);
    if (!files) return false;
    if (text === null) {
      this.#overlays.delete(file);
      return true;
    }
    const entries = new Snapshot(this.#backend.scanText(s, files[0], text, this.#handle));
    this.#overlays.set(file, { entries, identity: identityOf(file) });
    return true;
  }

  refresh(paths) {
    this.#live();
    if (paths !== undefined && (!Array.isArray(paths) || paths.some((p) => typeof p !== 'string'))) {
      return Promise.reject(codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'paths must be an array of strings'));
    }
    const run = this.#pending.then(() => this.#refresh(paths));
    this.#pending = run.catch(() => {});
    return run;
  }

  async #refresh(paths) {
    this.#live();
    const list = paths === undefined ? null : paths.map((p) => path.resolve(p));
    const parts = this.#backend.refresh
      ? await this.#backend.refresh(this.#handle, list)
      : await this.#backend.build(this.folder, { ...this.#options, onProgress: undefined, handle: this.#handle });
    if (this.#closed) return;
    if (parts) {
      this.#snapshot = new Snapshot(parts);
      this.#fileIndex = null;
    }
    // An editor buffer stands until its file is refreshed from disk.
    for (const [file, overlay] of [...this.#overlays]) {
      const touched = list ? list.some((p) => isInside(file, p)) : !sameIdentity(overlay.identity, identityOf(file));
      if (touched || !this.#filesByPath().has(file)) this.#overlays.delete(file);
    }
  }

  close() {
    if (this.#closed) return;
    this.#closed = true;
    this.#snapshot = null;
    this.#overlays.clear();
    this.#fileIndex = null;
    this.#backend.close(this.#handle);
  }
}

const CONSTRUCT = Symbol('Workspace');

function identityOf(file) {
  try {
    const st = fs.statSync(file, { bigint: true });
    return [st.dev, st.ino, st.size, st.mtimeNs];
  } catch {
    return null;
  }
}

function sameIdentity(a, b) {
  if (a === null || b === null) return a === b;
  return a.every((x, i) => x === b[i]);
}

async function openWorkspace(folder, options) {
  const resolved = folderPath(folder);
  const opts = openOptions(options);
  await checkFolder(resolved);
  if (opts.signal && opts.signal.aborted) throw new AbortError(opts.signal.reason);
  const backend = backendFor(opts.backend, opts.threads);
  const handle = backend.open ? backend.open(resolved, opts) : null;
  try {
    const parts = await backend.build(resolved, { ...opts, handle });
    return new Workspace(CONSTRUCT, resolved, new Snapshot(parts), backend, handle, opts);
  } catch (err) {
    backend.close(handle);
    throw err;
  }
}

module.exports = { openWorkspace, Workspace, AbortError };
