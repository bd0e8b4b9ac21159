'use strict';
// Order-independent checksum of found items, the same as the native floor computes: each item
// is a list of 32-bit numbers (texts as their code points, 0xffffffff between fields), hashed
// twice; the hashes are summed modulo 2^32, so the order in which items are found is irrelevant.
class Sum {
  constructor() { this.count = 0; this.a = 0; this.b = 0; this.h1 = 0; this.h2 = 0; }
  begin() { this.h1 = 2166136261; this.h2 = 0x9747b28c; }
  num(x) {
    this.h1 = Math.imul(this.h1 ^ x, 16777619) >>> 0;
    const t = Math.imul((this.h2 + x) >>> 0, 0x9e3779b1) >>> 0;
    this.h2 = ((t << 13) | (t >>> 19)) >>> 0;
  }
  text(s) { for (const ch of s) this.num(ch.codePointAt(0)); }
  end() { this.a = (this.a + this.h1) >>> 0; this.b = (this.b + this.h2) >>> 0; this.count++; }
  hex() { return this.a.toString(16).padStart(8, '0') + this.b.toString(16).padStart(8, '0'); }
}

function projectSum(paths) {
  const s = new Sum();
  for (const p of paths) { s.begin(); s.text(p); s.end(); }
  return s;
}

// refs: flat arrays filled during the timed part, hashed afterwards.
function refSum(types, names, positions) {
  const s = new Sum();
  for (let i = 0; i < types.length; i++) {
    s.begin();
    s.text(types[i]);
    s.num(0xffffffff);
    s.text(names[i]);
    s.num(0xffffffff);
    for (let k = 0; k < 4; k++) s.num(positions[4 * i + k]);
    s.end();
  }
  return s;
}

module.exports = { Sum, projectSum, refSum };
