'use strict';
// Names of a resource root's 'base' directory that another qualifier directory of the root lacks,
// and names defined twice in one qualifier directory: what `quorin-detect missing` reports and
// Workspace#missing() and #duplicates() return.
//
// Input: roots, each { directories: [{ name, special, files: [{ path, entries }] }] } in the order
// reports should come, every entry { reference, type, name }. A directory is compared only on the
// element types it defines itself unless `strict` (a "dark" folder holding colours is not expected
// to translate strings).

function namesOf(directory) {
  const map = new Map();
  for (const file of directory.files) {
    for (const entry of file.entries) {
      const defs = map.get(entry.reference);
      if (defs) defs.push({ entry, file });
      else map.set(entry.reference, [{ entry, file }]);
    }
  }
  return map;
}

// Returns { missing: [{ root, directory, reference, base, baseFile, file }],
//           duplicates: [{ root, directory, reference, definitions: [{ entry, file }] }] } per root.
function checkRoot(root, strict) {
  const missing = [];
  const duplicates = [];
  const base = root.directories.find((d) => d.special === 'base');
  const baseNames = base ? namesOf(base) : new Map();
  for (const directory of root.directories) {
    const own = namesOf(directory);
    for (const [reference, definitions] of own) {
      if (definitions.length > 1) duplicates.push({ root, directory, reference, definitions });
    }
    if (!base || directory === base || directory.special) continue;
    const types = new Set([...own.values()].map((defs) => defs[0].entry.type));
    for (const [reference, defs] of baseNames) {
      const type = defs[0].entry.type;
      if (own.has(reference) || (!strict && !types.has(type))) continue;
      // Where the name would go: the directory's first file that defines the same type.
      const file = directory.files.find((f) => f.entries.some((e) => e.type === type));
      missing.push({ root, directory, reference, base: defs[0].entry, baseFile: defs[0].file, file: file || null });
    }
  }
  return { missing, duplicates };
}

const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

// --- the same reports straight from an index snapshot's tables ---------------------------------
//
// Every (type, name) of the snapshot gets a dense key from its sorted order (ORDER is sorted by
// type, then name), so a directory's names are a stamp per key in a reused array, and only the
// entries reported are made into objects. Files read again since the snapshot (overlays) bring
// small snapshots of their own, whose names are looked up in the snapshot's order once.

const { ENTRY, TYPE, ROOT, DIRECTORY, PROJECT, MODULE, PRODUCT, RESOURCE, SPECIAL_NAMES } = require('./layout');
const pathModule = require('path');

// Keys of every entry of one snapshot, and of the overlay snapshots shown over it.
class NameKeys {
  constructor(s) {
    this.s = s;
    const entries = s.count('entries');
    const keyOf = new Uint32Array(entries);
    const typeOf = new Uint32Array(entries);
    // The name column read in row order first: ORDER visits rows at random, and a compact
    // column stays in the cache where the wide entry rows do not.
    const nameOf = new Uint32Array(entries);
    for (let row = 0, at = ENTRY.NAME; row < entries; row++, at += ENTRY.STRIDE) nameOf[row] = s.entries[at];
    const { order, types } = s;
    this.keyStart = []; // key → its first position in ORDER (keys of the snapshot only)
    let key = -1;
    for (let t = 0; t < s.count('types'); t++) {
      const start = types[t * TYPE.STRIDE + TYPE.ORDER_START];
      const end = start + types[t * TYPE.STRIDE + TYPE.ORDER_COUNT];
      let lastName = -1;
      for (let k = start; k < end; k++) {
        const row = order[k];
        const name = nameOf[row];
        if (name !== lastName && (lastName === -1 || !sameString(s, name, lastName))) {
          key += 1;
          this.keyStart.push(k);
        }
        lastName = name;
        keyOf[row] = key;
        typeOf[row] = t;
      }
    }
    this.columns = { keyOf, typeOf };
    this.snapshotKeys = key + 1;
    this.keyCount = key + 1;
    this.typeCount = s.count('types');
    this.extraKeys = new Map(); // `${type}\0${name}` → key, for names only overlays hold
    this.extraTypes = new Map(); // type → type id, for types only overlays hold
    this.extraNames = []; // key - snapshotKeys → [type, name]
    this.overlays = new WeakMap(); // overlay snapshot → { keyOf, typeOf }
    // A type holding '.' makes 'app.T.N' ambiguous: keys of one reference text are then merged.
    this.dotted = false;
    for (let t = 0; t < this.typeCount && !this.dotted; t++) this.dotted = s.str(s.types[t * TYPE.STRIDE + TYPE.TYPE]).includes('.');
    this.merged = null; // reference text → key, and key → merged key, once dotted
    this.mergedOf = null;
    // Scratch stamps reused by every query (a query bumps `generation` instead of clearing).
    this.generation = 0;
    this.keyStamp = new Uint32Array(0);
    this.keyMark = new Uint32Array(0);
    this.keyPosition = new Uint32Array(0);
    this.typeStamp = new Uint32Array(0);
    this.typeFileStamp = new Uint32Array(0);
    this.typeFile = new Uint32Array(0);
  }

