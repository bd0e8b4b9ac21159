'use strict';
// Names of a resource root's 'base' directory that another qualifier directory of the root lacks,
// and names defined twice in one qualifier directory: what `quorin-detect missing` reports and
// Workspace#missing(), #duplicates() and #gapsOf() return. A directory is compared only on the
// element types it defines itself unless `strict` (a "dark" folder holding colours is not
// expected to translate strings). Directories and files are taken by name; names by their first
// definition; a reference text ('app.T.N') is one name even when two (type, name) pairs give it.

// Directories and files by name (UTF-16 units, as JavaScript compares strings).
const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);

// Every (type, name) of the snapshot gets a dense key from its sorted order (ORDER is sorted by
// type, then name), so a directory's names are a stamp per key in a reused array, and only the
// entries reported are made into objects. Files read again since the snapshot (overlays) bring
// small snapshots of their own, whose names are looked up in the snapshot's order once.

const { ENTRY, TYPE, ROOT, DIRECTORY, PROJECT, MODULE, PRODUCT, RESOURCE, SPECIAL_NAMES } = require('./layout');
const pathModule = require('path');
const { encodeKey, keyBuffer, nameIndex } = require('./names');
const { perSnapshot } = require('./per-snapshot');

// Keys of every entry of one snapshot, and of the overlay snapshots shown over it. A key is a
// distinct name of a type (a run of the sorted order, as lib/workspace/names.js finds them):
// the keys of type row t are typeBase[t] + the run's number.
class NameKeys {
  constructor(s) {
    this.s = s;
    this.index = nameIndex(s);
    // The snapshot's keys are its name runs (handed over with the tables): the runs of type row
    // t are numbered from typeBase[t]. Only the type of each row is made here, in one pass.
    const keyOf = s.entryRuns;
    this.typeCount = s.count('types');
    this.typeBase = new Uint32Array(this.typeCount + 1);
    const base = s.count('nameRuns');
    const typeOfRun = new Uint32Array(base);
    for (let t = 0; t < this.typeCount; t++) {
      const [first, last] = this.index.runRange(t);
      this.typeBase[t] = first;
      typeOfRun.fill(t, first, last);
    }
    this.typeBase[this.typeCount] = base;
    const typeOf = new Uint32Array(keyOf.length);
    for (let row = 0; row < keyOf.length; row++) typeOf[row] = typeOfRun[keyOf[row]];
    this.columns = { keyOf, typeOf };
    this.snapshotKeys = base;
    this.keyCount = base;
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
      const t = this.index.typeRow(keyBuffer(), 0, encodeKey(type));
      made.typeOf[row] = t === -1 ? this.#extraType(type) : t;
      made.keyOf[row] = this.#keyId(t, type, name);
    }
    this.overlays.set(o, made);
    return made;
  }

  #extraType(type) {
    let id = this.extraTypes.get(type);
    if (id === undefined) {
      id = this.typeCount + this.extraTypes.size;
      this.extraTypes.set(type, id);
      if (type.includes('.')) this.dotted = true;
    }
    return id;
  }

  // The key of `name` under `type` (type row t, or -1 when the snapshot has no such type).
  #keyId(t, type, name) {
    if (t !== -1) {
      const runs = this.index.runs(t);
      const n = encodeKey(name);
      const r = this.index.lowerRun(runs, keyBuffer(), 0, n);
      if (r < runs.names.length && this.index.compare(runs.names[r], keyBuffer(), 0, n) === 0) return this.typeBase[t] + r;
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
    let t = 0;
    while (this.typeBase[t + 1] <= key) t++;
    return this.index.formats(t, this.index.runs(t), key - this.typeBase[t])[0];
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

const rootOrderCache = new WeakMap(); // snapshot → root rows in report order
const nameKeysOf = perSnapshot((s) => new NameKeys(s));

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

module.exports = { byName, nameKeysOf, rootsInReportOrder, missingOfRoot, duplicatesOfRoot };
