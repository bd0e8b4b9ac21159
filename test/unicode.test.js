'use strict';
// The Unicode algorithms of src/utils/unicode/ (case mappings, Alphabetic, general categories,
// NFC, Punycode, UTS #46 ToASCII), run through a small native probe (test/native/), against
// NormalizationTest and RFC 3492's samples, and, where the JavaScript engine has the same Unicode
// version as the tables, against the engine code point by code point.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Uri } = require('..');
const { seededRandom, runTool, nativeProbe } = require('./helpers');

const TABLES_VERSION = '17.0';
const sameUnicode = process.versions.unicode === TABLES_VERSION;
const engineSkip = !sameUnicode &&
  `the JavaScript engine has Unicode ${process.versions.unicode}, the tables ${TABLES_VERSION}`;

const run = runTool;
let probe = null;
function buildProbe() {
  probe = nativeProbe('unicode_probe');
}

const hex = (text) => Array.from(text, (ch) => ch.codePointAt(0).toString(16).toUpperCase()).join(',');
const fromHex = (list) => (list === '' ? '' : String.fromCodePoint(...list.split(',').map((h) => parseInt(h, 16))));

// Runs "<operation> <argument>" lines through the probe; null for a failure.
function probeLines(requests) {
  buildProbe();
  const output = run(probe, ['lines'], requests.map(([op, arg]) => `${op} ${arg}\n`).join(''));
  const lines = output.split('\n');
  assert.equal(lines.length, requests.length + 1);
  return lines.slice(0, -1).map((line) => (line === '!' ? null : line.slice(1)));
}

// A fixed-seed generator, so a failure is reproducible from the seed.
function generator(seed) {
  const next = seededRandom(seed);
  return { next, pick: (list) => list[Math.floor(next() * list.length)] };
}

const CATEGORIES = ['Cn', 'Lu', 'Ll', 'Lt', 'Lm', 'Lo', 'Mn', 'Mc', 'Me', 'Nd', 'Nl', 'No', 'Pc', 'Pd', 'Ps', 'Pe',
  'Pi', 'Pf', 'Po', 'Sm', 'Sc', 'Sk', 'So', 'Zs', 'Zl', 'Zp', 'Cc', 'Cf', 'Cs', 'Co'];

test('every code point: case mappings, Alphabetic, general category and NFC agree with the JavaScript engine', { skip: engineSkip }, () => {
  buildProbe();
  const lines = run(probe, ['table']).split('\n');
  const category = Object.fromEntries(CATEGORIES.map((name) => [name, new RegExp(`^\\p{gc=${name}}$`, 'u')]));
  const alphabetic = /^\p{Alphabetic}$/u;
  const mismatches = [];
  let row = 0;
  for (let cp = 0; cp <= 0x10FFFF; cp++) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const ch = String.fromCodePoint(cp);
    const [gc, alpha, lower, upper, nfc] = lines[row++].split(' ');
    const want = [alphabetic.test(ch) ? '1' : '0', hex(ch.toLowerCase()), hex(ch.toUpperCase()), hex(ch.normalize('NFC'))];
    const got = [alpha, lower, upper, nfc];
    // The categories partition the code points: matching the one named is matching only it.
    if (!category[gc]?.test(ch) || want.join(' ') !== got.join(' ')) {
      mismatches.push({ cp: cp.toString(16), gc, want, got });
      if (mismatches.length > 20) break;
    }
  }
  assert.deepEqual(mismatches, []);
  assert.equal(row, 0x110000 - 0x800);
});

