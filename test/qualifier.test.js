'use strict';
// QualifierUtils: the predicates of each qualifier kind, their code tables, and the analysis of
// resource directory names into typed qualifiers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { QualifierUtils, QualifierType } = require('..');

const KELVIN = '\u212A'; // lower-cases to ASCII "k"
const DOTTED_I = '\u0130'; // lower-cases to "i" + U+0307, two code points
const DOTLESS_I = '\u0131'; // upper-cases to ASCII "I"
const LONG_S = '\u017F'; // upper-cases to ASCII "S"
const FF_LIGATURE = '\uFB00'; // upper-cases to "FF", two characters

const predicateCases = {
  isColorMode: [
    ['dark', true], ['DARK', true], ['Light', true], [`DAR${KELVIN}`, true],
    [' dark', false], ['dark ', false], ['', false], ['darker', false], [`L${DOTTED_I}ght`, false],
    ['\uD800dark', false],
  ],
  isScreenDensity: [
    ['XXXLDPI', true], ['sdpi', true], ['mdpi', true], ['ldpi', true], ['xldpi', true], ['xxldpi', true],
    ['hdpi', false], ['xxxxldpi', false], ['', false],
  ],
  isDeviceType: [
    ['2IN1', true], ['phone', true], ['Tablet', true], ['CAR', true], ['tv', true], ['WeArAbLe', true],
    ['watch', false], [`2${DOTTED_I}N1`, false], ['tv ', false],
  ],
  isOrientation: [
    ['Horizontal', true], ['vertical', true], ['VERTICAL', true],
    ['landscape', false], ['', false], ['vertical\u0000', false],
  ],
  isLanguageCode: [
    ['zh', true], ['ZH', true], ['Zh', true], ['zH', true], ['en', true], ['zu', true], ['aa', true],
    [`${DOTLESS_I}t`, true], [`${LONG_S}v`, true], [`I${KELVIN}`, true], [`${LONG_S}${KELVIN}`, true],
    ['bh', false], ['sh', false], ['iw', false], [' zh', false], ['zh ', false], ['zho', false],
    ['', false], ['z', false], [`${DOTTED_I}t`, false], [`z${DOTTED_I}`, false], [FF_LIGATURE, false],
    ['\uD800h', false],
  ],
  isRegionCode: [
    ['GB', true], ['CN', true], ['AX', true], ['ZW', true], ['TW', true],
    ['UK', false], ['XK', false], ['EU', false], ['cn', false], ['Cn', false], ['', false], [' CN', false],
  ],
};

for (const [method, cases] of Object.entries(predicateCases)) {
  test(`${method} follows its table of cases`, () => {
    for (const [text, expected] of cases) {
      assert.equal(QualifierUtils[method](text), expected, `${method}(${JSON.stringify(text)})`);
    }
  });
}

test('isMcc answers from the mobile country codes', () => {
  const cases = [
    [460, true], [202, true], [213, true], [750, true], [316, true],
    [221, false], [999, false], [0, false], [201, false], [751, false],
    // Node-API's unsigned 32-bit conversion: low 32 bits, fraction dropped, NaN as 0.
    [2 ** 32 + 460, true], [460.9, true], [-1, false], [NaN, false],
  ];
  for (const [code, expected] of cases) assert.equal(QualifierUtils.isMcc(code), expected, `isMcc(${code})`);
});

test('isMnc takes the network code first, then the country code', () => {
  const cases = [
    [0, 460, true], [20, 460, true], [11, 461, true], [4, 460, false], [1, 213, false], [0, 999, false],
    [4, 310, true], [970, 316, true], [78, 235, true], [88, 208, true], [20, 204, true], [10, 202, true],
    [2, 202, false], [460, 0, false],
  ];
  for (const [network, country, expected] of cases) {
    assert.equal(QualifierUtils.isMnc(network, country), expected, `isMnc(${network}, ${country})`);
  }
});

