'use strict';
// The JSON5 reader, seen through ElementJsonFile.parse(): conformance, agreement with the
// reference `json5` package after this system's mappings, and the edges of the value tree.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const JSON5 = require('json5');
const { parseJson5, runScript, seededRandom } = require('./helpers');

const casesFile = path.join(__dirname, 'data', 'json5', 'cases.json');

// The reference package warns about unescaped U+2028/U+2029, which JSON5 allows.
function reference(text) {
  const warn = console.warn;
  console.warn = () => {};
  try {
    return JSON5.parse(text);
  } finally {
    console.warn = warn;
  }
}

// The reference reader's value as this system gives it: non-finite numbers are null, -0 from
// an integer is 0, strings hold no lone surrogates (U+FFFD instead), and object keys come in
// ascending byte order of their UTF-8 form (index-like keys first, as JavaScript orders them).
// String.prototype.toWellFormed, which Node 18 lacks: each lone surrogate becomes U+FFFD.
const wellFormed = (text) => text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');

function mapped(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string') return wellFormed(v);
  if (Array.isArray(v)) return v.map(mapped);
  if (v !== null && typeof v === 'object') {
    const keys = Object.keys(v).sort((a, b) => Buffer.compare(Buffer.from(wellFormed(a)), Buffer.from(wellFormed(b))));
    const out = {};
    for (const k of keys) {
      Object.defineProperty(out, wellFormed(k), { value: mapped(v[k]), enumerable: true, writable: true, configurable: true });
    }
    return out;
  }
  return v;
}
// Key order matters and -0 against 0 does not (integers and doubles look alike in JavaScript).
const canonical = (v) => JSON.stringify(v, (k, x) => (Object.is(x, -0) ? 0 : x));

function parseError(text) {
  try {
    parseJson5(text);
  } catch (e) {
    return e;
  }
  return null;
}

test('conformance suite: JSON and JSON5 documents parse as the reference does, the rest fail', () => {
  const cases = JSON.parse(fs.readFileSync(casesFile, 'utf8'));
  assert.ok(cases.length > 0);
  for (const { name, verdict, text } of cases) {
    if (name.startsWith('todo/')) continue;  // verdicts the suite itself left open
    if (verdict === 'json' || verdict === 'json5') {
      assert.equal(canonical(parseJson5(text)), canonical(mapped(reference(text))), name);
    } else {
      const error = parseError(text);
      assert.ok(error instanceof Error, `${name} (${verdict}) must not parse`);
      assert.equal(error.code, 'GenericFailure', name);
    }
  }
});

