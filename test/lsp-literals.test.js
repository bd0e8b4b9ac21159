'use strict';
// Where the language server sees references, and how it counts positions: tables of source
// snippets and of texts with every kind of line break and astral or broken characters.
const test = require('node:test');
const assert = require('node:assert/strict');
const { findReferences, partialAt, literalAt } = require('../lib/lsp/literals');
const { LineIndex } = require('../lib/lsp/encoding');

const types = new Set(['string', 'color']);
const found = (text) => findReferences(text, (t) => types.has(t)).map((r) => text.slice(r.start, r.end));

test('references are found inside string literals only', () => {
  const cases = [
    ["$r('app.string.a')", ['app.string.a']],
    ['"$string:a" "$color:b"', ['$string:a', '$color:b']],
    ['`x ${"app.string.a"} app.color.b`', ['app.string.a', 'app.color.b']],
    ['`${ {a: `${"app.string.deep"}`} } app.string.after`', ['app.string.deep', 'app.string.after']],
    ["// 'app.string.comment'\n'app.string.code'", ['app.string.code']],
    ["/* 'app.string.block' */ 'app.string.code'", ['app.string.code']],
    ['app.string.bare + "x"', []],
    ["'app.float.unknown_type app.string.a'", ['app.string.a']],
    ["'foo.app.string.glued $$string:glued x$string:glued'", []],
    ["'it\\'s app.string.escaped'", ['app.string.escaped']],
    // An unterminated quote ends with its line; the next line is code again.
    ["'app.string.open\n'app.string.next'", ['app.string.open', 'app.string.next']],
    ["'app.string.crlf\r\n'app.string.next'", ['app.string.crlf', 'app.string.next']],
    ["'app.string.名前_1'", ['app.string.名前_1']],
    ["'app.string.'", ['app.string.']],
    ['`unterminated app.string.tpl', ['app.string.tpl']],
    ['"app.string.a"+"app.string.b"', ['app.string.a', 'app.string.b']],
  ];
  for (const [text, expected] of cases) assert.deepEqual(found(text), expected, text);
});

test('the reference being typed at the cursor and the part it replaces', () => {
  const cases = [
    // text with | at the cursor, prefix, replaced part
    ["'app.|'", 'app.', 'app.'],
    ["'app.str|'", 'app.str', 'app.str'],
    ["'app.str|ing.name'", 'app.str', 'app.string.name'],
    ["'app.string.|'", 'app.string.', 'app.string.'],
    ["'app.string.na|me'", 'app.string.na', 'app.string.name'],
    ["'$|'", '$', '$'],
    ["'$string:x|y'", '$string:x', '$string:xy'],
    ["'x $col|or:y'", '$col', '$color:y'],
    ["'ap|'", null, null],
    ["'foo.app.|'", null, null],
  ];
  for (const [marked, prefix, replaced] of cases) {
    const offset = marked.indexOf('|');
    const text = marked.replace('|', '');
    const literal = literalAt(text, 0, text.length, offset);
    const partial = partialAt(text, literal, offset);
    assert.equal(partial && partial.prefix, prefix, marked);
    assert.equal(partial && text.slice(partial.start, partial.end), replaced, marked);
  }
});

test('offsets and positions in each encoding, with every line break', () => {
  const text = 'a😀b\r\nc\rd\n\ud800e\n';
  const lines = new LineIndex(text);
  assert.equal(lines.lineCount, 5);
  const cases = [
    // UTF-16 offset, line, then the character in UTF-16, UTF-8, UTF-32
    [0, 0, 0, 0, 0],
    [3, 0, 3, 5, 2], // after the emoji
    [4, 0, 4, 6, 3], // the end of line 0, before \r\n
    [6, 1, 0, 0, 0],
    [8, 2, 0, 0, 0],
    [11, 3, 1, 3, 1], // after a lone surrogate: one replacement character
    [text.length, 4, 0, 0, 0],
  ];
  for (const [offset, line, u16, u8, u32] of cases) {
    assert.deepEqual(lines.positionAt(offset, 'utf-16'), { line, character: u16 }, `utf-16 at ${offset}`);
    assert.deepEqual(lines.positionAt(offset, 'utf-8'), { line, character: u8 }, `utf-8 at ${offset}`);
    assert.deepEqual(lines.positionAt(offset, 'utf-32'), { line, character: u32 }, `utf-32 at ${offset}`);
    for (const [encoding, character] of [['utf-16', u16], ['utf-8', u8], ['utf-32', u32]]) {
      assert.equal(lines.offsetAt({ line, character }, encoding), offset, `${encoding} ${line}:${character}`);
    }
  }
  // Past the end of a line is its end; inside a code point is its start; past the text is its end.
  assert.equal(lines.offsetAt({ line: 0, character: 99 }, 'utf-8'), 4);
  assert.equal(lines.offsetAt({ line: 0, character: 3 }, 'utf-8'), 1);
  assert.equal(lines.offsetAt({ line: 99, character: 0 }, 'utf-16'), text.length);
});