test('seeded strings: contextual case mappings and NFC of mark and jamo sequences agree with the engine', { skip: engineSkip }, () => {
  const rnd = generator(20261221);
  // Final sigma around cased letters, case-ignorable marks and punctuation; ß, ﬃ, İ and the
  // Greek letters with iota subscript that upper-case to several code points.
  const casePieces = ['\u03A3', '\u03A3', '\u03C3', '\u03C2', 'A', 'a', '\u0391', '\u03B1', '\u00DF', '\uFB03', '\u0130',
    '\u0049', '\u0069', '\u0301', '\u0345', "'", '.', ' ', '\u00AD', '\u1F80', '\u1FB3', '\u0149', '\u01F0',
    '\u{10400}', '\u{1E900}', '1', '\u2C2F', '\u1E9E'];
  // Marks of several combining classes (including 0 and blocked ones), bases that compose,
  // conjoining jamo and precomposed syllables.
  const nfcPieces = ['a', 'e', 'o', 'A', '\u00C5', '\u212B', '\u0300', '\u0301', '\u0302', '\u0308', '\u0323', '\u0327',
    '\u031B', '\u0345', '\u05B0', '\u0F71', '\u0F72', '\u0F74', '\u0F80', '\u1100', '\u1161', '\u11A8', '\u11A7',
    '\u1175', '\uAC00', '\uAC01', '\uD4DB', '\u0B47', '\u0B3E', '\u0B57', '\u09C7', '\u09BE', '\u1B05', '\u1B35',
    '\u0344', '\u0958', '\u{1D15E}', '\u{1D165}', '\u{11099}', '\u{110BA}', '\u3099', '\u304B', '\u{16D67}',
    // Marks new in 17.0, whose classes the generator lists itself (230, 220, 234, 220, 0, 230),
    // and marks of the classes near them (232, 233, 234).
    '\u1ACF', '\u1ADD', '\u1AEB', '\u{10EFA}', '\u{11B60}', '\u{1E6E3}', '\u0315', '\u035C', '\u035D'];
  const make = (pieces) => {
    let s = '';
    const n = 1 + Math.floor(rnd.next() * 8);
    for (let i = 0; i < n; i++) s += rnd.pick(pieces);
    return s;
  };
  const cases = [];
  for (let i = 0; i < 3000; i++) {
    const c = make(casePieces);
    cases.push(['lower', c, c.toLowerCase()], ['upper', c, c.toUpperCase()]);
    const n = make(nfcPieces);
    cases.push(['nfc', n, n.normalize('NFC')]);
  }
  const results = probeLines(cases.map(([op, text]) => [op, hex(text)]));
  const mismatches = [];
  cases.forEach(([op, text, want], i) => {
    if (results[i] !== hex(want)) mismatches.push({ op, text: hex(text), want: hex(want), got: results[i] });
  });
  assert.deepEqual(mismatches.slice(0, 20), []);
});

test('NormalizationTest: the NFC column of every case', () => {
  const file = path.join(__dirname, 'data', 'unicode', 'NormalizationTest-NFC.txt');
  const cases = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l && !l.startsWith('#'))
    .map((line) => line.split(';').map((column) => column.split(' ').map((h) => parseInt(h, 16).toString(16).toUpperCase()).join(',')));
  assert.ok(cases.length > 19000);
  const results = probeLines(cases.flatMap(([source, nfc]) => [['nfc', source], ['nfc', nfc]]));
  const mismatches = [];
  cases.forEach(([source, nfc], i) => {
    // NFC(source) and NFC(NFC(source)) are both the NFC column.
    if (results[2 * i] !== nfc || results[2 * i + 1] !== nfc) mismatches.push({ source, nfc, got: results[2 * i] });
  });
  assert.deepEqual(mismatches.slice(0, 20), []);
});

test('Punycode: the samples of RFC 3492 both ways, and the overflow checks', () => {
  // RFC 3492 section 7.1 (A, B, L, M, S), with the basic code points as the RFC writes them.
  const samples = [
    ['\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F', 'egbpdaj6bu4bxfgehfvwxn'],
    ['\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587', 'ihqwcrb4cv8a8dqg056pqjye'],
    ['3\u5E74B\u7D44\u91D1\u516B\u5148\u751F', '3B-ww4c5e180e575a65lsy2b'],
    ['\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS', '-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n'],
    ['-> $1.00 <-', '-> $1.00 <--'],
    ['b\u00FCcher', 'bcher-kva'],
    ['', ''],
  ];
  const results = probeLines(samples.flatMap(([unicode, ace]) => [['punycode-encode', hex(unicode)], ['punycode-decode', ace]]));
  samples.forEach(([unicode, ace], i) => {
    assert.equal(results[2 * i], ace, `encode ${ace}`);
    assert.equal(results[2 * i + 1], hex(unicode), `decode ${ace}`);
  });
  // Failures: digits past the end, a non-digit, a non-basic code point before the delimiter,
  // a delta beyond 32 bits, a surrogate (U+D800) and the first value past U+10FFFF ("dn32g" is
  // U+10FFFF itself).
  assert.deepEqual(probeLines([['punycode-decode', 'dn32g']]), ['10FFFF']);
  const failing = ['z', 'b!', '\u00FC-a', 'zzzzzzzzzzzzzzzzzz', 'ib9b', 'en32g'];
  const decoded = probeLines(failing.map((ace) => ['punycode-decode', ace]));
  assert.deepEqual(decoded.map((r, i) => (r === null ? null : failing[i])), failing.map(() => null));
  // A label whose delta passes 32 bits cannot be encoded: after 4,000 code points the step to
  // U+10FFFF counts (0x10FFFF - 0x80) * 4,001. With 3,000 it still fits.
  const [overflow, fits] = probeLines([['punycode-encode', hex('\u0080'.repeat(4000) + '\u{10FFFF}')],
    ['punycode-encode', hex('\u0080'.repeat(3000) + '\u{10FFFF}')]]);
  assert.equal(overflow, null);
  assert.equal(typeof fits, 'string');
});