// A seeded generator of documents that use every part of the syntax.
function generator(seed) {
  const random = seededRandom(seed);
  const int = (n) => Math.floor(random() * n);
  const pick = (a) => a[int(a.length)];
  const spaces = [' ', '\t', '\n', '\r\n', '\r', '\v', '\f', '\u00a0', '\u2028', '\u2029', '\ufeff', '\u3000', '\u2003', '\u1680'];
  const gap = () => {
    let out = '';
    for (let i = int(3); i > 0; i--) {
      const k = int(6);
      if (k === 0) out += '// note ' + pick(['', 'x', '*/']) + pick(['\n', '\r', '\r\n', '\u2028']);
      else if (k === 1) out += '/* ' + pick(['', '*', '/', '**', 'a\nb']) + ' */';
      else out += pick(spaces);
    }
    return out;
  };
  const pieces = ['a', 'Z', ' ', '\t', 'é', '中', '😀', '\u2028', '\u2029', '\\n', '\\t', '\\b', '\\f', '\\r', '\\v', '\\0',
    '\\\\', '\\/', '\\x41', '\\xe9', '\\u00e9', '\\u4E2D', '\\ud83d\\ude00', '\\uD800', '\\uDFFF', '\\ud800\\u0041', '\\a',
    '\\é', '\\\n', '\\\r\n', '\\\r', '\\\u2028', '\\\u2029', '\\0a', '$'];
  const string = () => {
    const q = pick(['"', "'"]);
    let body = '';
    for (let i = int(6); i > 0; i--) body += pick(pieces);
    return q + body + pick(['', q === '"' ? "'" : '"', '\\' + q]) + q;
  };
  const key = () => {
    const k = int(4);
    if (k === 0) {
      return pick(['a', '$', '_', 'A9', 'é', 'Σx', '中文', '\\u0061b', 'x\\u0031', 'true', 'null', 'Infinity', 'NaN', 'while',
        '__proto__', 'a\u0301', 'a_b$c', 'x\u200d']);
    }
    if (k === 1) return pick(['"10"', "'2'", '"zeta"', '"alpha"', '"__proto__"', '""', '"a b"', '"é"', '"\\u00e9"', '"Z"', '"\\uD800"']);
    return string();
  };
  const number = () => {
    const sign = pick(['', '', '-', '+']);
    switch (int(10)) {
      case 0: return sign + pick(['Infinity', 'NaN']);
      case 1:
        // 2^63 and above without a minus becomes a string here and a number there: left out.
        return sign + pick(['0x', '0X']) + pick(['0', '1f', 'FF', 'dead', '7fffffffffffffff', '1fffffffffffff',
          '10000000000000000', '123456789abcdef0123', sign === '-' ? '8000000000000000' : '7']);
      case 2: return sign + pick(['.5', '5.', '0.', '.0', '1.e3', '1.5E-3', '2e+2', '0e0', '1e400', '1e-400', '123.456', '0.1']);
      case 3: return sign + pick(['9007199254740993', '9223372036854775807', '100000000000000000000000', '0', '18446744073709551616123',
        sign === '-' ? '9223372036854775808' : '1']);
      default: return sign + String(int(1e6));
    }
  };
  const value = (depth) => {
    const k = depth > 4 ? 3 + int(5) : int(8);
    if (k <= 2) {
      const items = [];
      for (let i = int(5); i > 0; i--) {
        items.push(gap() + (k === 2 ? key() + gap() + ':' + gap() : '') + value(depth + 1) + gap());
      }
      let body = items.join(',');
      if (items.length > 0 && random() < 0.4) body += ',' + gap();
      return (k === 2 ? '{' : '[') + gap() + body + (k === 2 ? '}' : ']');
    }
    if (k <= 4) return number();
    if (k === 5) return string();
    return pick(['true', 'false', 'null']);
  };
  return { document: () => gap() + value(0) + gap(), int, pick };
}

test('differential: generated documents read as the reference reader reads them, after the mappings', () => {
  const g = generator(20240613);
  const inserts = ['x', ',', ':', '{', '}', '[', ']', '"', "'", '\\', '/', '*', '.', '-', '+', '0', 'e', '\n', ' ', 'u', '\u2028'];
  for (let i = 0; i < 300; i++) {
    const text = g.document();
    assert.equal(canonical(parseJson5(text)), canonical(mapped(reference(text))), JSON.stringify(text));
    // One edit away, both readers must still agree on whether the text is JSON5.
    const chars = [...text];
    const at = g.int(chars.length + 1);
    const edit = g.int(3);
    if (edit === 0) chars.splice(at, 1);
    else chars.splice(at, edit === 1 ? 0 : 1, g.pick(inserts));
    const mutated = chars.join('');
    let accepted = true;
    try {
      reference(mutated);
    } catch {
      accepted = false;
    }
    assert.equal(parseError(mutated) === null, accepted, JSON.stringify(mutated));
  }
});

