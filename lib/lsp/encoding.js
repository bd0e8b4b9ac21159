'use strict';
// Positions as the client counts them. The client offers position encodings at initialisation;
// the server takes the first of those it knows (the client lists its preference first) and falls
// back to UTF-16, which every client understands. Document texts are JavaScript strings, so their
// offsets are UTF-16 units; these helpers move between those offsets and the client's
// line/character pairs, and pick the matching column from the index's positions.

const UTF8 = 'utf-8';
const UTF16 = 'utf-16';
const UTF32 = 'utf-32';
const KNOWN = [UTF8, UTF16, UTF32];

function negotiateEncoding(capabilities) {
  const offered = capabilities && capabilities.general && capabilities.general.positionEncodings;
  if (!Array.isArray(offered)) return UTF16;
  return offered.find((encoding) => KNOWN.includes(encoding)) || UTF16;
}

// The index gives every position in all three encodings; take the one the client counts in.
const columnKey = { [UTF8]: 'utf8', [UTF16]: 'utf16', [UTF32]: 'utf32' };

function fromEditorPosition(position, encoding) {
  return { line: position.line, character: position[columnKey[encoding]] };
}

function spanRange(span, encoding) {
  return { start: fromEditorPosition(span.start, encoding), end: fromEditorPosition(span.end, encoding) };
}

// Units one code point takes in the encoding, from the UTF-16 unit that starts it and the one
// after. A lone surrogate counts as the replacement character it becomes in UTF-8.
function unitsOf(code, next, encoding) {
  const astral = isHighSurrogate(code) && isLowSurrogate(next);
  if (encoding === UTF32) return 1;
  if (encoding === UTF16) return astral ? 2 : 1;
  if (code < 0x80) return 1;
  if (code < 0x800) return 2;
  return astral ? 4 : 3;
}

const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code) => code >= 0xdc00 && code <= 0xdfff;

// Line starts of a text, with \n, \r\n and \r each ending a line, as the protocol counts them.
class LineIndex {
  constructor(text) {
    this.text = text;
    const starts = [0];
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code === 10) starts.push(i + 1);
      else if (code === 13) {
        if (text.charCodeAt(i + 1) === 10) i++;
        starts.push(i + 1);
      }
    }
    this.starts = starts;
  }

  get lineCount() { return this.starts.length; }

  lineOf(offset) {
    const { starts } = this;
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  lineStart(line) { return this.starts[Math.max(0, Math.min(line, this.starts.length - 1))]; }

  // The offset where the line's text ends (before its line break).
  lineEnd(line) {
    if (line + 1 >= this.starts.length) return this.text.length;
    let end = this.starts[line + 1];
    if (this.text.charCodeAt(end - 1) === 10) end--;
    if (this.text.charCodeAt(end - 1) === 13) end--;
    return end;
  }

  positionAt(offset, encoding) {
    const clamped = Math.max(0, Math.min(offset, this.text.length));
    const line = this.lineOf(clamped);
    const start = this.starts[line];
    if (encoding === UTF16) return { line, character: clamped - start };
    let character = 0;
    for (let i = start; i < clamped; i++) {
      const code = this.text.charCodeAt(i);
      const next = this.text.charCodeAt(i + 1);
      character += unitsOf(code, next, encoding);
      if (isHighSurrogate(code) && isLowSurrogate(next)) i++;
    }
    return { line, character };
  }

  // A character past the line's end means its end; one inside a code point means that code point's start.
  offsetAt(position, encoding) {
    if (position.line >= this.starts.length) return this.text.length;
    const line = Math.max(0, position.line);
    const start = this.starts[line];
    const end = this.lineEnd(line);
    const wanted = Math.max(0, position.character);
    if (encoding === UTF16) return Math.min(start + wanted, end);
    let counted = 0;
    let i = start;
    while (i < end) {
      const code = this.text.charCodeAt(i);
      const next = this.text.charCodeAt(i + 1);
      const units = unitsOf(code, next, encoding);
      if (counted + units > wanted) break;
      counted += units;
      i += isHighSurrogate(code) && isLowSurrogate(next) ? 2 : 1;
    }
    return i;
  }

  range(startOffset, endOffset, encoding) {
    return { start: this.positionAt(startOffset, encoding), end: this.positionAt(endOffset, encoding) };
  }
}

module.exports = { UTF8, UTF16, UTF32, negotiateEncoding, fromEditorPosition, spanRange, LineIndex };
