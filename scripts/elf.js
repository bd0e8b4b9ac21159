'use strict';
// What a Linux binary asks of the system that loads it, read with binutils: the libraries it
// names (NEEDED, from `readelf --dynamic`) and the symbol versions it needs from each (the
// version needs that the loader checks, from `readelf --version-info`, with the symbols behind
// them from `objdump --dynamic-syms`). The prebuild must load wherever glibc is GLIBC_FLOOR or
// newer, so it may need nothing but glibc's own libraries and no version above the floor; and it
// must export nothing but its Node-API entry points (read from `objdump --dynamic-syms` too).

const { execFileSync } = require('child_process');

const GLIBC_FLOOR = '2.28';
// glibc's own libraries on x86-64 (before glibc 2.34 merged most of them into libc.so.6).
const GLIBC_LIBRARIES = ['libc.so.6', 'libm.so.6', 'ld-linux-x86-64.so.2', 'libpthread.so.0', 'libdl.so.2', 'librt.so.1'];

const run = (tool, args) => execFileSync(tool, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });

// Compares dotted version numbers ("2.2.5" < "2.28").
function compareVersions(a, b) {
  const x = a.split('.').map(Number);
  const y = b.split('.').map(Number);
  for (let i = 0; i < Math.max(x.length, y.length); i += 1) {
    if ((x[i] || 0) !== (y[i] || 0)) return (x[i] || 0) - (y[i] || 0);
  }
  return 0;
}

// The symbols a Node-API addon exports: its entry points.
const ADDON_EXPORTS = ['napi_register_module_v1', 'node_api_module_get_api_version_v1'];

// { needed: ['libc.so.6', ...], versions: [{ file, name }], symbols: Map(version name -> [symbol]),
//   exported: [symbol] }
function readRequirements(binary) {
  const needed = [...run('readelf', ['--dynamic', '--wide', binary]).matchAll(/\(NEEDED\)\s+Shared library: \[([^\]]+)\]/g)]
    .map((m) => m[1]);
  const versions = [];
  let file = null;
  for (const line of run('readelf', ['--version-info', '--wide', binary]).split('\n')) {
    const library = /^\s*0x[0-9a-f]+:\s+Version: \d+\s+File: (\S+)/.exec(line) || /^\s*[0-9a-f]+:\s+Version: \d+\s+File: (\S+)/.exec(line);
    if (library) {
      file = library[1];
      continue;
    }
    const version = /^\s*0x[0-9a-f]+:\s+Name: (\S+)\s+Flags/.exec(line);
    if (version && file) versions.push({ file, name: version[1] });
  }
  const symbols = new Map();
  const exported = [];
  for (const line of run('objdump', ['--dynamic-syms', '--wide', binary]).split('\n')) {
    // address, binding flags (g global, u unique, w weak), type, section, size, version, name
    const defined = /^[0-9a-f]+\s([gu ])([w ])\s+\S*\s+(\S+)\s+[0-9a-f]+\s+(?:\S+\s+)?(\S+)\s*$/.exec(line);
    if (defined && defined[3] !== '*UND*' && (defined[1] !== ' ' || defined[2] === 'w')) exported.push(defined[4]);
    const m = /\*UND\*\s+[0-9a-f]+\s+\(?([A-Za-z_]+[0-9][0-9.]*)\)?\s+(\S+)\s*$/.exec(line);
    if (!m) continue;
    if (!symbols.has(m[1])) symbols.set(m[1], []);
    symbols.get(m[1]).push(m[2]);
  }
  return { needed, versions, symbols, exported };
}

// What keeps the binary from loading on every glibc GLIBC_FLOOR or newer: one line per fault,
// none when it loads there.
function portabilityFaults(binary) {
  const { needed, versions, symbols, exported } = readRequirements(binary);
  const faults = [];
  // An exported symbol can be interposed: a C++ runtime function of the addon's own would then
  // run as another copy's that the host loaded, mixing the two runtimes' allocations.
  const extra = exported.filter((name) => !ADDON_EXPORTS.includes(name));
  if (extra.length) faults.push(`exports ${extra.length} symbols besides the Node-API entry points: ${extra.slice(0, 5).join(', ')}`);
  for (const library of needed) {
    if (!GLIBC_LIBRARIES.includes(library)) faults.push(`needs ${library}, which is not part of glibc`);
  }
  for (const { file, name } of versions) {
    const glibc = /^GLIBC_(\d+(?:\.\d+)*)$/.exec(name);
    if (glibc && compareVersions(glibc[1], GLIBC_FLOOR) <= 0) continue;
    const users = (symbols.get(name) || []).join(', ') || 'unknown symbols';
    faults.push(glibc
      ? `needs ${name} from ${file} (newer than GLIBC_${GLIBC_FLOOR}): ${users}`
      : `needs ${name} from ${file}: ${users}`);
  }
  return faults;
}

// The newest glibc version the binary needs ("2.17").
function newestGlibc(binary) {
  return readRequirements(binary).versions.map((v) => /^GLIBC_(\d+(?:\.\d+)*)$/.exec(v.name)).filter(Boolean)
    .map((m) => m[1]).sort(compareVersions).pop() || null;
}

module.exports = { GLIBC_FLOOR, GLIBC_LIBRARIES, ADDON_EXPORTS, readRequirements, portabilityFaults, newestGlibc };
