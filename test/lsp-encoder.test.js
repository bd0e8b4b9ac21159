'use strict';
// The server's message bytes: completion lists written from the kept JSON of their items must be
// exactly what JSON.stringify makes of them, and kept items must follow the request they answer
// (its range, its form of reference, the client's shape of list).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { prepareItem, withPieces, prepareList, encodeMessage } = require('../lib/lsp/encoder');
const { startServer, uri, protocol } = require('./lsp-client');

const example = path.join(__dirname, '..', 'examples', 'notes-app');
const TIMEOUT = { timeout: 60000 };

const stringified = (message) => Buffer.from(JSON.stringify(message));

test('a prepared completion list is written as JSON.stringify writes it', () => {
  const range = { start: { line: 2, character: 9 }, end: { line: 2, character: 20 } };
  // Values that JSON escapes, and one that looks like the range's stand-in.
  const awkward = ['say "hi"', 'back\\slash', 'tab\there\nline', '\u2028\u2029', '𝒳🎉 中文', '\ud800 lone', '"range":-0.5', '\u0000\u001f'];
  const template = (label, withRange) => {
    const item = { label, kind: 21, filterText: `app.string.${label}` };
    if (withRange) item.textEdit = { range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } }, newText: `app.string.${label}` };
    item.detail = label;
    item.documentation = { kind: 'markdown', value: `| \`base\` | ${label} |` };
    if (!withRange) item.textEditText = `app.string.${label}`;
    return item;
  };
  const ranged = (label) => {
    const t = template(label, true);
    return withPieces({ ...t, textEdit: { ...t.textEdit, range } }, prepareItem(t));
  };
  const whole = (label) => { const t = template(label, false); return withPieces(t, prepareItem(t)); };
  const cases = {
    'items with a range': [awkward.map(ranged)],
    'items without one': [awkward.map(whole), { itemDefaults: { editRange: range, data: { uri: 'file:///a "b"', type: 'string' } } }],
    'items with no pieces and with pieces of another shape': [[
      template('plain', true),
      withPieces({ ...template('a', true), textEdit: { range, newText: 'x' } }, prepareItem(template('a', false))),
      withPieces(template('b', false), prepareItem(template('b', true))),
    ]],
    'what JSON.stringify writes as null or by toJSON': [[null, undefined, { toJSON: () => ({ label: 'j' }) }, () => 1]],
    'no items': [[]],
  };
  for (const [name, [items, extra]] of Object.entries(cases)) {
    const list = prepareList({ isIncomplete: true, items, skipped: undefined, ...extra });
    for (const message of [{ jsonrpc: '2.0', id: 7, result: list }, { jsonrpc: '2.0', id: 'x"y', result: list }]) {
      const bytes = encodeMessage(message);
      assert.ok(bytes.equals(stringified(message)), `${name}:\n${bytes}\n${stringified(message)}`);
    }
  }
  // Other messages are written as they are.
  for (const message of [{ jsonrpc: '2.0', id: 1, result: null }, { jsonrpc: '2.0', id: 2, error: { code: -32602, message: 'bad' } },
    { jsonrpc: '2.0', method: 'x', params: { items: [ranged('a')] } }]) {
    assert.ok(encodeMessage(message).equals(stringified(message)));
  }
});

// The messages in the bytes a server wrote.
function framesOf(bytes) {
  const messages = [];
  for (let at = 0; at < bytes.length;) {
    const end = bytes.indexOf('\r\n\r\n', at);
    const length = Number(/Content-Length: (\d+)/i.exec(bytes.subarray(at, end).toString('ascii'))[1]);
    messages.push(bytes.subarray(end + 4, end + 4 + length));
    at = end + 4 + length;
  }
  return messages;
}

test('kept completion items follow every request: range, form of reference and list shape, in any order', TIMEOUT, async () => {
  // Partial references at several columns; each asked for in turn, then in reverse order.
  const page = path.join(example, 'entry/src/main/ets/pages/Typing.ets');
  const lines = ["Text($r('app.string.'))", "    Button($r('app.string.app'))", "const s = '$string:'", "  x('app.string.note_')"];
  const text = `${lines.join('\n')}\n`;
  const spots = lines.map((line, i) => {
    const from = line.indexOf("'") + 1;
    const to = line.indexOf("'", from);
    return { line: i, from, to, form: line[from] === '$' ? '$string:' : 'app.string.' };
  });
  const profiles = {
    'no resolve, no defaults': { window: { workDoneProgress: true } },
    'resolve and item defaults': {
      window: { workDoneProgress: true },
      textDocument: { completion: { completionItem: { resolveSupport: { properties: ['documentation'] } }, completionList: { itemDefaults: ['editRange', 'data'] } } },
    },
  };
  for (const [profile, capabilities] of Object.entries(profiles)) {
    const answers = [];
    for (const order of [[0, 1, 2, 3, 3, 2, 1, 0], [3, 1, 2, 0]]) {
      const client = await startServer({ folders: [example], capabilities });
      const raw = [];
      client.child.stdout.on('data', (chunk) => raw.push(chunk));
      try {
        await client.until(() => client.progressDone(), 'indexing');
        client.open(page, text);
        const seen = new Map();
        for (const i of order) {
          const spot = spots[i];
          const list = await client.request(protocol.CompletionRequest.type, { textDocument: { uri: uri(page) }, position: { line: spot.line, character: spot.to } });
          assert.ok(list.items.length > 0, `${profile}: items at line ${i}`);
          const expected = { start: { line: spot.line, character: spot.from }, end: { line: spot.line, character: spot.to } };
          for (const item of list.items) {
            assert.deepEqual(item.textEdit ? item.textEdit.range : list.itemDefaults.editRange, expected, `${profile}: range at line ${i}`);
            assert.equal(item.textEdit ? item.textEdit.newText : item.textEditText, `${spot.form}${item.label}`, `${profile}: text at line ${i}`);
          }
          if (seen.has(i)) assert.deepEqual(list, seen.get(i), `${profile}: line ${i} asked again`);
          seen.set(i, list);
        }
        answers.push(seen);
      } finally {
        await client.close();
      }
      // Every answer as the server wrote it is JSON.stringify's text of what it holds.
      let lists = 0;
      for (const body of framesOf(Buffer.concat(raw))) {
        const message = JSON.parse(body.toString('utf8'));
        if (message.result && Array.isArray(message.result.items)) lists++;
        assert.ok(body.equals(stringified(message)), `${profile}: bytes of ${body.subarray(0, 80)}`);
      }
      assert.equal(lists, order.length);
    }
    // A server that saw another history answers the same.
    for (const [i, list] of answers[1]) assert.deepEqual(answers[0].get(i), list, `${profile}: line ${i} after another order`);
  }
});