  // { keyOf, typeOf } over the rows of snapshot `o` (the snapshot itself or an overlay): the key
  // of each row's (type, name) and the row of its type in TYPE (or an id past them).
  of(o) {
    if (o === this.s) return this.columns;
    let made = this.overlays.get(o);
    if (made) return made;
    const n = o.count('entries');
    made = { keyOf: new Uint32Array(n), typeOf: new Uint32Array(n) };
    for (let row = 0; row < n; row++) {
      const type = o.str(o.entries[row * ENTRY.STRIDE + ENTRY.TYPE]);
      const name = o.str(o.entries[row * ENTRY.STRIDE + ENTRY.NAME]);
      made.typeOf[row] = this.#typeId(type);
      made.keyOf[row] = this.#keyId(type, name);
    }
    this.overlays.set(o, made);
    return made;
  }

  #typeId(type) {
    const t = typeRow(this.s, Buffer.from(type, 'utf8'));
    if (t !== -1) return t;
    let id = this.extraTypes.get(type);
    if (id === undefined) {
      id = this.typeCount + this.extraTypes.size;
      this.extraTypes.set(type, id);
      if (type.includes('.')) this.dotted = true;
    }
    return id;
  }

  #keyId(type, name) {
    const s = this.s;
    const t = typeRow(s, Buffer.from(type, 'utf8'));
    if (t !== -1) {
      const start = s.types[t * TYPE.STRIDE + TYPE.ORDER_START];
      const end = start + s.types[t * TYPE.STRIDE + TYPE.ORDER_COUNT];
      const key = Buffer.from(name, 'utf8');
      const k = lowerName(s, start, end, key);
      if (k < end && s.compareKey(s.entries[s.order[k] * ENTRY.STRIDE + ENTRY.NAME], key) === 0) return this.columns.keyOf[s.order[k]];
    }
    const text = `${type}\0${name}`;
    let id = this.extraKeys.get(text);
    if (id === undefined) {
      id = this.keyCount;
      this.keyCount += 1;
      this.extraKeys.set(text, id);
      this.extraNames.push([type, name]);
    }
    return id;
  }

  // The key standing for every key of the same reference text.
  merge(key) {
    if (!this.dotted) return key;
    if (this.merged === null) {
      this.merged = new Map();
      this.mergedOf = new Int32Array(0);
    }
    if (this.mergedOf.length <= key) {
      const grown = new Int32Array(Math.max(this.keyCount, key + 1)).fill(-1);
      grown.set(this.mergedOf);
      this.mergedOf = grown;
    }
    let m = this.mergedOf[key];
    if (m === -1) {
      const text = this.#referenceText(key);
      m = this.merged.get(text);
      if (m === undefined) {
        m = key;
        this.merged.set(text, m);
      }
      this.mergedOf[key] = m;
    }
    return m;
  }

  #referenceText(key) {
    if (key >= this.snapshotKeys) {
      const [type, name] = this.extraNames[key - this.snapshotKeys];
      return `app.${type}.${name}`;
    }
    const s = this.s;
    const row = s.order[this.keyStart[key]];
    return `app.${s.str(s.entries[row * ENTRY.STRIDE + ENTRY.TYPE])}.${s.str(s.entries[row * ENTRY.STRIDE + ENTRY.NAME])}`;
  }

  // A new generation of the scratch stamps, sized for every key and type known now.
  next() {
    if (this.keyStamp.length < this.keyCount) {
      const size = Math.max(this.keyCount, this.keyStamp.length * 2);
      this.keyStamp = new Uint32Array(size);
      this.keyMark = new Uint32Array(size);
      this.keyPosition = new Uint32Array(size);
      this.generation = 0;
    }
    const types = this.typeCount + this.extraTypes.size;
    if (this.typeStamp.length < types) {
      this.typeStamp = new Uint32Array(types * 2);
      this.typeFileStamp = new Uint32Array(types * 2);
      this.typeFile = new Uint32Array(types * 2);
      this.generation = 0;
    }
    if (this.generation === 0 || this.generation === 0xffffffff) {
      for (const a of [this.keyStamp, this.keyMark, this.typeStamp, this.typeFileStamp]) a.fill(0);
      this.generation = 0;
    }
    this.generation += 1;
    return this.generation;
  }
}