test('isMccCode takes "mcc" with every occurrence removed and a plain decimal number', () => {
  const cases = [
    ['mcc460', true], ['mcc+460', true], ['mcc0460', true], ['mcc4mcc60', true], ['mcc460mcc', true],
    ['mcc213', true],
    ['MCC460', false], ['mcc', false], ['mcc-460', false], ['mcc++460', false], ['mcc 460', false],
    ['mcc460 ', false], ['mcc4294967296', false], ['mcc4294967756', false], ['mcc999', false], ['460', false],
    ['xmcc460', false], ['mcc+', false], ['mcc0x1cc', false], ['', false],
  ];
  for (const [text, expected] of cases) assert.equal(QualifierUtils.isMccCode(text), expected, text);
});

test('isMncCode checks the network code under the given country code', () => {
  const valid = ['mnc00', 'mnc0', 'mnc000', 'mnc+1', 'mnc2mnc0'];
  const invalid = ['mnc4', 'mnc', 'MNC00', 'mnc-1', 'mnc 0', 'mnc0 ', ''];
  for (const text of valid) {
    assert.equal(QualifierUtils.isMncCode(text, 460), true, text);
    assert.equal(QualifierUtils.isMncCode(text, 999), false, `${text} under 999`);
  }
  for (const text of invalid) assert.equal(QualifierUtils.isMncCode(text, 460), false, text);
  assert.equal(QualifierUtils.isMncCode('mnc970', 312), true);
});

// Every valid network code under `country`, as far as 0..999 reaches.
function networkCodes(country) {
  const codes = [];
  for (let network = 0; network < 1000; network++) {
    if (QualifierUtils.isMnc(network, country)) codes.push(network);
  }
  return codes;
}

test('the code tables hold their fixed numbers of entries', () => {
  let countries = 0;
  let rows = 0;
  let pairs = 0;
  let largest = -1;
  for (let country = 0; country < 1000; country++) {
    const codes = networkCodes(country);
    if (QualifierUtils.isMcc(country)) countries++;
    else assert.deepEqual(codes, [], `no row for ${country}, which is no mobile country code`);
    if (codes.length > 0) rows++;
    pairs += codes.length;
    if (codes.length > 0) largest = Math.max(largest, codes[codes.length - 1]);
  }
  assert.equal(countries, 234);
  assert.equal(rows, 209);
  assert.equal(pairs, 1929);
  assert.equal(largest, 970);
});