test('the empty domain: UTS #46 ToASCII gives the empty text, domain to ASCII refuses it', () => {
  // IdnaTestV2's one entry that host parsing cannot reach (a URL with an empty host fails).
  const entry = JSON.parse(fs.readFileSync(path.join(__dirname, 'data', 'url', 'IdnaTestV2.json'), 'utf8'))
    .find((e) => typeof e === 'object' && e.input === '');
  assert.equal(entry.output, '');
  // Only ignored code points (U+00AD SOFT HYPHEN, U+200B ZERO WIDTH SPACE) leave the same.
  assert.deepEqual(probeLines([['uts46', ''], ['domain', ''], ['uts46', hex('\u00AD\u200B')], ['domain', hex('\u00AD')]]),
    [entry.output, null, '', null]);
});

test('bidi and joiner rules of domain to ASCII, through host parsing', () => {
  // IdnaTestV2 as published leaves the bidi cases out, so they are here.
  // The refusals follow RFC 5893's six rules (Node 20's URL does not apply rules 1, 5 and 6).
  const cases = [
    ['\u05D0\u05D1.com', 'xn--4dbc.com'],               // an RTL label beside an LTR one
    ['\u05D0\u05D11.com', 'xn--1-zhcd.com'],            // an RTL label may end with EN
    ['1\u05D0.com', null],                               // rule 1: begins with EN
    ['\u05D0.1.com', null],                              // rule 1: an all-digit label of a bidi domain
    ['\u05D0a.com', null],                               // rule 2: L in an RTL label
    ['\u05D0\u05B0.com', 'xn--7cb7d.com'],              // rule 3: NSM after the last R
    ['\u05D0-.com', null],                               // rule 3: ends with ES
    ['\u0627\u0661\u0031.com', null],                  // rule 4: AN with EN
    ['\u05D0\u0661\u06F1.com', null],                  // rule 4: AN with EN (EXTENDED ARABIC-INDIC is EN)
    ['\u0627\u0661.com', 'xn--mgb0j.com'],              // AN alone is fine
    ['\u0627\u06F1.com', 'xn--mgb81b.com'],             // EN alone too
    ['a\u05D0.com', null],                               // rule 5: R in an LTR label of a bidi domain
    ['a1.\u05D0', 'a1.xn--4db'],                         // rule 6: an LTR label may end with EN
    ['a-.\u05D0', null],                                 // rule 6: an LTR label ending with ES
    ['a-.b', 'a-.b'],                                     // no RTL label: no bidi rule at all
    ['\u00E0-.b', 'xn----rfa.b'],
    ['\u0915\u094D\u200D\u0937.in', 'xn--11b2ezcw70k.in'], // ZWJ after a virama
    ['a\u200Db.com', null],                              // ZWJ elsewhere
    ['\u0628\u200C\u0628.com', 'xn--ngba799q.com'],    // ZWNJ between dual-joining letters
    ['a\u200Cb.com', null],                              // ZWNJ between non-joining letters
  ];
  const got = cases.map(([input]) => {
    const uri = Uri.parse(`https://${input}/`);
    return uri.toString() === 'file:///' ? null : uri.host;
  });
  assert.deepEqual(got, cases.map(([, output]) => output));
});
