'use strict';
// Loaded into the language server by the benchmark (`node --require`): the time from a request's
// first bytes arriving on standard input to its answer's bytes handed to standard output, as the
// server itself sees it, without the two trips through the pipes and the client's own work. The
// benchmark sends one request at a time, so an answer is the first write after an arrival. Each
// span is [start, duration] in milliseconds on the clock performance.timeOrigin + now() gives
// (shared by the processes of a machine), written at exit to $QPD_BENCH_TIMES/<pid>.json.

const fs = require('node:fs');
const path = require('node:path');
const { performance } = require('node:perf_hooks');

const dir = process.env.QPD_BENCH_TIMES;
if (dir) {
  const now = () => performance.timeOrigin + performance.now();
  const spans = [];
  let arrived = null;
  // Watching emit adds no reader: the stream flows only once the server reads it.
  const emit = process.stdin.emit;
  process.stdin.emit = function watched(event, ...args) {
    if (event === 'data' && arrived === null) arrived = now();
    return emit.call(this, event, ...args);
  };
  const write = process.stdout.write;
  process.stdout.write = function watched(...args) {
    if (arrived !== null) {
      spans.push([arrived, now() - arrived]);
      arrived = null;
    }
    return write.apply(this, args);
  };
  process.on('exit', () => fs.writeFileSync(path.join(dir, `${process.pid}.json`), JSON.stringify(spans)));
}