// The code tables, entry by entry, in the order they are held.
const LANGUAGE_CODES = [
  'Aa', 'Ab', 'Ae', 'Af', 'Ak', 'Am', 'An', 'Ar', 'As', 'Av', 'Ay', 'Az', 'Ba', 'Be', 'Bg', 'Bi', 'Bm', 'Bn',
  'Bo', 'Br', 'Bs', 'Ca', 'Ce', 'Ch', 'Co', 'Cr', 'Cs', 'Cu', 'Cv', 'Cy', 'Da', 'De', 'Dv', 'Dz', 'Ee', 'El',
  'En', 'Eo', 'Es', 'Et', 'Eu', 'Fa', 'Ff', 'Fi', 'Fj', 'Fo', 'Fr', 'Fy', 'Ga', 'Gd', 'Gl', 'Gn', 'Gu', 'Gv',
  'Ha', 'He', 'Hi', 'Ho', 'Hr', 'Ht', 'Hu', 'Hy', 'Hz', 'Ia', 'Id', 'Ie', 'Ig', 'Ii', 'Ik', 'Io', 'Is', 'It',
  'Iu', 'Ja', 'Jv', 'Ka', 'Kg', 'Ki', 'Kj', 'Kk', 'Kl', 'Km', 'Kn', 'Ko', 'Kr', 'Ks', 'Ku', 'Kv', 'Kw', 'Ky',
  'La', 'Lb', 'Lg', 'Li', 'Ln', 'Lo', 'Lt', 'Lu', 'Lv', 'Mg', 'Mh', 'Mi', 'Mk', 'Ml', 'Mn', 'Mr', 'Ms', 'Mt',
  'My', 'Na', 'Nb', 'Nd', 'Ne', 'Ng', 'Nl', 'Nn', 'No', 'Nr', 'Nv', 'Ny', 'Oc', 'Oj', 'Om', 'Or', 'Os', 'Pa',
  'Pi', 'Pl', 'Ps', 'Pt', 'Qu', 'Rm', 'Rn', 'Ro', 'Ru', 'Rw', 'Sa', 'Sc', 'Sd', 'Se', 'Sg', 'Si', 'Sk', 'Sl',
  'Sm', 'Sn', 'So', 'Sq', 'Sr', 'Ss', 'St', 'Su', 'Sv', 'Sw', 'Ta', 'Te', 'Tg', 'Th', 'Ti', 'Tk', 'Tl', 'Tn',
  'To', 'Tr', 'Ts', 'Tt', 'Tw', 'Ty', 'Ug', 'Uk', 'Ur', 'Uz', 'Ve', 'Vi', 'Vo', 'Wa', 'Wo', 'Xh', 'Yi', 'Yo',
  'Za', 'Zh', 'Zu',
];
const REGION_CODES = [
  'AF', 'AX', 'AL', 'DZ', 'AS', 'AD', 'AO', 'AI', 'AQ', 'AG', 'AR', 'AM', 'AW', 'AU', 'AT', 'AZ', 'BS', 'BH',
  'BD', 'BB', 'BY', 'BE', 'BZ', 'BJ', 'BM', 'BT', 'BO', 'BQ', 'BA', 'BW', 'BV', 'BR', 'IO', 'BN', 'BG', 'BF',
  'BI', 'CV', 'KH', 'CM', 'CA', 'KY', 'CF', 'TD', 'CL', 'CN', 'CX', 'CC', 'CO', 'KM', 'CG', 'CD', 'CK', 'CR',
  'CI', 'HR', 'CU', 'CW', 'CY', 'CZ', 'DK', 'DJ', 'DM', 'DO', 'EC', 'EG', 'SV', 'GQ', 'ER', 'EE', 'SZ', 'ET',
  'FK', 'FO', 'FJ', 'FI', 'FR', 'GF', 'PF', 'TF', 'GA', 'GM', 'GE', 'DE', 'GH', 'GI', 'GR', 'GL', 'GD', 'GP',
  'GU', 'GT', 'GG', 'GN', 'GW', 'GY', 'HT', 'HM', 'VA', 'HN', 'HK', 'HU', 'IS', 'IN', 'ID', 'IR', 'IQ', 'IE',
  'IM', 'IL', 'IT', 'JM', 'JP', 'JE', 'JO', 'KZ', 'KE', 'KI', 'KP', 'KR', 'KW', 'KG', 'LA', 'LV', 'LB', 'LS',
  'LR', 'LY', 'LI', 'LT', 'LU', 'MO', 'MG', 'MW', 'MY', 'MV', 'ML', 'MT', 'MH', 'MQ', 'MR', 'MU', 'YT', 'MX',
  'FM', 'MD', 'MC', 'MN', 'ME', 'MS', 'MA', 'MZ', 'MM', 'NA', 'NR', 'NP', 'NL', 'NC', 'NZ', 'NI', 'NE', 'NG',
  'NU', 'NF', 'MK', 'MP', 'NO', 'OM', 'PK', 'PW', 'PS', 'PA', 'PG', 'PY', 'PE', 'PH', 'PN', 'PL', 'PT', 'PR',
  'QA', 'RE', 'RO', 'RU', 'RW', 'BL', 'SH', 'KN', 'LC', 'MF', 'PM', 'VC', 'WS', 'SM', 'ST', 'SA', 'SN', 'RS',
  'SC', 'SL', 'SG', 'SX', 'SK', 'SI', 'SB', 'SO', 'ZA', 'GS', 'SS', 'ES', 'LK', 'SD', 'SR', 'SJ', 'SE', 'CH',
  'SY', 'TW', 'TJ', 'TZ', 'TH', 'TL', 'TG', 'TK', 'TO', 'TT', 'TN', 'TR', 'TM', 'TC', 'TV', 'UG', 'UA', 'AE',
  'GB', 'US', 'UM', 'UY', 'UZ', 'VU', 'VE', 'VN', 'VG', 'VI', 'WF', 'EH', 'YE', 'ZM', 'ZW',
];
const MOBILE_COUNTRY_CODES = [
  202, 204, 206, 208, 212, 213, 214, 216, 218, 219, 220, 222, 225, 226, 228, 230, 231, 232, 234, 235, 238,
  240, 242, 244, 246, 247, 248, 250, 255, 257, 259, 260, 262, 266, 268, 270, 272, 274, 276, 278, 280, 282,
  283, 284, 286, 288, 290, 292, 293, 294, 295, 297, 302, 308, 310, 311, 312, 313, 314, 315, 316, 330, 332,
  334, 338, 340, 342, 344, 346, 348, 350, 352, 354, 356, 358, 360, 362, 363, 364, 365, 366, 368, 370, 372,
  374, 376, 400, 401, 402, 404, 405, 406, 410, 412, 413, 414, 415, 416, 417, 418, 419, 420, 421, 422, 424,
  425, 426, 427, 428, 429, 430, 431, 432, 434, 436, 437, 438, 440, 441, 450, 452, 454, 455, 456, 457, 460,
  461, 466, 467, 470, 472, 502, 505, 510, 514, 515, 520, 525, 528, 530, 534, 535, 536, 537, 539, 540, 541,
  542, 543, 544, 545, 546, 547, 548, 549, 550, 551, 552, 555, 602, 603, 604, 605, 606, 607, 608, 609, 610,
  611, 612, 613, 614, 615, 616, 617, 618, 619, 620, 621, 622, 623, 624, 625, 626, 627, 628, 629, 630, 631,
  632, 633, 634, 635, 636, 637, 638, 639, 640, 641, 642, 643, 645, 646, 647, 648, 649, 650, 651, 652, 653,
  654, 655, 657, 702, 704, 706, 708, 710, 712, 714, 716, 722, 724, 730, 732, 734, 736, 738, 740, 742, 744,
  746, 748, 750,
];
// The mobile country codes under which no network code is valid.
const COUNTRIES_WITHOUT_NETWORKS = [
  213, 225, 290, 332, 340, 354, 358, 365, 412, 413, 424, 425, 430, 431, 514, 534, 535, 543, 548, 550, 551,
  653, 654, 742, 750,
];

