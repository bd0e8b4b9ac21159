'use strict';
// Loaded into the language server by the benchmark (`node --require`): the time from a message's
// last bytes arriving on standard input (a client may write its header and its body apart, and
// be descheduled in between) to the next bytes handed to standard output, as the server itself
// sees it, without the two trips through the pipes and the client's own work. The benchmark
// sends one request at a time, so in its request loop that write is the request's answer. Each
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
  // Where the bytes read so far stand in the framing: `Content-Length: N` headers, a blank
  // line, N bytes of body.
  let pending = Buffer.alloc(0);
  const completesMessage = (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    let complete = false;
    for (;;) {
      const end = pending.indexOf('\r\n\r\n');
      if (end === -1) return complete;
      const length = Number(/content-length: *(\d+)/i.exec(pending.subarray(0, end).toString('ascii'))?.[1] ?? 0);
      if (pending.length < end + 4 + length) return complete;
      pending = pending.subarray(end + 4 + length);
      complete = true;
    }
  };
  // Watching emit adds no reader: the stream flows only once the server reads it.
  const emit = process.stdin.emit;
  process.stdin.emit = function watched(event, ...args) {
    if (event === 'data' && completesMessage(args[0])) arrived = now();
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
