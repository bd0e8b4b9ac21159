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
const { TextFiles } = require('./lib/workspace/text-files');
const { nameKeysOf, rootsInReportOrder, missingOfRoot, duplicatesOfRoot } = require('./lib/workspace/gaps');
const { encodeKey, keyBuffer, nameIndex } = require('./lib/workspace/names');
const { definitions, extraEntry, namesStartingWith, shownByName, definedByName, touched } = require('./lib/workspace/matches');
const { BASE, readQualifiers, makeEntry, keptEntries, nameValues, nameCompletion } = require('./lib/workspace/entries');
const { perSnapshot } = require('./lib/workspace/per-snapshot');

const { PROJECT, MODULE, PRODUCT, RESOURCE, ROOT, DIRECTORY, FILE, ENTRY, TYPE, NONE, SPECIAL_NAMES } = layout;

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

const isInside = (p, folder) => p === folder || p.startsWith(folder.endsWith('/') ? folder : `${folder}/`);

const RECORD_IDENTITIES = Symbol('recordIdentities');

class Workspace {
  #snapshot;
  #backend;
  #handle;
  // Element directories read again since the snapshot was made: directory row → its files now,
  // each { path, snapshot, start, count, baseFile } (entries rows start..start+count of snapshot;
  // baseFile is the snapshot's own file row when its entries are the snapshot's, else -1).
  #directoryOverlays = new Map();
  #textOverlays = new Map(); // element file path → { entries: Snapshot (one file), identity }
  // The text files since one was made or removed (lib/workspace/text-files.js); null while they
  // are the snapshot's.
  #textFileList = null;
  #view = null; // derived from the overlays, made again after every change
  #closed = false;
  #pending = Promise.resolve();
  #options;
  // Known file or folder path → [dev, ino, size, mtimeNs] as of its last scan, or null when that
  // is unsure (changed during the scan): what `refresh()` without paths compares against.
  #identities = new Map();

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