test('the language, region and mobile country code tables hold exactly their listed entries', () => {
  const letters = [...'abcdefghijklmnopqrstuvwxyz'];
  const pairs = letters.flatMap((first) => letters.map((second) => first + second));
  const languages = new Set(LANGUAGE_CODES);
  const regions = new Set(REGION_CODES);
  const held = (code) => code[0].toUpperCase() + code[1];
  for (const pair of pairs) {
    const language = languages.has(held(pair));
    for (const text of [pair, pair.toUpperCase(), held(pair), pair[0] + pair[1].toUpperCase()]) {
      assert.equal(QualifierUtils.isLanguageCode(text), language, `isLanguageCode(${text})`);
    }
    assert.equal(QualifierUtils.isRegionCode(pair.toUpperCase()), regions.has(pair.toUpperCase()), `isRegionCode(${pair.toUpperCase()})`);
    assert.equal(QualifierUtils.isRegionCode(pair), false, `isRegionCode(${pair})`);
  }
  const countries = new Set(MOBILE_COUNTRY_CODES);
  const withoutNetworks = [];
  for (let code = 0; code < 1000; code++) {
    assert.equal(QualifierUtils.isMcc(code), countries.has(code), `isMcc(${code})`);
    assert.equal(QualifierUtils.isMccCode(`mcc${code}`), countries.has(code), `isMccCode(mcc${code})`);
    assert.equal(QualifierUtils.isMccCode(`mcc${String(code).padStart(3, '0')}`), countries.has(code));
    if (countries.has(code) && networkCodes(code).length === 0) withoutNetworks.push(code);
  }
  assert.deepEqual(withoutNetworks, COUNTRIES_WITHOUT_NETWORKS);
  // The lists themselves: held forms, no repeats.
  assert.equal(languages.size, LANGUAGE_CODES.length);
  assert.equal(regions.size, REGION_CODES.length);
  assert.equal(countries.size, MOBILE_COUNTRY_CODES.length);
});