function sameString(s, a, b) {
  const start = s.offsets[a];
  const length = s.offsets[a + 1] - start;
  if (s.offsets[b + 1] - s.offsets[b] !== length) return false;
  return s.bytes.compare(s.bytes, s.offsets[b], s.offsets[b + 1], start, start + length) === 0;
}

// Row of TYPE whose type is the UTF-8 bytes `key`, or -1.
function typeRow(s, key) {
  let lo = 0;
  let hi = s.count('types');
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const c = s.compareKey(s.types[mid * TYPE.STRIDE + TYPE.TYPE], key);
    if (c < 0) lo = mid + 1;
    else if (c > 0) hi = mid;
    else return mid;
  }
  return -1;
}

// First position in ORDER[start, end) whose name is not below the UTF-8 bytes `key`.
function lowerName(s, start, end, key) {
  let lo = start;
  let hi = end;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (s.compareKey(s.entries[s.order[mid] * ENTRY.STRIDE + ENTRY.NAME], key) < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const nameKeysCache = new WeakMap(); // snapshot → NameKeys
const rootOrderCache = new WeakMap(); // snapshot → root rows in report order

function nameKeysOf(s) {
  let keys = nameKeysCache.get(s);
  if (!keys) {
    keys = new NameKeys(s);
    nameKeysCache.set(s, keys);
  }
  return keys;
}

// Root rows in the order reports come: projects by their path relative to the workspace folder,
// their roots in tree order, each root path once.
function rootsInReportOrder(s, folder) {
  let rows = rootOrderCache.get(s);
  if (rows) return rows;
  const projects = [];
  for (let p = 0; p < s.count('projects'); p++) {
    projects.push({ p, rel: pathModule.relative(folder, s.str(s.projects[p * PROJECT.STRIDE + PROJECT.FOLDER])) || '.' });
  }
  projects.sort((a, b) => (a.rel < b.rel ? -1 : a.rel > b.rel ? 1 : 0));
  const seen = new Set();
  rows = [];
  for (const { p } of projects) {
    const pp = p * PROJECT.STRIDE;
    for (let m = s.projects[pp + PROJECT.MODULE_START]; m < s.projects[pp + PROJECT.MODULE_START] + s.projects[pp + PROJECT.MODULE_COUNT]; m++) {
      const mm = m * MODULE.STRIDE;
      for (let q = s.modules[mm + MODULE.PRODUCT_START]; q < s.modules[mm + MODULE.PRODUCT_START] + s.modules[mm + MODULE.PRODUCT_COUNT]; q++) {
        const qq = q * PRODUCT.STRIDE;
        for (let r = s.products[qq + PRODUCT.RESOURCE_START]; r < s.products[qq + PRODUCT.RESOURCE_START] + s.products[qq + PRODUCT.RESOURCE_COUNT]; r++) {
          const root = s.resources[r * RESOURCE.STRIDE + RESOURCE.ROOT];
          const rootPath = s.str(s.roots[root * ROOT.STRIDE + ROOT.FOLDER]);
          if (seen.has(rootPath)) continue;
          seen.add(rootPath);
          rows.push(root);
        }
      }
    }
  }
  rootOrderCache.set(s, rows);
  return rows;
}

// The directories of root row `r` by name, each with its files (as `at.files` gives them, with
// the keys `k` of their snapshot) by name.
function sortedDirectories(at, r) {
  const s = at.s;
  const dirs = [];
  const start = s.roots[r * ROOT.STRIDE + ROOT.DIRECTORY_START];
  for (let d = start; d < start + s.roots[r * ROOT.STRIDE + ROOT.DIRECTORY_COUNT]; d++) {
    const dd = d * DIRECTORY.STRIDE;
    // Keys of overlays are made here, before a query's stamps are sized and used.
    const files = at.files(d).map((file) => ({
      path: file.path, snapshot: file.snapshot, start: file.start, count: file.count, name: pathModule.basename(file.path), k: at.keys.of(file.snapshot),
    })).sort(byName);
    dirs.push({ d, name: s.str(s.directories[dd + DIRECTORY.NAME]), path: s.str(s.directories[dd + DIRECTORY.FOLDER]), special: SPECIAL_NAMES[s.directories[dd + DIRECTORY.SPECIAL]], files });
  }
  return dirs.sort(byName);
}

// Names of root row `r`'s 'base' directory that its other qualifier directories lack, appended
// to `out`. Reports hold the index's own (frozen, shared) entry objects, as lookup() gives them. `at` gives the snapshot `s`, the current files of a directory (`files(d)`), the entry
// object of a row (`entry(d, filePath, snapshot, row)`) and the NameKeys of `s` (`keys`).
function missingOfRoot(at, r, strict, out) {
  const { s, keys } = at;
  const dirs = sortedDirectories(at, r);
  const base = dirs.find((d) => d.special === 'base');
  if (!base) return;
  const { dotted } = keys; // known once the directories' overlays have keys
  const rootPath = s.str(s.roots[r * ROOT.STRIDE + ROOT.FOLDER]);
  // Base's names at their first definition, in file order.
  const names = [];
  let g = keys.next();
  for (const file of base.files) {
    const { k } = file;
    for (let row = file.start; row < file.start + file.count; row++) {
      const key = dotted ? keys.merge(k.keyOf[row]) : k.keyOf[row];
      if (keys.keyStamp[key] === g) continue;
      keys.keyStamp[key] = g;
      names.push({ key, type: k.typeOf[row], file, row, entry: null });
    }
  }
  if (names.length === 0) return;
  for (const dir of dirs) {
    if (dir === base || dir.special) continue;
    g = keys.next();
    const { keyStamp, typeStamp, typeFileStamp, typeFile } = keys;
    dir.files.forEach((file, index) => {
      const { k } = file;
      for (let row = file.start; row < file.start + file.count; row++) {
        const key = dotted ? keys.merge(k.keyOf[row]) : k.keyOf[row];
        const type = k.typeOf[row];
        // A directory is compared on the types of its names' first definitions.
        if (keyStamp[key] !== g) {
          keyStamp[key] = g;
          typeStamp[type] = g;
        }
        if (typeFileStamp[type] !== g) {
          typeFileStamp[type] = g;
          typeFile[type] = index;
        }
      }
    });
    for (const name of names) {
      if (keyStamp[name.key] === g || (!strict && typeStamp[name.type] !== g)) continue;
      if (name.entry === null) name.entry = at.entry(base.d, name.file.path, name.file.snapshot, name.row);
      const { entry } = name;
      // Where the name would go: the directory's first file that defines the same type, if any.
      out.push(typeFileStamp[name.type] === g
        ? { resource: rootPath, qualifierDirectory: dir.name, directory: dir.path, reference: entry.vexFormat, base: entry, file: dir.files[typeFile[name.type]].path }
        : { resource: rootPath, qualifierDirectory: dir.name, directory: dir.path, reference: entry.vexFormat, base: entry });
    }
  }
}

// Names defined more than once in one directory of root row `r`, appended to `out` (see
// missingOfRoot for `at`): directories by name, names by their first definition.
function duplicatesOfRoot(at, r, out) {
  const { s, keys } = at;
  const rootPath = s.str(s.roots[r * ROOT.STRIDE + ROOT.FOLDER]);
  const dirs = sortedDirectories(at, r);
  const { dotted } = keys; // known once the directories' overlays have keys
  for (const dir of dirs) {
    const g = keys.next();
    const { keyStamp, keyMark, keyPosition } = keys;
    const twice = [];
    let position = 0;
    for (const file of dir.files) {
      const { k } = file;
      for (let row = file.start; row < file.start + file.count; row++, position++) {
        const key = dotted ? keys.merge(k.keyOf[row]) : k.keyOf[row];
        if (keyStamp[key] !== g) {
          keyStamp[key] = g;
          keyPosition[key] = position;
        } else if (keyMark[key] !== g) {
          keyMark[key] = g;
          twice.push(key);
        }
      }
    }
    if (twice.length === 0) continue;
    twice.sort((a, b) => keyPosition[a] - keyPosition[b]);
    const definitions = new Map(twice.map((key) => [key, []]));
    for (const file of dir.files) {
      const { k } = file;
      for (let row = file.start; row < file.start + file.count; row++) {
        const key = dotted ? keys.merge(k.keyOf[row]) : k.keyOf[row];
        if (keyMark[key] === g) definitions.get(key).push(at.entry(dir.d, file.path, file.snapshot, row));
      }
    }
    for (const key of twice) {
      const list = definitions.get(key);
      out.push({ resource: rootPath, qualifierDirectory: dir.name, directory: dir.path, reference: list[0].vexFormat, definitions: list, first: list[0], second: list[1] });
    }
  }
}

module.exports = { checkRoot, byName, nameKeysOf, rootsInReportOrder, missingOfRoot, duplicatesOfRoot };
