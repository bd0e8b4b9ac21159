'use strict';
// The workspace's other text files as they are now: the snapshot's list (in the walk's order)
// with the files made or removed since, kept apart so that no change has to decode or copy the
// whole list. A made file takes its place by the walk's order: pre-order, each folder in its
// listing order.

const fs = require('fs');
const path = require('path');

const UNPLACEABLE = Symbol('unplaceable');

class TextFiles {
  // root: the workspace folder; s: the snapshot whose textFiles table this starts from.
  constructor(root, s) {
    this.root = root;
    this.s = s;
    this.removed = new Set(); // paths of the snapshot's list that are gone
    this.made = []; // { path, at }: at = how many of the snapshot's list come before it
  }

  // Whether the snapshot's list holds `p` (a scan of its bytes, by length first).
  #inSnapshot(p) {
    const s = this.s;
    const key = Buffer.from(p, 'utf8');
    const { textFiles, offsets, bytes } = s;
    for (let t = 0; t < textFiles.length; t++) {
      const id = textFiles[t];
      const start = offsets[id];
      if (offsets[id + 1] - start === key.length && bytes.compare(key, 0, key.length, start, start + key.length) === 0) return true;
    }
    return false;
  }

  has(p) {
    if (this.made.some((m) => m.path === p)) return true;
    return !this.removed.has(p) && this.#inSnapshot(p);
  }

  // The names of the text files right in `folder`.
  childrenOf(folder) {
    const s = this.s;
    const prefix = Buffer.from(folder.endsWith('/') ? folder : `${folder}/`, 'utf8');
    const { textFiles, offsets, bytes } = s;
    const names = new Set();
    for (let t = 0; t < textFiles.length; t++) {
      const start = offsets[textFiles[t]];
      const end = offsets[textFiles[t] + 1];
      if (end - start <= prefix.length || bytes.compare(prefix, 0, prefix.length, start, start + prefix.length) !== 0) continue;
      let deeper = false;
      for (let i = start + prefix.length; i < end && !deeper; i++) deeper = bytes[i] === 0x2f;
      if (deeper) continue;
      const p = s.str(textFiles[t]);
      if (!this.removed.has(p)) names.add(p.slice(prefix.length));
    }
    for (const m of this.made) if (path.dirname(m.path) === folder) names.add(path.basename(m.path));
    return names;
  }

  count() {
    return this.s.count('textFiles') - this.removed.size + this.made.length;
  }

  list(extensions) {
    const s = this.s;
    const keep = (p) => !extensions || extensions.some((x) => p.endsWith(x));
    const out = [];
    let k = 0;
    for (let t = 0; t < s.count('textFiles'); t++) {
      for (; k < this.made.length && this.made[k].at === t; k++) if (keep(this.made[k].path)) out.push(this.made[k].path);
      const p = s.str(s.textFiles[t]);
      if (!this.removed.has(p) && keep(p)) out.push(p);
    }
    for (; k < this.made.length; k++) if (keep(this.made[k].path)) out.push(this.made[k].path);
    return out;
  }

  // Applies `changes` ([path, made]); false (and nothing changed) when a made file's place
  // cannot be told (a file of the list is no longer where the walk found it).
  apply(changes) {
    const removed = new Set(this.removed);
    const made = this.made.slice();
    const before = walkOrder(this.root);
    const s = this.s;
    try {
      for (const [p, isMade] of changes) {
        const k = made.findIndex((m) => m.path === p);
        if (k !== -1) made.splice(k, 1);
        if (!isMade) {
          if (k === -1) removed.add(p);
          continue;
        }
        // A file of the snapshot made again after it was removed stays removed there and is
        // placed anew: its place in the listing may have changed.
        let lo = 0;
        let hi = s.count('textFiles');
        while (lo < hi) {
          const mid = (lo + hi) >>> 1;
          if (before(s.str(s.textFiles[mid]), p)) lo = mid + 1;
          else hi = mid;
        }
        let at = made.findIndex((m) => m.at > lo || (m.at === lo && !before(m.path, p)));
        if (at === -1) at = made.length;
        made.splice(at, 0, { path: p, at: lo });
      }
    } catch (err) {
      if (err === UNPLACEABLE) return false;
      throw err;
    }
    this.removed = removed;
    this.made = made;
    return true;
  }
}

// Whether file `a` comes before file `b` in a walk of `root` now (both below it). Throws
// UNPLACEABLE when a folder on the way does not list one of them.
function walkOrder(root) {
  const listings = new Map(); // folder → name → position in its listing
  const positionIn = (folder, name) => {
    let names = listings.get(folder);
    if (!names) {
      names = new Map();
      try {
        const dir = fs.opendirSync(folder);
        try {
          for (let d, k = 0; (d = dir.readSync()) !== null; k++) names.set(d.name, k);
        } finally {
          dir.closeSync();
        }
      } catch {
        // unreadable: nothing in it can be placed
      }
      listings.set(folder, names);
    }
    const at = names.get(name);
    if (at === undefined) throw UNPLACEABLE;
    return at;
  };
  return (a, b) => {
    const ra = path.relative(root, a).split(path.sep);
    const rb = path.relative(root, b).split(path.sep);
    let i = 0;
    while (i < ra.length - 1 && i < rb.length - 1 && ra[i] === rb[i]) i++;
    if (ra[i] === rb[i]) return false; // the same file
    const folder = path.join(root, ...ra.slice(0, i));
    return positionIn(folder, ra[i]) < positionIn(folder, rb[i]);
  };
}

module.exports = { TextFiles };