test('the fixed rows and shared groups of network codes', () => {
  const uk = [0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 22, 24, 25, 30, 31, 32, 33, 34, 50, 55, 58,
    76, 77, 78];
  assert.deepEqual(networkCodes(234), uk);
  assert.deepEqual(networkCodes(235), uk);

  const us = networkCodes(310);
  assert.equal(us.length, 74);
  assert.deepEqual(us.slice(0, 8), [4, 5, 10, 12, 13, 26, 30, 32]);
  assert.deepEqual(us.slice(-3), [950, 960, 970]);
  for (let country = 311; country <= 316; country++) assert.deepEqual(networkCodes(country), us, `${country}`);

  const india = networkCodes(404);
  assert.equal(india.length, 125);
  assert.deepEqual(networkCodes(405), india);
  assert.deepEqual(networkCodes(406), india);

  const japan = networkCodes(440);
  assert.equal(japan.length, 94);
  assert.deepEqual(networkCodes(441), japan);

  assert.deepEqual(networkCodes(460), [0, 1, 2, 3, 5, 6, 7, 9, 11, 15, 20]);
  assert.deepEqual(networkCodes(461), [0, 1, 2, 3, 5, 6, 7, 9, 11, 15, 20]);
  assert.deepEqual(networkCodes(202), [1, 5, 9, 10]);
  assert.deepEqual(networkCodes(208), [0, 1, 2, 10, 11, 13, 14, 15, 20, 21, 22, 88]);
  assert.deepEqual(networkCodes(204), [2, 4, 8, 9, 10, 12, 14, 16, 17, 20]);

  const withoutRow = [213, 225, 290, 332, 340, 354, 358, 365, 412, 413, 424, 425, 430, 431, 514, 534, 535, 543,
    548, 550, 551, 653, 654, 742, 750];
  for (const country of withoutRow) {
    assert.equal(QualifierUtils.isMcc(country), true, `${country}`);
    assert.deepEqual(networkCodes(country), [], `${country}`);
  }
});

