'use strict';
// Decimal text of floating-point numbers, against JavaScript's own conversions: the JSON5 reader
// gives the double nearest to a literal (ties to even) as Number() does, and conversion messages
// write a received number as String() does.
const test = require('node:test');
const assert = require('node:assert/strict');
const { parseJson5, seededRandom } = require('./helpers');
const { ProjectDetector } = require('..');

const view = new DataView(new ArrayBuffer(8));
const fromBits = (bits) => {
  view.setBigUint64(0, bits);
  return view.getFloat64(0);
};
const bitsOf = (x) => {
  view.setFloat64(0, x);
  return view.getBigUint64(0);
};
// A finite positive double as mantissa × 2^exponent, exactly.
function binary(x) {
  const bits = bitsOf(x);
  const biased = Number((bits >> 52n) & 0x7ffn);
  const fraction = bits & ((1n << 52n) - 1n);
  return biased === 0 ? [fraction, -1074] : [fraction | (1n << 52n), biased - 1075];
}
// mantissa × 2^exponent as an exact decimal literal [digits, power of ten].
const exactDecimal = (mantissa, exponent) => (exponent >= 0
  ? [mantissa << BigInt(exponent), 0] : [mantissa * 5n ** BigInt(-exponent), exponent]);

function randomDouble(random) {
  for (;;) {
    const bits = (BigInt(Math.floor(random() * 2 ** 32)) << 32n) | BigInt(Math.floor(random() * 2 ** 32));
    const x = fromBits(bits & ~(1n << 63n));
    if (Number.isFinite(x)) return x;
  }
}

// Literals whose rounding is hard: the exact halfway point between a double and the next one
// (ties go to the even side), a hair above and below it (out past the 800th digit at times),
// and the edges of the range.
function hardLiterals(random, count) {
  const out = [
    '0.1', '0.3', '1e23', '8.98846567431158e307', '1.7976931348623157e308', '1.7976931348623158e308',
    '1.7976931348623159e308', '2.4703282292062327e-324', '2.4703282292062328e-324', '4.9406564584124654e-324',
    '2.2250738585072011e-308', '2.2250738585072012e-308', '2.2250738585072014e-308', '9007199254740993.0',
    '9007199254740992.9999999999999999999', '18446744073709551616.5', '0.' + '0'.repeat(400) + '1e80',
    '1' + '0'.repeat(1000) + 'e-700', '1.' + '9'.repeat(900), '5e-324', '3e-324', '2e-324', '1e-400', '1e400',
    '123456789012345678901234567890e-30', '0.000000000000000000000000000000000000001e30',
  ];
  const edges = [5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 1, 2 ** 53, 2 ** -1022 - 5e-324];
  for (let i = 0; i < count; i += 1) {
    const x = i < edges.length ? edges[i] : randomDouble(random);
    const [m, e] = binary(x);
    const [digits, power] = exactDecimal(2n * m + 1n, e - 1);
    const pad = random() < 0.1 ? 800 + Math.floor(random() * 100) : 1 + Math.floor(random() * 20);
    out.push(`${digits}e${power}`,
      `${digits}${'0'.repeat(pad - 1)}1e${power - pad}`,
      `${digits - 1n}${'9'.repeat(pad)}e${power - pad}`);
  }
  return out;
}

// Plain literals of every shape: digits on either side of the point and exponents from far
// below the subnormals to beyond the largest double.
function plainLiterals(random, count) {
  const digits = (n) => Array.from({ length: n }, () => Math.floor(random() * 10)).join('');
  const out = [];
  for (let i = 0; i < count; i += 1) {
    const whole = digits(Math.floor(random() * 12)).replace(/^0+/, '') || '0';  // no leading zeros in JSON5
    const mantissa = `${whole}.${digits(Math.floor(random() * 25))}`;
    const x = randomDouble(random);
    switch (i % 4) {
      case 0: out.push(`${mantissa}e${Math.floor(random() * 700) - 350}`); break;
      case 1: out.push(`${mantissa}E+${Math.floor(random() * 30)}`); break;
      case 2: out.push(String(x).replace('+', '')); break;
      default: out.push(x.toPrecision(1 + Math.floor(random() * 21)).replace('+', ''));
    }
  }
  return out;
}

test('decimal literals read as the nearest double, as JavaScript reads them', () => {
  const random = seededRandom(11);
  const literals = [...hardLiterals(random, 1500), ...plainLiterals(random, 3000)];
  // One document holds them all; Infinity has no JSON form, so it reads as null.
  const expected = literals.map((l) => (Number.isFinite(Number(l)) ? Number(l) : null));
  const got = parseJson5(`[${literals.join(',')}]`);
  assert.equal(got.length, literals.length);
  for (let i = 0; i < literals.length; i += 1) {
    if (!Object.is(got[i], expected[i])) {
      assert.fail(`${literals[i].length > 80 ? `${literals[i].slice(0, 80)}... (${literals[i].length} chars)` : literals[i]}: `
        + `${got[i]}, expected ${expected[i]}`);
    }
  }
  // Negative literals mirror the positive ones.
  assert.deepEqual(parseJson5('[-2.5e-324, -1e-400, -0.1, -1.5e300]').map((v) => (Object.is(v, -0) ? '-0' : v)),
    [-5e-324, '-0', -0.1, -1.5e300]);
});

// The text conversion messages give a received number.
function writtenAs(value) {
  try {
    ProjectDetector.create(value);
  } catch (e) {
    const m = /received number (\S+) into text/.exec(e.message);
    if (m) return m[1];
    throw e;
  }
  throw new Error('no error');
}

test('numbers in messages are written as JavaScript writes them', () => {
  const random = seededRandom(12);
  const values = [0, -0, 1, -1, 0.1, 0.1 + 0.2, 1 / 3, 1e21, 1e21 - 65536, 123456789012345680000, 1e-6, 1e-7,
    1.5e-7, 5e-324, -5e-324, 1.7976931348623157e308, 2 ** 53, 2 ** 53 + 2, 9.5, 100, 1e100, 4.35, 0.000001234,
    NaN, Infinity, -Infinity];
  // Powers of two and their neighbours, where the gap below a double is half the gap above.
  for (let k = -1074; k <= 1023; k += 1) {
    const x = 2 ** k;
    values.push(x, fromBits(bitsOf(x) + 1n));
    if (k > -1074) values.push(fromBits(bitsOf(x) - 1n));
  }
  for (let i = 0; i < 6000; i += 1) values.push(randomDouble(random) * (i % 2 ? -1 : 1));
  for (let i = 0; i < 2000; i += 1) values.push(Math.round(random() * 10 ** (i % 22)) / 10 ** (i % 9));
  for (const x of values) {
    const text = writtenAs(x);
    if (text !== String(x)) assert.fail(`${String(x)} written as ${text}`);
  }
});
