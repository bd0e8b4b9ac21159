'use strict';
// The bytes of the server's messages, given to the protocol library's message writer as its
// content encoder. Every message is JSON.stringify's text of it, in UTF-8. A completion list is
// the one large answer asked for over and over while a person types: up to a hundred items whose
// text stays the same from one request to the next (only the replaced range moves). The UTF-8
// of such an item's JSON is made once (see `prepareItem`), and a list given those pieces by
// `prepareList` is put together from them instead of being serialised anew. The bytes are the
// same either way; a test compares them.

// Diagnostics are kept as JSON text (see features/diagnostics.js); a message's parameters may
// hold such a text as a `RawJson`, written as it is instead of parsed and serialised again.

// Under a symbol, which JSON.stringify and Object.keys pass over.
const PIECES = Symbol('json pieces of the items');
// Stands for an item's replaced range while its text is made: a number no range holds.
const RANGE_HEAD = '"range":';
const RANGE_KEY = `${RANGE_HEAD}-0.5`;

// The UTF-8 of a completion item's JSON: { whole }, or { before, after } the item's
// `textEdit.range` when it has one (the range is filled in when the list is written), or null
// when they cannot be made. `template` is an item kept for later requests: the pieces serve
// every item made from it with only its range changed.
function prepareItem(template) {
  const edit = template.textEdit;
  if (edit === undefined || edit.range === undefined) return { whole: Buffer.from(JSON.stringify(template)) };
  const text = JSON.stringify({ ...template, textEdit: { ...edit, range: -0.5 } });
  // Keys are the server's own and every quote inside a string is escaped, so the stand-in
  // appears once, where the range goes.
  const at = text.indexOf(RANGE_KEY);
  if (at === -1 || text.indexOf(RANGE_KEY, at + 1) !== -1) return null;
  return { before: Buffer.from(text.slice(0, at + RANGE_HEAD.length)), after: Buffer.from(text.slice(at + RANGE_KEY.length)) };
}

// Gives a completion list the pieces of its items' JSON: `pieces[i]` (from prepareItem) is that
// of `list.items[i]`, or null for an item to be serialised as it is.
function prepareList(list, pieces) {
  list[PIECES] = pieces;
  return list;
}

// `out` collects the message's text as strings and UTF-8 buffers, joined at the end.
function itemBytes(item, pieces, out, ranges) {
  const range = item.textEdit && item.textEdit.range;
  if (!pieces || (pieces.whole === undefined) === (range === undefined)) {
    out.push(JSON.stringify(item));
    return;
  }
  if (pieces.whole !== undefined) {
    out.push(pieces.whole);
    return;
  }
  // The items of a list share one range object: its text is made once.
  let text = ranges.get(range);
  if (text === undefined) {
    text = JSON.stringify(range);
    ranges.set(range, text);
  }
  out.push(pieces.before, text, pieces.after);
}

// The JSON of an object as JSON.stringify writes it; `write(key, value, out)` writes each
// member's value.
function objectBytes(object, out, write) {
  let first = true;
  out.push('{');
  for (const key of Object.keys(object)) {
    const value = object[key];
    if (value === undefined || typeof value === 'function' || typeof value === 'symbol') continue;
    out.push(`${first ? '' : ','}${JSON.stringify(key)}:`);
    first = false;
    write(key, value, out);
  }
  out.push('}');
}

const plainBytes = (key, value, out) => out.push(JSON.stringify(value));

function listBytes(list, out) {
  const ranges = new Map();
  const pieces = list[PIECES];
  objectBytes(list, out, (key, value) => {
    if (key !== 'items' || !Array.isArray(value) || !Array.isArray(pieces) || pieces.length !== value.length) {
      plainBytes(key, value, out);
      return;
    }
    out.push('[');
    value.forEach((item, i) => {
      if (i > 0) out.push(',');
      // JSON.stringify writes null for what it cannot write in an array.
      if (item === null || typeof item !== 'object' || typeof item.toJSON === 'function') out.push(JSON.stringify(item) ?? 'null');
      else itemBytes(item, pieces[i], out, ranges);
    });
    out.push(']');
  });
}

// JSON text that JSON.stringify wrote, standing for its value: JSON.stringify writes the same
// text again through toJSON (the protocol library's trace does), the encoder takes it as it is.
class RawJson {
  constructor(text) { this.text = text; }

  toJSON() { return JSON.parse(this.text); }
}

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value) && typeof value.toJSON !== 'function';

function encodeMessage(message, charset = 'utf-8') {
  const utf8 = charset === 'utf-8' || charset === 'utf8';
  const result = message && message.result;
  const params = message && message.params;
  if (utf8 && isPlainObject(result) && result[PIECES] !== undefined) {
    const out = [];
    objectBytes(message, out, (key, value) => (key === 'result' ? listBytes(value, out) : plainBytes(key, value, out)));
    return joined(out);
  }
  if (utf8 && isPlainObject(params) && Object.values(params).some((value) => value instanceof RawJson)) {
    const out = [];
    const member = (key, value) => (value instanceof RawJson ? out.push(value.text) : plainBytes(key, value, out));
    objectBytes(message, out, (key, value) => (key === 'params' ? objectBytes(value, out, member) : plainBytes(key, value, out)));
    return joined(out);
  }
  return Buffer.from(JSON.stringify(message, undefined, 0), charset);
}

// One buffer of strings (written as UTF-8) and buffers.
function joined(parts) {
  let length = 0;
  for (const part of parts) length += typeof part === 'string' ? Buffer.byteLength(part) : part.length;
  const bytes = Buffer.allocUnsafe(length);
  let at = 0;
  for (const part of parts) {
    if (typeof part === 'string') at += bytes.write(part, at);
    else {
      bytes.set(part, at);
      at += part.length;
    }
  }
  return bytes;
}

// The protocol library's content encoder (its `contentTypeEncoder` option).
const jsonEncoder = Object.freeze({
  name: 'application/json',
  encode: (message, options) => {
    try {
      return Promise.resolve(encodeMessage(message, options && options.charset));
    } catch (error) {
      return Promise.reject(error);
    }
  },
});

module.exports = { prepareItem, prepareList, RawJson, encodeMessage, jsonEncoder };