const L = 'LanguageCode';
const R = 'RegionCode';
const MCC_MNC = [['MCC', 'mcc460'], ['MNC', 'mnc00']];
const analysisCases = [
  ['base', []], ['foo', []], ['', []], ['-', []], ['--', []], ['_', []], ['__', []],
  ['zh', [[L, 'zh']]], ['ZH', [[L, 'ZH']]], ['CN', [[R, 'CN']]], ['cn', []],
  ['TV', [[R, 'TV']]], ['tv', [['DeviceType', 'tv']]],
  ['zh_CN', [[L, 'zh'], [R, 'CN']]],
  ['zh_Hans_CN', [[L, 'zh'], [L, 'Hans'], [R, 'CN']]],
  ['zh_Hant_TW', [[L, 'zh'], [L, 'Hant'], [L, 'TW']]],
  ['fr_FR', [[L, 'fr'], [L, 'FR']]],
  ['zh_cn', []], ['zh_x', []], ['zh_abcde_CN', []], ['zh_ab1', []], ['zh_Hans_CN_x', []],
  ['zh_abc_CN', [[L, 'zh'], [L, 'abc'], [R, 'CN']]],
  ['zh_abcd_CN', [[L, 'zh'], [L, 'abcd'], [R, 'CN']]],
  ['zh_a\u00F1', [[L, 'zh'], [L, 'a\u00F1']]],
  ['zh_Ha\u00F1s', []],
  ['CN_zh', [[R, 'CN'], [L, 'zh']]], ['zh_zh', [[L, 'zh'], [L, 'zh']]], ['zh__CN', [[L, 'zh'], [R, 'CN']]],
  ['zh-CN', []], ['zh-zh_CN', [[L, 'zh'], [L, 'zh'], [R, 'CN']]], ['zh_CN-zh', []],
  ['vertical-phone-dark-ldpi', [['Orientation', 'vertical'], ['DeviceType', 'phone'], ['ColorMode', 'dark'],
    ['ScreenDensity', 'ldpi']]],
  ['dark-phone', []], ['dark-dark', []], ['dark-light', []], ['ldpi-dark', []], ['vertical-zh_CN', []],
  ['zh_CN-zh_CN-dark', [[L, 'zh'], [R, 'CN'], [L, 'zh'], [R, 'CN'], ['ColorMode', 'dark']]],
  ['zh-dark', [[L, 'zh'], ['ColorMode', 'dark']]], ['zh--dark', [[L, 'zh'], ['ColorMode', 'dark']]],
  ['dark', [['ColorMode', 'dark']]], ['-dark', [['ColorMode', 'dark']]], ['dark-', [['ColorMode', 'dark']]],
  ['DARK', [['ColorMode', 'DARK']]],
  ['mcc460_mnc00', MCC_MNC], ['mcc460_mnc0', [['MCC', 'mcc460'], ['MNC', 'mnc0']]],
  ['mcc460_mnc000', [['MCC', 'mcc460'], ['MNC', 'mnc000']]],
  ['mcc460', []], ['mcc460_mnc99', []], ['mcc999_mnc00', []], ['MCC460_MNC00', []], ['mcc460-mnc00', []],
  ['mcc460__mnc00', []], ['mcc460_mnc00_mnc01', []], ['mnc00_mcc460', []],
  ['mcc460_mnc00_', MCC_MNC], ['mcc460_mnc00__zh', [...MCC_MNC, [L, 'zh']]],
  ['mcc460_mnc00_zh_CN', [...MCC_MNC, [L, 'zh'], [R, 'CN']]],
  ['mcc460_mnc00-zh_CN', [...MCC_MNC, [L, 'zh'], [R, 'CN']]],
  ['mcc460_mnc00-zh', []], ['zh_CN-mcc460_mnc00', []],
  ['mcc_zh', [[L, 'mcc'], [L, 'zh']]],
  ['mcc460_mnc00-zh_CN-vertical-phone-dark-ldpi', [...MCC_MNC, [L, 'zh'], [R, 'CN'], ['Orientation', 'vertical'],
    ['DeviceType', 'phone'], ['ColorMode', 'dark'], ['ScreenDensity', 'ldpi']]],
  // The language rule maps case beyond ASCII: long s and the Kelvin sign normalise to "Sk".
  [`${LONG_S}${KELVIN}`, [[L, `${LONG_S}${KELVIN}`]]],
  [`zh_${LONG_S}${KELVIN}`, [[L, 'zh'], [L, `${LONG_S}${KELVIN}`]]],
  [`L${DOTTED_I}ght`, []],
  // Replacement characters (from lone surrogates) are not alphabetic.
  ['zh_\uD800', []], ['zh_a\uD800', []], ['\uD800', []],
  [' zh', []], ['zh dark', []],
];

test('analyzeQualifier splits names into ordered, typed qualifiers, or gives nothing', () => {
  for (const [name, expected] of analysisCases) {
    const actual = QualifierUtils.analyzeQualifier(name).map((q) => [q.qualifierType, q.qualifierValue]);
    assert.deepEqual(actual, expected, JSON.stringify(name));
  }
});