test('mappings: integers, floating-point numbers, non-finite numbers and big integers', () => {
  const cases = [
    ['0x10', 16], ['0X1f', 31], ['-0x10', -16], ['+0x10', 16], ['+1', 1], ['.5', 0.5], ['5.', 5], ['-.5', -0.5],
    ['1e3', 1000], ['1.5', 1.5], ['-1', -1], ['-0', 0], ['-0.0', -0], ['-0x0', 0],
    ['Infinity', null], ['-Infinity', null], ['+Infinity', null], ['NaN', null], ['-NaN', null], ['1e400', null],
    ['18446744073709551615', '18446744073709551615'], ['0xFFFFFFFFFFFFFFFF', '18446744073709551615'],
    ['9223372036854775808', '9223372036854775808'], ['9223372036854775807', 9223372036854775807],
    ['9007199254740993', 2 ** 53], ['-9223372036854775808', -(2 ** 63)],
    // Beyond the 64-bit ranges: floating-point numbers, as the reference reader gives.
    ['18446744073709551616', 2 ** 64], ['-9223372036854775809', -(2 ** 63)], ['0x10000000000000000', 2 ** 64],
    ['[1, "a", true, null, {}, []]', [1, 'a', true, null, {}, []]],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseJson5(text), expected, text);
});

test('strings: every escape, line continuations, surrogates and unescaped separators', () => {
  const cases = [
    [String.raw`'\b\f\n\r\t\v\0\'\"\\\/\a'`, '\b\f\n\r\t\v\0\'"\\/a'],
    [String.raw`"\x41\xe9\u00e9\u4E2D"`, 'Aéé中'],
    ['"a\\\nb\\\r\nc\\\rd\\\u2028e\\\u2029f"', 'abcdef'],
    ['"\u2028\u2029\t"', '\u2028\u2029\t'],
    [String.raw`"\ud83d\ude00"`, '😀'],
    ['"\\ud83d\\\n\\ude00"', '😀'],  // a continuation between the halves adds nothing
    [String.raw`"\ud800x\udc00"`, '\ufffdx\ufffd'],
    [String.raw`"\udc00\ud800"`, '\ufffd\ufffd'],
  ];
  for (const [text, expected] of cases) assert.equal(parseJson5(text), expected, text);
  for (const text of ['"\\01"', '"\\1"', '"\\x4"', '"\\u12"', '"a\nb"', '"a\rb"', '"abc']) {
    assert.ok(parseError(text) instanceof Error, text);
  }
});

test('member names: identifiers with Unicode letters and escapes; keys in byte order; last duplicate wins', () => {
  assert.deepEqual(Object.keys(parseJson5('{zeta: 1, alpha: 2, "10": 3, "2": 4}')), ['2', '10', 'alpha', 'zeta']);
  // Byte order, not UTF-16 order: U+FF61 sorts before U+1F600 in UTF-8 and after it in UTF-16.
  assert.deepEqual(Object.keys(parseJson5('{"😀": 1, "｡": 2, "é": 3, "Z": 4}')), ['Z', 'é', '｡', '😀']);
  const repeated = parseJson5('{b: 1, a: 2, b: 3}');
  assert.deepEqual(Object.entries(repeated), [['a', 2], ['b', 3]]);
  assert.deepEqual(parseJson5('{$: 1, _a: 2, Σx: 3, \\u0061b: 4, x\\u0031: 5, a\u0301: 6, x\u200d: 7, Ⅻ: 8, while: 9, null: 10}'),
    { $: 1, _a: 2, Σx: 3, ab: 4, x1: 5, ['a\u0301']: 6, ['x\u200d']: 7, Ⅻ: 8, while: 9, null: 10 });
  for (const text of ['{1a: 1}', '{\\u0031: 1}', '{a-b: 1}', '{\u0301: 1}', '{\\ud835\\udc00: 1}', '{a: 1 b: 2}', '{,}', '[,]', '[1,,]']) {
    assert.ok(parseError(text) instanceof Error, text);
  }
});

