'use strict';
// Values derived from a snapshot once and kept as long as it lives (search indexes, keys,
// entries made): `perSnapshot(make)` gives a function returning `make(s)` made on first use.

function perSnapshot(make) {
  const made = new WeakMap();
  return (s) => {
    let value = made.get(s);
    if (value === undefined) {
      value = make(s);
      made.set(s, value);
    }
    return value;
  };
}

module.exports = { perSnapshot };