  #changed() {
    this.#view = null;
  }

  // --- files and entries ---

  // The files of directory row `dir` as they are now.
  #files(s, dir) {
    let list = this.#directoryOverlays.get(dir);
    if (!list) list = snapshotFiles(s, dir);
    if (this.#textOverlays.size === 0 || !list.some((file) => this.#textOverlays.has(file.path))) return list;
    return list.map((file) => {
      const o = this.#textOverlays.get(file.path);
      return o ? { path: file.path, snapshot: o.entries, start: 0, count: o.entries.count('entries'), baseFile: -1 } : file;
    });
  }

  // What the overlays change: `byPath` (file path → [{ dir, k }]), `stale` (snapshot file rows
  // whose entries are not current), `rank` (position now of a snapshot file row in an overlaid
  // directory), `extras` (files now whose entries are not the snapshot's: { dir, k, file }).
  #current(s) {
    if (this.#view) return this.#view;
    if (this.#directoryOverlays.size === 0) {
      this.#view = this.#buffersOnly(s);
      return this.#view;
    }
    const byPath = new Map();
    const stale = new Set();
    const rank = new Map();
    const extras = [];
    for (let d = 0; d < s.count('directories'); d++) {
      const overlaid = this.#directoryOverlays.has(d);
      const files = this.#files(s, d);
      files.forEach((file, k) => {
        const at = byPath.get(file.path);
        if (at) at.push({ dir: d, k });
        else byPath.set(file.path, [{ dir: d, k }]);
        if (file.baseFile === -1) extras.push({ dir: d, k, file });
        else if (overlaid) rank.set(file.baseFile, k);
      });
      if (overlaid || this.#textOverlays.size) {
        const start = s.directories[d * DIRECTORY.STRIDE + DIRECTORY.FILE_START];
        for (let f = start; f < start + s.directories[d * DIRECTORY.STRIDE + DIRECTORY.FILE_COUNT]; f++) {
          if (overlaid ? !rank.has(f) : this.#textOverlays.has(s.str(s.files[f * FILE.STRIDE + FILE.PATH]))) stale.add(f);
        }
      }
    }
    this.#view = { byPath, stale, rank, extras };
    return this.#view;
  }

  // #current() while only editor buffers stand over the snapshot (the state of every keystroke
  // in an element file): its files are where they were, so only the buffers' files are visited,
  // and the parts come out in the order the walk over every directory gives them.
  #buffersOnly(s) {
    const byPath = snapshotPaths(s);
    const at = [];
    for (const filePath of this.#textOverlays.keys()) for (const place of byPath.get(filePath) || []) at.push(place);
    at.sort((a, b) => a.dir - b.dir || a.k - b.k);
    const stale = new Set();
    const extras = [];
    for (const { dir, k } of at) {
      stale.add(s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.FILE_START] + k);
      extras.push({ dir, k, file: this.#files(s, dir)[k] });
    }
    return { byPath, stale, rank: new Map(), extras };
  }

  // The entry at row `row` of `e`, in element file `filePath` of directory row `dir`. Entries of
  // the snapshot itself are made once and kept (frozen: callers share them).
  #entry(s, dir, filePath, e, row) {
    return e === s ? keptEntries(s).at(row, dir, filePath) : makeEntry(s, dir, filePath, e, row);
  }

  #fileEntries(s, dir, file) {
    const out = [];
    for (let i = file.start; i < file.start + file.count; i++) out.push(this.#entry(s, dir, file.path, file.snapshot, i));
    return out;
  }

  entries(file) {
    const s = this.#live();
    const out = [];
    if (file === undefined) {
      for (let d = 0; d < s.count('directories'); d++) {
        for (const f of this.#files(s, d)) out.push(...this.#fileEntries(s, d, f));
      }
      return out;
    }
    for (const { dir, k } of this.#current(s).byPath.get(String(file)) || []) out.push(...this.#fileEntries(s, dir, this.#files(s, dir)[k]));
    return out;
  }

  elementFiles() {
    const s = this.#live();
    const out = [];
    for (let d = 0; d < s.count('directories'); d++) for (const f of this.#files(s, d)) out.push(f.path);
    return out;
  }

  elementTypes() {
    const s = this.#live();
    const view = this.#directoryOverlays.size || this.#textOverlays.size ? this.#current(s) : null;
    const types = new Set();
    for (let t = 0; t < s.count('types'); t++) {
      const start = s.types[t * TYPE.STRIDE + TYPE.ORDER_START];
      const count = s.types[t * TYPE.STRIDE + TYPE.ORDER_COUNT];
      // A type whose every entry lies in a file read again may be gone.
      for (let k = start; k < start + count; k++) {
        if (!view || !view.stale.has(s.entries[s.order[k] * ENTRY.STRIDE + ENTRY.FILE])) {
          types.add(s.str(s.types[t * TYPE.STRIDE + TYPE.TYPE]));
          break;
        }
      }
    }
    if (view) {
      for (const { file } of view.extras) {
        const o = file.snapshot;
        for (let i = file.start; i < file.start + file.count; i++) types.add(o.str(o.entries[i * ENTRY.STRIDE + ENTRY.TYPE]));
      }
    }
    // The types table is in byte order already; only the overlays' types need placing.
    return view ? [...types].sort((a, b) => Buffer.compare(utf8(a), utf8(b))) : [...types];
  }

  // --- lookup and completion ---

  // Whether editor buffers or directories read again since the snapshot change what it says.
  #overlaid() {
    return this.#directoryOverlays.size !== 0 || this.#textOverlays.size !== 0;
  }

  // The entries of a name's definitions (see definitions()), with the directory row of each:
  // { entries, dirs }.
  #definitionEntries(s, { rows, found }) {
    const kept = keptEntries(s);
    const entries = [];
    const dirs = [];
    if (rows !== null) {
      const fileOf = nameIndex(s).fileOfRow();
      for (const row of rows) {
        entries.push(kept.at(row));
        dirs.push(s.files[fileOf[row] * FILE.STRIDE + FILE.DIRECTORY]);
      }
      return { entries, dirs };
    }
    const make = (dir, filePath, e, row) => makeEntry(s, dir, filePath, e, row);
    for (const m of found) {
      entries.push(m.snapshot === s ? kept.at(m.row) : extraEntry(m, make));
      dirs.push(m.dir);
    }
    return { entries, dirs };
  }

  // With `resources` (resource root folders), only the definitions in those roots are made: an
  // editor asks for what one module reaches, a few of the workspace's many definitions.
  lookup(reference, options) {
    const s = this.#live();
    if (typeof reference !== 'string') return [];
    const roots = options && options.resources !== undefined ? this.#rootRows(s, options.resources) : null;
    const inRoots = (dir) => roots === null || roots.has(s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.ROOT]);
    // Every split at a separator is a reading (a type may itself hold the separator); the
    // separators are ASCII, so they split the reference's UTF-8 bytes at the same places.
    const head = reference.startsWith('app.') ? 4 : reference.startsWith('$') ? 1 : 0;
    if (head === 0) return [];
    const sep = head === 4 ? 0x2e : 0x3a;
    const view = this.#overlaid() ? this.#current(s) : null;
    const length = encodeKey(reference);
    const key = keyBuffer();
    const index = nameIndex(s);
    const kept = keptEntries(s);
    const out = [];
    for (let cut = head; cut < length; cut++) {
      if (key[cut] !== sep) continue;
      const t = index.typeRow(key, head, cut);
      let runs = null;
      let r = -1;
      if (t !== -1) {
        runs = index.runs(t);
        r = index.lowerRun(runs, key, cut + 1, length);
        if (r === runs.names.length || index.compare(runs.names[r], key, cut + 1, length) !== 0) r = -1;
      }
      // A name the overlays do not touch is the snapshot's, as without them.
      if (view !== null && (r === -1 || touched(s, view, t, r))) {
        const defined = definedByName(s, view);
        const at = `${cut - head}:${Buffer.from(key.buffer, key.byteOffset + head, length - head).toString('latin1')}`;
        let made = defined.get(at);
        if (made === undefined) {
          made = this.#definitionEntries(s, definitions(s, view, key, head, cut, cut + 1, length));
          defined.set(at, made);
        }
        for (let i = 0; i < made.entries.length; i++) if (inRoots(made.dirs[i])) out.push(made.entries[i]);
        continue;
      }
      if (r === -1) continue;
      const end = runs.starts[r + 1];
      let k = runs.starts[r];
      if (roots !== null) {
        let formats = null;
        const fileOf = index.fileOfRow();
        for (; k < end; k++) {
          const row = s.order[k];
          if (!inRoots(s.files[fileOf[row] * FILE.STRIDE + FILE.DIRECTORY])) continue;
          const made = kept.made(row);
          if (made !== null) out.push(made);
          else out.push(kept.at(row, -1, null, formats === null ? (formats = index.formats(t, runs, r)) : formats));
        }
        continue;
      }
      // Entries made before need nothing else; the others share their name's texts.
      for (let made; k < end && (made = kept.made(s.order[k])) !== null; k++) out.push(made);
      if (k === end) continue;
      const formats = index.formats(t, runs, r);
      for (; k < end; k++) out.push(kept.at(s.order[k], -1, null, formats));
    }
    return out;
  }

  // The rows of the resource roots whose folders are listed.
  #rootRows(s, folders) {
    if (folders === null || typeof folders !== 'object' || typeof folders[Symbol.iterator] !== 'function') {
      throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'resources must be an iterable of resource root folders');
    }
    let byFolder = rootRowCache.get(s);
    if (byFolder === undefined) {
      byFolder = new Map();
      for (let r = 0; r < s.count('roots'); r++) byFolder.set(s.str(s.roots[r * ROOT.STRIDE + ROOT.FOLDER]), r);
      rootRowCache.set(s, byFolder);
    }
    const rows = new Set();
    for (const folder of folders) if (byFolder.has(folder)) rows.add(byFolder.get(folder));
    return rows;
  }
  // With { values: false }, names come without `detail` and `values`, which cost reading every
  // definition of each name: for a caller that reads the definitions it needs itself.
  complete(prefix, limit = 100, options) {
    const s = this.#live();
    const withValues = !(options && options.values === false);
    // At most `limit` results: a fraction counts down, so that every branch gives the same number.
    if (typeof prefix !== 'string' || !(limit >= 1)) return [];
    limit = Math.floor(limit);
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
    if (!this.#overlaid()) return this.#completeNames(s, head, sep, type, prefix, limit, withValues);
    const view = this.#current(s);
    const length = encodeKey(prefix);
    const key = keyBuffer();
    const typeFrom = head.length;
    const typeTo = typeFrom + Buffer.byteLength(type);
    const typeBytes = key.slice(typeFrom, typeTo);
    const typeKey = `${typeBytes.length}:${Buffer.from(typeBytes.buffer, typeBytes.byteOffset, typeBytes.length).toString('latin1')}`;
    const out = [];
    for (const c of namesStartingWith(s, view, key, typeFrom, typeTo, typeTo + 1, length, limit)) {
      const name = c.snapshot.str(c.id);
      if (!withValues) {
        out.push(nameCompletion(name, `${head}${type}${sep}${name}`, undefined, undefined));
        continue;
      }
      const shown = c.snapshot === s && !c.touched ? this.#shownOfRun(s, nameIndex(s).runs(c.t), c.r)
        : this.#overlaidShown(s, view, typeBytes, typeKey, c);
      out.push(nameCompletion(name, `${head}${type}${sep}${name}`, shown.detail, shown.values));
    }
    return out;
  }

  // What completing candidate `c` (see namesStartingWith()) of the type `typeBytes` shows while
  // overlays stand, made once per change of them; `typeKey` names the type in that cache.
  #overlaidShown(s, view, typeBytes, typeKey, c) {
    const changed = shownByName(s, view);
    const at = typeKey + c.snapshot.bytes.toString('latin1', c.snapshot.offsets[c.id], c.snapshot.offsets[c.id + 1]);
    let shown = changed.get(at);
    if (shown !== undefined) return shown;
    // The type and the name's bytes (as stored) side by side, as the searches take them.
    const nameBytes = c.snapshot.bytes.subarray(c.snapshot.offsets[c.id], c.snapshot.offsets[c.id + 1]);
    const both = new Uint8Array(typeBytes.length + nameBytes.length);
    both.set(typeBytes);
    both.set(nameBytes, typeBytes.length);
    const { rows, found, unchanged, run } = definitions(s, view, both, 0, typeBytes.length, typeBytes.length, both.length);
    if (unchanged) {
      shown = this.#shownOfRun(s, run.runs, run.r);
    } else {
      const values = [];
      let detail;
      for (const m of found || rows.map((row) => ({ snapshot: s, row, dir: s.files[s.entries[row * ENTRY.STRIDE + ENTRY.FILE] * FILE.STRIDE + FILE.DIRECTORY] }))) {
        const value = m.snapshot.str(m.snapshot.entries[m.row * ENTRY.STRIDE + ENTRY.VALUE]);
        values.push(Object.freeze({ qualifierDirectory: s.str(s.directories[m.dir * DIRECTORY.STRIDE + DIRECTORY.NAME]), value }));
        if (detail === undefined && s.directories[m.dir * DIRECTORY.STRIDE + DIRECTORY.SPECIAL] === BASE) detail = value;
      }
      shown = { detail, values: Object.freeze(values) };
    }
    changed.set(at, shown);
    return shown;
  }

  // What completing run r of `runs` shows ({ detail, values }), made once per snapshot.
  #shownOfRun(s, runs, r) {
    let shown = runs.completions[r];
    if (shown === null) {
      shown = nameValues(s, runs.starts[r], runs.starts[r + 1]);
      runs.completions[r] = shown;
    }
    return shown;
  }

  // Completion of names straight from the sorted order (no overlays): each name's definitions are
  // one run of it, read once per snapshot. `prefix` is the whole text asked for.
  #completeNames(s, head, sep, type, prefix, limit, withValues) {
    const length = encodeKey(prefix);
    const key = keyBuffer();
    // The first separator after the head, found in the bytes as in the text (it is ASCII).
    const sepByte = sep.charCodeAt(0);
    let cut = head.length;
    while (key[cut] !== sepByte) cut++;
    const index = nameIndex(s);
    const t = index.typeRow(key, head.length, cut);
    if (t === -1) return [];
    const runs = index.runs(t);
    const { names } = runs;
    // Made once per snapshot, form of reference and whether values come too, frozen: a person
    // typing asks again and again.
    const form = withValues ? head : `${head} without values`;
    let made = runs.named.get(form);
    if (made === undefined) {
      made = new Array(names.length).fill(null);
      runs.named.set(form, made);
    }
    const out = [];
    for (let r = index.lowerRun(runs, key, cut + 1, length); r < names.length && out.length < limit; r++) {
      if (!index.startsWith(names[r], key, cut + 1, length)) break;
      if (made[r] === null) {
        const shown = withValues ? this.#shownOfRun(s, runs, r) : {};
        const name = s.str(names[r]);
        made[r] = nameCompletion(name, `${head}${type}${sep}${name}`, shown.detail, shown.values);
      }
      out.push(made[r]);
    }
    return out;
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
        const files = this.#files(s, d).map((f) => {
          const file = { path: f.path, entryCount: f.count };
          if (withEntries) file.entries = this.#fileEntries(s, d, f);
          return file;
        });
        directories.push({
          name: s.str(s.directories[dd + DIRECTORY.NAME]),
          path: s.str(s.directories[dd + DIRECTORY.FOLDER]),
          special: SPECIAL_NAMES[s.directories[dd + DIRECTORY.SPECIAL]],
          qualifiers: readQualifiers(s, d),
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
    let elementFiles = 0;
    for (let d = 0; d < s.count('directories'); d++) {
      for (const f of this.#files(s, d)) {
        entries += f.count;
        elementFiles += 1;
      }
    }
    return {
      projects: s.count('projects'), modules: s.count('modules'), products: s.count('products'),
      resources: s.count('roots'), directories: s.count('directories'), elementFiles,
      entries, textFiles: this.#textFileList ? this.#textFileList.count() : s.count('textFiles'),
    };
  }

  // --- missing and duplicate names ---

  // What the reports are made from: the snapshot, the files of a directory as they are now, the
  // entry object of a row, and the keys of every (type, name).
  #gapSource(s) {
    return {
      s,
      files: (d) => this.#files(s, d),
      // Reported entries are made for the report and not kept (unless made before): a large
      // workspace reports tens of thousands of them, which would stay for the index's life.
      entry: (d, filePath, e, row) => (e === s && keptEntries(s).made(row)) || makeEntry(s, d, filePath, e, row),
      keys: nameKeysOf(s),
    };
  }

  // Resource roots in the order `quorin-detect missing` reports them: projects by path, their
  // roots in tree order, each once; directories and files by name.
  missing(options) {
    const s = this.#live();
    const strict = Boolean(options && options.strict);
    const at = this.#gapSource(s);
    const out = [];
    for (const r of rootsInReportOrder(s, this.folder)) missingOfRoot(at, r, strict, out);
    return out;
  }

  duplicates() {
    const s = this.#live();
    const at = this.#gapSource(s);
    const out = [];
    for (const r of rootsInReportOrder(s, this.folder)) duplicatesOfRoot(at, r, out);
    return out;
  }

  // missing() and duplicates() of one resource root (its folder as the tree gives it); both
  // empty for a folder that is no resource root of the index.
  gapsOf(resourceRoot, options) {
    const s = this.#live();
    if (typeof resourceRoot !== 'string') throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'resourceRoot must be a string');
    const strict = Boolean(options && options.strict);
    const missing = [];
    const duplicates = [];
    const r = rootsInReportOrder(s, this.folder).find((row) => s.str(s.roots[row * ROOT.STRIDE + ROOT.FOLDER]) === resourceRoot);
    if (r !== undefined) {
      const at = this.#gapSource(s);
      missingOfRoot(at, r, strict, missing);
      duplicatesOfRoot(at, r, duplicates);
    }
    return { missing, duplicates };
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
    if (this.#textFileList) return this.#textFileList.list(exts);
    const out = [];
    for (let t = 0; t < s.count('textFiles'); t++) {
      const p = s.str(s.textFiles[t]);
      if (!exts || exts.some((x) => p.endsWith(x))) out.push(p);
    }
    return out;
  }

  // textFiles() as UTF-8 bytes, each path followed by a NUL (a byte no path holds), copied from
  // the string table without making a string of any path (strings made by textFiles() are kept
  // for the snapshot's life): for a reader of every file on another thread. The buffer has an
  // ArrayBuffer of its own, so that it can be transferred to a worker.
  textFileBytes() {
    const s = this.#live();
    if (this.#textFileList) {
      const list = this.#textFileList.list(null);
      let size = 0;
      for (const p of list) size += Buffer.byteLength(p) + 1;
      const out = Buffer.from(new ArrayBuffer(size));
      let at = 0;
      for (const p of list) {
        at += out.write(p, at);
        out[at++] = 0;
      }
      return out;
    }
    const { textFiles, offsets, bytes } = s;
    const count = s.count('textFiles');
    let size = 0;
    for (let t = 0; t < count; t++) size += offsets[textFiles[t] + 1] - offsets[textFiles[t]] + 1;
    const out = Buffer.from(new ArrayBuffer(size));
    let at = 0;
    for (let t = 0; t < count; t++) {
      at += bytes.copy(out, at, offsets[textFiles[t]], offsets[textFiles[t] + 1]);
      out[at++] = 0;
    }
    return out;
  }

  // --- changes ---

  scanText(file, text) {
    const s = this.#live();
    if (typeof file !== 'string') throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'file must be a string');
    if (text !== null && typeof text !== 'string') throw codedError(TypeError, 'ERR_INVALID_ARG_TYPE', 'text must be a string or null');
    if (!this.#current(s).byPath.has(file)) return false;
    if (text === null) {
      this.#textOverlays.delete(file);
    } else {
      const entries = new Snapshot(this.#backend.scanText(s, 0, text, this.#handle));
      this.#textOverlays.set(file, { entries, identity: identityOf(file) });
    }
    this.#changed();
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

  // Which element directories the changed `paths` touch, each with the paths in it that changed
  // ('all' for the directory itself), and the text files made or removed; null when a change may
  // reach further (a profile, a folder made or removed, a link), which needs a new build.
  // Element folder → its directory rows, of snapshot `s`.
  #elementDirectories(s) {
    let elementDirectories = elementFolderCache.get(s);
    if (!elementDirectories) {
      elementDirectories = new Map();
      for (let d = 0; d < s.count('directories'); d++) {
        const folder = s.str(s.directories[d * DIRECTORY.STRIDE + DIRECTORY.ELEMENT_DIRECTORY]);
        if (folder === null) continue;
        if (elementDirectories.has(folder)) elementDirectories.get(folder).push(d);
        else elementDirectories.set(folder, [d]);
      }
      elementFolderCache.set(s, elementDirectories);
    }
    return elementDirectories;
  }

  // The folders the walk of snapshot `s` entered, and the build profiles it found, as Sets.
  #walkedPaths(s) {
    let sets = walkedPathSets.get(s);
    if (!sets) {
      const seen = walked.get(s);
      sets = {
        folders: new Set(seen ? Array.from(seen.folders, (id) => s.str(id)) : []),
        profiles: new Set(seen ? Array.from(seen.profiles, (id) => s.str(id)) : []),
      };
      walkedPathSets.set(s, sets);
    }
    return sets;
  }

  // What changed in the folders `changed` (each a folder the walk entered whose identity
  // changed): the entries made or removed there, as refresh(paths) takes them, with the folder
  // itself when it is an element folder; null when a folder was made or removed, or a build
  // profile, which only a new build reads.
  #folderChanges(s, changed) {
    const { folders, profiles } = this.#walkedPaths(s);
    const texts = this.#textFileList || new TextFiles(this.folder, s);
    const elementDirectories = this.#elementDirectories(s);
    const out = [];
    for (const folder of changed) {
      let listing;
      try {
        listing = fs.readdirSync(folder, { withFileTypes: true });
      } catch {
        return null; // gone, or no longer a folder
      }
      const known = texts.childrenOf(folder);
      // In an element folder: its element files as the index holds them.
      const rows = elementDirectories.get(folder);
      const elements = new Set(rows ? this.#files(s, rows[0]).map((f) => path.basename(f.path)) : []);
      const listed = new Set();
      for (const d of listing) {
        const p = path.join(folder, d.name);
        if (d.isDirectory()) {
          listed.add(p);
          if (!folders.has(p) && !isSkippedName(d.name)) return null;
        } else if (d.isFile()) {
          if (d.name === 'build-profile.json5') {
            if (!profiles.has(p)) return null;
            listed.add(p);
          } else if (known.has(d.name)) {
            known.delete(d.name);
          } else if (!elements.delete(d.name)) {
            out.push(p);
          }
        }
        // Links and other kinds are never entered, listed or read.
      }
      for (const name of [...known, ...elements]) out.push(path.join(folder, name));
      for (const p of [...folders, ...profiles]) {
        if (p !== folder && path.dirname(p) === folder && !listed.has(p)) return null;
      }
    }
    return out;
  }

  #planRefresh(s, paths) {
    const elementDirectories = this.#elementDirectories(s);
    const isTextFile = (p) => (this.#textFileList || new TextFiles(this.folder, s)).has(p);
    const walkedFolders = () => this.#walkedPaths(s).folders;
    const lstat = (p) => {
      try {
        return fs.lstatSync(p);
      } catch {
        return null;
      }
    };
    const plan = new Map();
    const textFiles = []; // [path, made (true) or removed (false)]
    const mark = (dirs, change) => {
      for (const d of dirs) {
        const had = plan.get(d);
        if (change === 'all' || had === 'all') plan.set(d, 'all');
        else plan.set(d, new Set([...(had || []), change]));
      }
    };
    // Module folders and resource roots: what the profiles reach, wherever it lies.
    let reached = reachedFolders.get(s);
    if (!reached) {
      reached = [];
      for (let m = 0; m < s.count('modules'); m++) reached.push(s.str(s.modules[m * MODULE.STRIDE + MODULE.FOLDER]));
      for (let r = 0; r < s.count('roots'); r++) reached.push(s.str(s.roots[r * ROOT.STRIDE + ROOT.FOLDER]));
      reachedFolders.set(s, reached);
    }
    // A path neither the walk nor any profile reaches: in a folder the walk skips (.git,
    // node_modules, ...) or outside the workspace, and no module folder or resource root in it or
    // around it.
    const unseen = (p) => {
      if (reached.some((f) => isInside(p, f) || isInside(f, p))) return false;
      const rel = path.relative(this.folder, p);
      if (rel === '..' || rel.startsWith(`..${path.sep}`) || path.isAbsolute(rel)) return true;
      return rel.split(path.sep).some(isSkippedName);
    };
    for (const p of paths) {
      if (path.basename(p) === 'build-profile.json5' && !unseen(p)) return null; // its project or module may change in any way
      if (elementDirectories.has(p)) {
        const st = lstat(p);
        if (!st || !st.isDirectory()) return null;
        mark(elementDirectories.get(p), 'all');
        continue;
      }
      const parent = path.dirname(p);
      if (elementDirectories.has(parent)) {
        const name = path.basename(p);
        const dot = name.lastIndexOf('.');
        const st = lstat(p);
        const folder = lstat(parent);
        if (!folder || !folder.isDirectory()) return null;
        const json = dot > 0 && name.slice(dot + 1) === 'json';
        if (st && st.isFile() && !json && walkedFolders().has(parent) && !p.includes('\ufffd')) {
          if (!isTextFile(p) && !isSkippedName(name)) textFiles.push([p, true]);
          continue;
        }
        if (!st && isTextFile(p)) {
          textFiles.push([p, false]);
          continue;
        }
        if (st ? !(st.isFile() && json) : isTextFile(p)) return null;
        mark(elementDirectories.get(parent), p);
        continue;
      }
      if (unseen(p)) continue;
      const st = lstat(p);
      if (st && st.isFile() && isTextFile(p)) continue; // its text changed; the index holds only its path
      if (!st && isTextFile(p)) {
        textFiles.push([p, false]);
        continue;
      }
      // A file made in a folder the walk entered: one more text file, unless the walk skips its
      // name. (Only build profiles and element files, handled above, are looked up by name.)
      if (st && st.isFile() && walkedFolders().has(parent) && !p.includes('\ufffd')) {
        if (!isSkippedName(path.basename(p))) textFiles.push([p, true]);
        continue;
      }
      return null;
    }
    return { directories: plan, textFiles };
  }

  // Every element file and build profile the index holds or the walk found, every folder the
  // walk entered and every folder on the way to one of those files or to a text file: a file
  // made or removed in a folder changes its identity.
  #knownPaths(s) {
    const known = new Set(this.elementFiles());
    for (let p = 0; p < s.count('projects'); p++) known.add(path.join(s.str(s.projects[p * PROJECT.STRIDE + PROJECT.FOLDER]), 'build-profile.json5'));
    for (let m = 0; m < s.count('modules'); m++) known.add(path.join(s.str(s.modules[m * MODULE.STRIDE + MODULE.FOLDER]), 'build-profile.json5'));
    const folders = new Set([this.folder]);
    const seen = walked.get(s);
    if (seen) {
      for (const id of seen.profiles) known.add(s.str(id));
      for (const id of seen.folders) folders.add(s.str(id));
    }
    // The walk entered every folder on the way to a text file; element files may lie beyond it
    // (a qualifier folder that is a link).
    for (const file of seen ? known : [...known, ...this.textFiles()]) {
      for (let d = path.dirname(file); isInside(d, this.folder) && !folders.has(d); d = path.dirname(d)) folders.add(d);
    }
    for (const d of folders) known.add(d);
    return { known, folders };
  }

  // Records the identities of `paths`; `since` (ms) is when their scan began, and a path whose
  // modification time is not clearly before it may have changed after it was read.
  async #recordIdentities(paths, since) {
    const limit = (BigInt(since) - IDENTITY_CLOCK_SLACK_MS) * 1000000n;
    for (const [p, identity] of await identitiesOf([...paths], this.#backend)) {
      this.#identities.set(p, identity !== null && identity[3] < limit ? identity : null);
    }
  }

  // The identities after a new build that began at `since`: the element files' as the build
  // listed them; a folder's, when known and trusted before, as it was unless a changed path lies
  // in it or is it (the walk has read its listing again: keeping the older identity can only make
  // a later refresh() look again); everything else stated now.
  async #recordAfterBuild(s, changed, since) {
    const before = this.#identities;
    this.#identities = new Map();
    const { known, folders } = this.#knownPaths(s);
    const stamps = listedStamps.get(s);
    const limit = (BigInt(since) - IDENTITY_CLOCK_SLACK_MS) * 1000000n;
    if (stamps) {
      for (let f = 0; f < s.count('files'); f++) {
        const p = s.str(s.files[f * FILE.STRIDE + FILE.PATH]);
        const k = f * 5;
        const identity = stamps[k] === 1n ? [stamps[k + 1], stamps[k + 2], stamps[k + 3], stamps[k + 4]] : null;
        this.#identities.set(p, identity !== null && identity[3] < limit ? identity : null);
      }
    }
    const touched = new Set();
    for (const p of changed) {
      for (let d = p; isInside(d, this.folder) && !touched.has(d); d = path.dirname(d)) touched.add(d);
    }
    const rest = [];
    for (const p of known) {
      if (this.#identities.has(p)) continue;
      const then = before.get(p);
      if (folders.has(p) && then && !touched.has(p) && !changed.some((c) => isInside(p, c))) this.#identities.set(p, then);
      else rest.push(p);
    }
    await this.#recordIdentities(rest, since);
  }

  [RECORD_IDENTITIES](since) {
    this.#pending = this.#pending.then(() => this.#closed || this.#recordIdentities(this.#knownPaths(this.#snapshot).known, since)).catch(() => {});
  }

  // The known paths whose identity differs from the one recorded at their scan, and whether one
  // of them is a folder (an entry made or removed there, which only a new build finds for sure).
  async #changedPaths(s) {
    const { known, folders } = this.#knownPaths(s);
    const changed = [];
    for (const [p, now] of await identitiesOf([...known], this.#backend)) {
      const then = this.#identities.get(p);
      if (then === undefined || then === null || !sameIdentity(then, now)) changed.push(p);
    }
    // A folder whose listing changed: what was made or removed there, if refresh(paths) can take it.
    const changedFolders = changed.filter((p) => folders.has(p));
    if (changedFolders.length === 0) return { changed, apply: changed, rebuild: false };
    const walkedFolders = this.#walkedPaths(s).folders;
    const made = changedFolders.every((p) => walkedFolders.has(p)) ? this.#folderChanges(s, changedFolders) : null;
    if (made === null) return { changed, apply: changed, rebuild: true };
    return { changed, apply: [...changed.filter((p) => !folders.has(p)), ...made], rebuild: false };
  }

  async #refresh(paths) {
    let s = this.#live();
    const since = Date.now();
    const given = paths && paths.map((p) => path.resolve(p));
    const { changed: list, apply, rebuild } = paths === undefined ? await this.#changedPaths(s) : { changed: given, apply: given, rebuild: false };
    if (this.#closed) return undefined;
    if (apply.length || rebuild) await this.#apply(s, apply, rebuild, paths === undefined);
    if (this.#closed) return undefined;
    // What was read again gets its identity as of `since`. Folders keep theirs unless their
    // listing was read again: a file made there and not in `paths` stays to be found.
    if (this.#snapshot !== s) {
      await this.#recordAfterBuild(this.#snapshot, list, since);
    } else {
      const reread = new Set(list);
      const elementDirectories = elementFolderCache.get(s);
      for (const p of list) {
        const rows = elementDirectories && elementDirectories.get(p);
        if (rows) for (const f of this.#files(s, rows[0])) reread.add(f.path);
      }
      await this.#recordIdentities(reread, since);
    }
    return { changed: list };
  }

  // What a new build may take over from snapshot `s`: the arrays the native back end reads, and
  // every element file whose entries there are current, with the identity recorded at its scan
  // (a file whose identity is unsure, or that lies in one of the `changed` paths, is read again).
  #previousScans(s, changed) {
    const rows = [];
    const stamps = [];
    const take = (f) => {
      const p = s.str(s.files[f * FILE.STRIDE + FILE.PATH]);
      const identity = this.#identities.get(p);
      if (!identity || changed.some((c) => isInside(p, c))) return;
      rows.push(f);
      for (const x of identity) stamps.push(BigInt.asUintN(64, x));
    };
    for (let d = 0; d < s.count('directories'); d++) {
      const overlay = this.#directoryOverlays.get(d);
      if (overlay) {
        for (const file of overlay) if (file.baseFile !== -1) take(file.baseFile);
        continue;
      }
      const start = s.directories[d * DIRECTORY.STRIDE + DIRECTORY.FILE_START];
      for (let f = start; f < start + s.directories[d * DIRECTORY.STRIDE + DIRECTORY.FILE_COUNT]; f++) take(f);
    }
    return {
      strings: s.bytes,
      stringOffsets: s.offsets,
      files: s.files,
      entries: s.entries,
      reusableFiles: Uint32Array.from(rows),
      stamps: BigUint64Array.from(stamps),
      paths: this.#pathIds(s),
    };
  }

  // The string ids of every path snapshot `s` holds: its files', text files', and the folders and
  // build profiles its walk found.
  #pathIds(s) {
    const seen = walked.get(s);
    const files = s.count('files');
    const out = new Uint32Array(files + s.textFiles.length + (seen ? seen.folders.length + seen.profiles.length : 0));
    for (let f = 0; f < files; f++) out[f] = s.files[f * FILE.STRIDE + FILE.PATH];
    out.set(s.textFiles, files);
    if (seen) {
      out.set(seen.folders, files + s.textFiles.length);
      out.set(seen.profiles, files + s.textFiles.length + seen.folders.length);
    }
    return out;
  }

  async #apply(s, list, rebuild, byIdentity) {
    const planned = !rebuild && this.#backend.rescan ? this.#planRefresh(s, list) : null;
    let textFiles = planned && planned.textFiles.length ? this.#textFileList || new TextFiles(this.folder, s) : null;
    if (textFiles && !textFiles.apply(planned.textFiles)) textFiles = undefined;
    const plan = planned === null || textFiles === undefined ? null : planned.directories;
    if (plan !== null && textFiles) this.#textFileList = textFiles;
    if (plan === null) {
      const previous = this.#backend.kind === 'native' ? this.#previousScans(s, byIdentity ? [] : list) : undefined;
      const parts = await this.#backend.build(this.folder, { ...this.#options, onProgress: undefined, handle: this.#handle, previous });
      if (this.#closed) return;
      this.#snapshot = snapshotOf(parts);
      this.#directoryOverlays.clear();
      this.#textFileList = null;
    } else {
      const folders = new Map(); // element folder → { dirs, changes }
      for (const [d, change] of plan) {
        const folder = s.str(s.directories[d * DIRECTORY.STRIDE + DIRECTORY.ELEMENT_DIRECTORY]);
        const at = folders.get(folder) || { dirs: [], change };
        at.dirs.push(d);
        folders.set(folder, at);
      }
      await Promise.all([...folders].map(async ([folder, { dirs, change }]) => {
        const text = this.#textOverlays;
        this.#textOverlays = new Map(); // the files as read from disk, without editor buffers
        const now = this.#files(s, dirs[0]);
        this.#textOverlays = text;
        const reuse = change === 'all' ? [] : now.filter((f) => !change.has(f.path)).map((f) => f.path);
        // What is read again: the changed files (the others are only listed), or the whole folder.
        let bytes = 0;
        for (const f of change === 'all' ? [] : change) {
          try {
            bytes += fs.statSync(f).size;
          } catch {
            // gone: nothing to read
          }
        }
        if (change === 'all') bytes = Infinity;
        const mini = new Snapshot(await this.#backend.rescan(folder, reuse, bytes));
        if (this.#closed || this.#snapshot !== s) return;
        const files = [];
        for (let r = 0; r < mini.count('files'); r++) {
          const filePath = mini.str(mini.files[r * FILE.STRIDE + FILE.PATH]);
          const start = mini.files[r * FILE.STRIDE + FILE.ENTRY_START];
          const kept = start === NONE ? now.find((f) => f.path === filePath) : null;
          files.push(kept || { path: filePath, snapshot: mini, start: start === NONE ? 0 : start, count: start === NONE ? 0 : mini.files[r * FILE.STRIDE + FILE.ENTRY_COUNT], baseFile: -1 });
        }
        for (const d of dirs) this.#directoryOverlays.set(d, files);
      }));
      if (this.#closed) return;
    }
    this.#changed();
    s = this.#snapshot;
    if (this.#textOverlays.size === 0) return;
    // An editor buffer stands until its file is refreshed from disk.
    const known = this.#current(s).byPath;
    let dropped = false;
    for (const [file, overlay] of [...this.#textOverlays]) {
      const touched = byIdentity ? !sameIdentity(overlay.identity, identityOf(file)) : list.some((p) => isInside(file, p));
      if (touched || !known.has(file)) {
        this.#textOverlays.delete(file);
        dropped = true;
      }
    }
    if (dropped) this.#changed();
  }

  close() {
    if (this.#closed) return;
    this.#closed = true;
    this.#snapshot = null;
    this.#directoryOverlays.clear();
    this.#textOverlays.clear();
    this.#view = null;
    this.#backend.close(this.#handle);
  }
}

const CONSTRUCT = Symbol('Workspace');
const rootRowCache = new WeakMap(); // snapshot → resource root folder → its row
const elementFolderCache = new WeakMap(); // snapshot → element folder → [directory rows]
const walkedPathSets = new WeakMap(); // snapshot → { folders, profiles } its walk found, as Sets
const reachedFolders = new WeakMap(); // snapshot → its module folders and resource roots

// Names the walk neither lists nor enters.
const isSkippedName = (name) => name === 'node_modules' || name === 'qv_modules' || name.startsWith('.');
// snapshot → { folders, profiles }: the folders its walk entered and every build profile it found
// (string ids), a project's or not.
const walked = new WeakMap();
// snapshot → the stamp of each element file as its build listed it (five per file row: found,
// device, inode, size, mtimeNs), when it was built over a previous index.
const listedStamps = new WeakMap();

function snapshotOf(parts) {
  const s = new Snapshot(parts);
  if (parts.folders instanceof Uint32Array && parts.profiles instanceof Uint32Array) {
    walked.set(s, { folders: parts.folders, profiles: parts.profiles });
  }
  if (parts.fileStamps instanceof BigUint64Array && parts.fileStamps.length === s.count('files') * 5) listedStamps.set(s, parts.fileStamps);
  return s;
}

function identityOf(file) {
  try {
    const st = fs.statSync(file, { bigint: true });
    return [st.dev, st.ino, st.size, st.mtimeNs];
  } catch {
    return null;
  }
}

// How far a file system's modification times may lag the clock (coarse kernel clocks, file
// systems that keep whole seconds or two).
const IDENTITY_CLOCK_SLACK_MS = 2000n;
const IDENTITY_BATCH = 256;

// [path, identity or null when missing] for every path, a batch of stats at a time (by the
// back end where it can: one call per batch instead of a promise per path).
async function identitiesOf(paths, backend) {
  if (backend && backend.stamps) return backend.stamps(paths);
  const out = [];
  for (let i = 0; i < paths.length; i += IDENTITY_BATCH) {
    const batch = paths.slice(i, i + IDENTITY_BATCH);
    const stats = await Promise.all(batch.map((p) => fs.promises.lstat(p, { bigint: true }).catch(() => null)));
    stats.forEach((st, k) => out.push([batch[k], st && [st.dev, st.ino, st.size, st.mtimeNs]]));
  }
  return out;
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
    const since = Date.now();
    const parts = await backend.build(resolved, { ...opts, handle });
    const ws = new Workspace(CONSTRUCT, resolved, snapshotOf(parts), backend, handle, opts);
    ws[RECORD_IDENTITIES](since);
    return ws;
  } catch (err) {
    backend.close(handle);
    throw err;
  }
}

// The files of directory row `dir` of snapshot `s` as listed in it, made once (read only).
const snapshotFileLists = perSnapshot((s) => new Array(s.count('directories')).fill(null));
function snapshotFiles(s, dir) {
  const lists = snapshotFileLists(s);
  let list = lists[dir];
  if (list === null) {
    list = [];
    const start = s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.FILE_START];
    for (let f = start; f < start + s.directories[dir * DIRECTORY.STRIDE + DIRECTORY.FILE_COUNT]; f++) {
      list.push(Object.freeze({ path: s.str(s.files[f * FILE.STRIDE + FILE.PATH]), snapshot: s, start: s.files[f * FILE.STRIDE + FILE.ENTRY_START], count: s.files[f * FILE.STRIDE + FILE.ENTRY_COUNT], baseFile: f }));
    }
    lists[dir] = Object.freeze(list);
  }
  return list;
}

// Where each element file of snapshot `s` is: path → [{ dir, k }] (directory row, position).
const snapshotPaths = perSnapshot((s) => {
  const byPath = new Map();
  for (let d = 0; d < s.count('directories'); d++) {
    snapshotFiles(s, d).forEach((file, k) => {
      const at = byPath.get(file.path);
      if (at) at.push({ dir: d, k });
      else byPath.set(file.path, [{ dir: d, k }]);
    });
  }
  return byPath;
});

module.exports = { openWorkspace, Workspace, AbortError };
