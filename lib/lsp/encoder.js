'use strict';
// The bytes of the server's messages, given to the protocol library's message writer as its
// content encoder. Every message is JSON.stringify's text of it, in UTF-8. A completion list is
// the one large answer asked for over and over while a person types: up to a hundred items whose
// text stays the same from one request to the next (only the replaced range moves). Such an
// item carries the UTF-8 of its JSON, made once (see `prepareItem`), and a list marked with
// `prepareList` is put together from those pieces instead of being serialised anew. The bytes
// are the same either way; a test compares them.

const PIECES = Symbol('json pieces');
const LIST = Symbol('prepared list');
// Stands for an item's replaced range while its text is made: a number no range holds.
const RANGE_HEAD = '"range":';
const RANGE_KEY = `${RANGE_HEAD}-0.5`;


// Gives `item` the UTF-8 of its JSON: one piece, or the pieces around `item.textEdit.range`
// when the item has one (the range is filled in when the list is written). `template` is the
// item as made by the same code, kept for later requests; `prepareItem(template)` returns the
// pieces to hand to `withPieces` for the items made from it.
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

// `item` with the pieces of its JSON (from prepareItem): under a symbol, which JSON.stringify
// and Object.keys pass over.
function withPieces(item, pieces) {
  if (pieces !== null) item[PIECES] = pieces;
  return item;
}

// Marks a completion list (an object whose `items` may carry pieces) to be written from them.
function prepareList(list) {
  list[LIST] = true;
  return list;
}

// `out` collects the message's text as strings and UTF-8 buffers, joined at the end.
function itemBytes(item, out, ranges) {
  const pieces = item[PIECES];
  const range = item.textEdit && item.textEdit.range;
  if (pieces === undefined || (pieces.whole === undefined) === (range === undefined)) {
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

// The JSON of an object, as JSON.stringify writes it, `write(key, value, out)`
// writing each member's value.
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
  objectBytes(list, out, (key, value) => {
    if (key !== 'items' || !Array.isArray(value)) {
      plainBytes(key, value, out);
      return;
    }
    out.push('[');
    value.forEach((item, i) => {
      if (i > 0) out.push(',');
      // JSON.stringify writes null for what it cannot write in an array.
      if (item === null || typeof item !== 'object' || typeof item.toJSON === 'function') out.push(JSON.stringify(item) ?? 'null');
      else itemBytes(item, out, ranges);
    });
    out.push(']');
  });
}

function encodeMessage(message, charset = 'utf-8') {
  const result = message && message.result;
  const prepared = result !== null && typeof result === 'object' && result[LIST] === true
    && typeof result.toJSON !== 'function' && (charset === 'utf-8' || charset === 'utf8');
  if (!prepared) return Buffer.from(JSON.stringify(message, undefined, 0), charset);
  const out = [];
  objectBytes(message, out, (key, value) => (key === 'result' ? listBytes(value, out) : plainBytes(key, value, out)));
  return joined(out);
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

module.exports = { prepareItem, withPieces, prepareList, encodeMessage, jsonEncoder };
