'use strict';
// Micro-benchmark of the calls that go through the Unicode code: Uri.parse, Uri.file and
// QualifierUtils.analyzeQualifier, on a fixed mix of ASCII and non-ASCII inputs. Run in a child
// process of its own, against the package in <package folder>:
//
//   node --expose-gc bench/micro.js <package folder> uri-parse|uri-file|qualifier
//
// Prints one JSON line: the time of the timed rounds, a checksum of every answer (so that two
// builds can be shown to agree) and the peak memory.
const path = require('path');
const crypto = require('crypto');

const [, , packageDir, workload] = process.argv;
const { Uri, QualifierUtils } = require(path.resolve(packageDir));

const HOSTS = ['example.com', 'WWW.Example.ORG', 'a.b.c.d.e', 'localhost', '127.0.0.1', '[::1]', 'b\u00FCcher.de',
  'B\u00DCCHER.DE', 'fa\u00DF.de', '\u65E5\u672C\u8A9E.jp', '\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444',
  '\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45.com', 'xn--bcher-kva.de', '\u0645\u062B\u0627\u0644.\u0625\u062E\u062A\u0628\u0627\u0631',
  'caf\u00E9.fr', 'stra\u00DFe.example', 'host-with-dash.test', 'EXAMPLE.com.'];
const URLS = HOSTS.flatMap((h) => [`https://${h}/path/to/file.json?q=1#frag`, `http://user:pw@${h}:8080/a/../b/%7Ec`]);
const FILES = ['/home/dev/project/entry/src/main/resources/base/element/string.json', '/tmp/a b/c#d?e',
  '/home/dev/\u9879\u76EE/\u8D44\u6E90/string.json', 'C:\\Users\\dev\\proj\\main.ets', '/srv/caf\u00E9/r\u00E9sum\u00E9.json',
  'file:///home/dev/project/build-profile.json5', '/x/%41/\u{1F600}.json', '//server/share/folder/file.txt'];
const QUALIFIERS = ['base', 'zh_CN', 'en_US', 'zh_Hans_CN', 'en_GB-vertical-phone-dark-xldpi', 'mcc460_mnc00',
  'mcc460_mnc00-zh_CN-horizontal', 'Dark', 'PHONE', 'tablet-light', 'xxxldpi', 'media', 'rawfile', 'fr_FR-car',
  '\u00DF\u00DF', '\u03A3\u0391\u03A3', '\u0130stanbul', 'ZH_cn', 'de_DE-wearable-sdpi', 'unknown-thing'];

const ROUNDS = { 'uri-parse': 4000, 'uri-file': 6000, qualifier: 6000 };
const rounds = ROUNDS[workload];
if (!rounds) throw new Error(`unknown workload ${workload}`);

function once(hash) {
  if (workload === 'uri-parse') {
    for (const u of URLS) hash.update(Uri.parse(u).toString());
  } else if (workload === 'uri-file') {
    for (const f of FILES) hash.update(Uri.file(f).toString());
  } else {
    for (const q of QUALIFIERS) {
      for (const item of QualifierUtils.analyzeQualifier(q)) hash.update(`${item.type}=${item.value};`);
      hash.update('|');
    }
  }
}

const checksum = crypto.createHash('sha256');
once(checksum);  // the answers, once
const sink = { update() {} };
for (let i = 0; i < rounds / 10; i++) once(sink);  // warm-up
if (global.gc) global.gc();
const t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) once(sink);
const ms = Number(process.hrtime.bigint() - t0) / 1e6;
process.stdout.write(`${JSON.stringify({ ms, calls: rounds, checksum: checksum.digest('hex').slice(0, 16), maxRssKiB: process.resourceUsage().maxRSS })}\n`);
