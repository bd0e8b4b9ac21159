'use strict';
// Runs a command with all its output in a log file and one line of progress on stderr, so a
// build prints one line instead of a hundred. On a terminal the compiler's steps ("[12/29]"
// from ninja, "[ 45%]" from make) overwrite each other on that line; elsewhere only the outcome
// is printed. Lines that hold a compiler warning are shown as they come. When the command
// fails, the whole log is printed. The exit status is the command's.
//
// The output is also kept in memory and the log written again at the end when its file is gone:
// cmake-js answers a failed compile with a clean rebuild, which empties the build folder the
// log lives in.
//
//   node scripts/logged-run.js LOG LABEL -- COMMAND [ARGS...]

const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const [logFile, label, separator, command, ...args] = process.argv.slice(2);
if (separator !== '--' || !command) {
  console.error('usage: node scripts/logged-run.js LOG LABEL -- COMMAND [ARGS...]');
  process.exit(2);
}

fs.mkdirSync(path.dirname(logFile), { recursive: true });
const log = fs.openSync(logFile, 'w');
const terminal = process.stderr.isTTY;
const started = Date.now();
let progress = '';
let warnings = 0;
let pending = '';
const chunks = [];

function show(text) {
  if (!terminal) return;
  const width = (process.stderr.columns || 80) - 1;
  process.stderr.write(`\r\x1b[K${text.slice(0, width)}`);
}

function line(text) {
  const step = /^\[\s*(\d+)\/(\d+)\]/.exec(text) || /^\[\s*(\d+)%\]/.exec(text);
  if (step) {
    progress = step[2] ? `${step[1]}/${step[2]}` : `${step[1]}%`;
    show(`${label}: ${progress}`);
  }
  if (/\bwarning:/.test(text)) {
    warnings += 1;
    if (terminal) process.stderr.write('\r\x1b[K');
    process.stderr.write(`${text}\n`);
  }
}

function take(chunk) {
  fs.writeSync(log, chunk);
  chunks.push(chunk);
  pending += chunk.toString('utf8');
  const lines = pending.split(/\r?\n/);
  pending = lines.pop();
  lines.forEach(line);
}

const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
child.stdout.on('data', take);
child.stderr.on('data', take);
child.on('error', (err) => {
  const text = Buffer.from(`${err.message}\n`);
  fs.writeSync(log, text);
  chunks.push(text);
});
child.on('close', (code, signal) => {
  if (pending) line(pending);
  fs.closeSync(log);
  if (!fs.existsSync(logFile)) {
    fs.mkdirSync(path.dirname(logFile), { recursive: true });
    fs.writeFileSync(logFile, Buffer.concat(chunks));
  }
  if (terminal) process.stderr.write('\r\x1b[K');
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  const relative = path.relative(process.cwd(), logFile);
  const where = relative && !relative.startsWith('..') ? relative : path.resolve(logFile);
  if (code === 0) {
    const notes = warnings ? `, ${warnings} warning line${warnings === 1 ? '' : 's'}` : '';
    process.stderr.write(`${label}: done in ${seconds} s${notes} (log: ${where})\n`);
    return;
  }
  process.stderr.write(Buffer.concat(chunks));
  process.stderr.write(`${label}: failed after ${seconds} s (${signal || `exit status ${code}`}); the full log is ${where}\n`);
  process.exitCode = code || 1;
});