test('member names follow the general categories of Unicode 17.0', () => {
  // U+088F ARABIC LETTER NOON WITH RING ABOVE is new in 17.0 (Lo); U+203F UNDERTIE is Pc, which
  // may continue a name but not start one; U+0F3E is Mc.
  assert.deepEqual(parseJson5('{\u088F: 1, a\u203F: 2, \u0F40\u0F3E: 3}'), { '\u0F40\u0F3E': 3, a\u203F: 2, '\u088F': 1 });
  // Sm, Cn (U+0378 is unassigned), Pc at the start, So.
  for (const text of ['{a\u2200: 1}', '{\u0378: 1}', '{\u203F: 1}', '{\u2603: 1}']) {
    assert.ok(parseError(text) instanceof Error, text);
  }
});

test('a __proto__ member is an own property and leaves the prototype alone', () => {
  for (const text of ['{"__proto__": {"polluted": 1}}', '{__proto__: {polluted: 1}}']) {
    const value = parseJson5(text);
    assert.ok(Object.hasOwn(value, '__proto__'), text);
    assert.equal(Object.getPrototypeOf(value), Object.prototype);
    assert.equal(value.polluted, undefined);
    assert.deepEqual({ ...value.__proto__ }, { polluted: 1 });
  }
  assert.equal({}.polluted, undefined);
});

test('nesting: 1000 levels parse, 1001 fail', () => {
  let value = parseJson5('['.repeat(1000) + ']'.repeat(1000));
  let depth = 0;
  for (; Array.isArray(value); value = value[0]) depth++;
  assert.equal(depth, 1000);
  assert.equal(parseJson5('{a:'.repeat(999) + '[]' + '}'.repeat(999)).a.a.a !== undefined, true);
  assert.equal(parseError('['.repeat(1001) + ']'.repeat(1001)).code, 'GenericFailure');
  assert.equal(parseError('{a:'.repeat(1001) + '1' + '}'.repeat(1001)).code, 'GenericFailure');
});

test('a 100,000-level document fails cleanly', () => {
  // In a child, so that a crash would fail this test instead of the whole run.
  const script = `
    const { parseJson5 } = require(${JSON.stringify(path.join(__dirname, 'helpers.js'))});
    for (const text of ['['.repeat(100000), '['.repeat(100000) + ']'.repeat(100000), '{a:'.repeat(100000)]) {
      try { parseJson5(text); console.log('parsed'); } catch (e) { console.log(e.code); }
    }`;
  const output = runScript(script, { timeout: 60000 });
  assert.deepEqual(output.trim().split('\n'), ['GenericFailure', 'GenericFailure', 'GenericFailure']);
});

test('errors name the line and the column, in code points, of the fault', () => {
  const cases = [
    ['[1,\n  x]', 2, 3],
    ['{a:1 b:2}', 1, 6],
    ['null\r\n\r\n  x', 3, 3],
    ['["é", x]', 1, 7],
    ['"😀" x', 1, 5],
    ['"abc', 1, 5],
    ['', 1, 1],
    ['/* open', 1, 8],
    ['[\n  true\n  false\n]', 3, 3],
  ];
  for (const [text, line, column] of cases) {
    const error = parseError(text);
    assert.ok(error instanceof Error, JSON.stringify(text));
    assert.equal(error.code, 'GenericFailure');
    const match = /line\D*(\d+)\D+column\D*(\d+)/i.exec(error.message);
    assert.ok(match, error.message);
    assert.deepEqual([Number(match[1]), Number(match[2])], [line, column], `${JSON.stringify(text)}: ${error.message}`);
  }
});

test('white space: the JSON5 set and every Unicode space separator', () => {
  const spaces = '\t\n\v\f\r \u00a0\u2028\u2029\ufeff\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u202f\u205f\u3000';
  assert.deepEqual(parseJson5(`${spaces}[${spaces}1${spaces},${spaces}]${spaces}`), [1]);
  for (const text of ['\u200b1', '\u180e1', '\u00851']) assert.ok(parseError(text) instanceof Error, JSON.stringify(text));
});

test('text that is not UTF-8 does not parse', () => {
  assert.ok(parseError(Buffer.from([0x22, 0xff, 0x22])) instanceof Error);
});