test('analyzeQualifier returns new arrays of plain objects with the two keys in order', () => {
  const first = QualifierUtils.analyzeQualifier('zh_CN');
  assert.ok(Array.isArray(first));
  assert.deepEqual(first, [
    { qualifierType: 'LanguageCode', qualifierValue: 'zh' },
    { qualifierType: 'RegionCode', qualifierValue: 'CN' },
  ]);
  for (const item of first) {
    assert.equal(Object.getPrototypeOf(item), Object.prototype);
    assert.deepEqual(Object.keys(item), ['qualifierType', 'qualifierValue']);
  }
  const second = QualifierUtils.analyzeQualifier('zh_CN');
  assert.notEqual(first, second);
  assert.notEqual(first[0], second[0]);
  assert.deepEqual(QualifierUtils.analyzeQualifier('base'), []);

  const types = new Set(Object.values(QualifierType));
  const all = QualifierUtils.analyzeQualifier('mcc460_mnc00-zh_CN-vertical-phone-dark-ldpi');
  for (const { qualifierType } of all) assert.ok(types.has(qualifierType), qualifierType);
  assert.equal(new Set(all.map((q) => q.qualifierType)).size, 8);
});

test('analyzeQualifier copes with long names', () => {
  assert.deepEqual(QualifierUtils.analyzeQualifier('a'.repeat(1 << 20)), []);
  assert.equal(QualifierUtils.analyzeQualifier('zh_'.repeat(1 << 16)).length, 1 << 16);
  assert.deepEqual(QualifierUtils.analyzeQualifier('-'.repeat(1 << 20)), []);
});

test('arguments that cannot be converted throw with the conversion code and a message naming both types', () => {
  const text = (received) => `Failed to convert the received ${received} into text: a string is expected`;
  const u32 = (received) => `Failed to convert the received ${received} into an unsigned 32-bit number (u32): a number is expected`;
  const cases = [
    [() => QualifierUtils.isColorMode(42), 'StringExpected', text('number 42')],
    [() => QualifierUtils.isColorMode(), 'StringExpected', text('undefined')],
    [() => QualifierUtils.isLanguageCode({}), 'StringExpected', text('object {}')],
    [() => QualifierUtils.analyzeQualifier(undefined), 'StringExpected', text('undefined')],
    [() => QualifierUtils.analyzeQualifier(null), 'StringExpected', text('null')],
    [() => QualifierUtils.isMncCode(0, 460), 'StringExpected', text('number 0')],
    [() => QualifierUtils.isMcc('x'), 'NumberExpected', u32('string')],
    [() => QualifierUtils.isMcc(), 'NumberExpected', u32('undefined')],
    [() => QualifierUtils.isMcc(null), 'NumberExpected', u32('null')],
    [() => QualifierUtils.isMcc(460n), 'NumberExpected', u32('bigint')],
    [() => QualifierUtils.isMnc(0), 'NumberExpected', u32('undefined')],
    [() => QualifierUtils.isMnc('0', 460), 'NumberExpected', u32('string')],
    [() => QualifierUtils.isMncCode('mnc00'), 'NumberExpected', u32('undefined')],
    [() => QualifierUtils.isMncCode('mnc00', '460'), 'NumberExpected', u32('string')],
  ];
  for (const [call, code, message] of cases) {
    assert.throws(call, (error) => {
      assert.ok(error instanceof Error);
      assert.equal(error.code, code);
      assert.equal(error.message, message);
      return true;
    }, call.toString());
  }
});

test('extra arguments are ignored', () => {
  assert.equal(QualifierUtils.isMcc(460, 'extra'), true);
  assert.equal(QualifierUtils.isColorMode('dark', 1, 2), true);
  assert.equal(QualifierUtils.analyzeQualifier('dark', {}).length, 1);
});

test('QualifierUtils cannot be constructed', () => {
  assert.throws(() => new QualifierUtils(), { message: 'Class contains no `constructor`, can not new it!' });
});
