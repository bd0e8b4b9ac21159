'use strict';
// Finds resource references inside the string literals of any source text: JavaScript and
// TypeScript (also with template literals), JSON and JSON5. Comments are skipped, quoted strings
// end at their quote or at the end of the line (so a stray apostrophe in prose spoils one line
// at most), and a template literal's `${...}` parts are code again. The scanner keeps its state
// between calls to `run`, so a large text can be scanned in slices without blocking for long.
//
// A reference is `app.<type>.<name>` or `$<type>:<name>` with a name of letters, digits and
// underscores, not glued to a preceding identifier, dot or `$`. Whether `<type>` is an element
// type is for the caller to decide, since it depends on the workspace.

const CODE = 0;
const TEMPLATE = 1;

const QUOTE = 34; // "
const APOSTROPHE = 39; // '
const BACKTICK = 96; // `
const BACKSLASH = 92;
const SLASH = 47;
const STAR = 42;
const DOLLAR = 36;
const OPEN_BRACE = 123;
const CLOSE_BRACE = 125;
const LF = 10;
const CR = 13;

class LiteralScanner {
  constructor(text) {
    this.text = text;
    this.at = 0;
    this.mode = CODE;
    // One counter of open braces per template literal whose `${` part is being read.
    this.templates = [];
  }

  get done() { return this.at >= this.text.length; }

  // Scans on to (at least) offset `until` and calls `onLiteral(contentStart, contentEnd)` for each
  // literal (or template segment) that ends on the way.
  run(until, onLiteral) {
    const { text } = this;
    const end = Math.min(until, text.length);
    let i = this.at;
    while (i < end) {
      if (this.mode === TEMPLATE) {
        i = this.template(i, onLiteral);
        continue;
      }
      const code = text.charCodeAt(i);
      if (code === QUOTE || code === APOSTROPHE) {
        i = this.quoted(i, code, onLiteral);
      } else if (code === BACKTICK) {
        this.mode = TEMPLATE;
        this.segmentStart = i + 1;
        i += 1;
      } else if (code === SLASH && text.charCodeAt(i + 1) === SLASH) {
        i = lineEndFrom(text, i);
      } else if (code === SLASH && text.charCodeAt(i + 1) === STAR) {
        const close = text.indexOf('*/', i + 2);
        i = close < 0 ? text.length : close + 2;
      } else if (code === OPEN_BRACE && this.templates.length) {
        this.templates[this.templates.length - 1]++;
        i += 1;
      } else if (code === CLOSE_BRACE && this.templates.length) {
        const last = this.templates.length - 1;
        if (this.templates[last] === 0) {
          this.templates.pop();
          this.mode = TEMPLATE;
          this.segmentStart = i + 1;
        } else {
          this.templates[last]--;
        }
        i += 1;
      } else {
        i += 1;
      }
    }
    this.at = Math.max(i, this.at);
    if (this.done && this.mode === TEMPLATE && this.segmentStart !== null) {
      // An unterminated template literal still holds what was typed so far.
      onLiteral(this.segmentStart, text.length);
      this.segmentStart = null;
    }
  }

  quoted(i, quote, onLiteral) {
    const { text } = this;
    let j = i + 1;
    while (j < text.length) {
      const code = text.charCodeAt(j);
      if (code === quote || code === LF || code === CR) break;
      j += code === BACKSLASH ? 2 : 1;
    }
    j = Math.min(j, text.length);
    onLiteral(i + 1, j);
    return text.charCodeAt(j) === quote ? j + 1 : j;
  }

  template(i, onLiteral) {
    const { text } = this;
    let j = i;
    while (j < text.length) {
      const code = text.charCodeAt(j);
      if (code === BACKSLASH) { j += 2; continue; }
      if (code === BACKTICK) {
        onLiteral(this.segmentStart, j);
        this.mode = CODE;
        this.segmentStart = null;
        return j + 1;
      }
      if (code === DOLLAR && text.charCodeAt(j + 1) === OPEN_BRACE) {
        onLiteral(this.segmentStart, j);
        this.mode = CODE;
        this.segmentStart = null;
        this.templates.push(0);
        return j + 2;
      }
      j += 1;
    }
    return text.length;
  }
}

function lineEndFrom(text, i) {
  let j = i;
  while (j < text.length) {
    const code = text.charCodeAt(j);
    if (code === LF || code === CR) break;
    j += 1;
  }
  return j;
}

const NAME = '[\\p{L}\\p{N}_]';
// Whole references, not glued to what precedes them.
const REFERENCE = new RegExp(`(?<![\\p{L}\\p{N}_$.])(?:app\\.(${NAME}+)\\.(${NAME}*)|\\$(${NAME}+):(${NAME}*))`, 'gu');
// What may stand before the cursor while a reference is being typed.
const PARTIAL = new RegExp(`(?<![\\p{L}\\p{N}_$.])(?:app\\.(?:(${NAME}*)(\\.(${NAME}*))?)?|\\$(?:(${NAME}*)(:(${NAME}*))?)?)$`, 'u');
const NAME_TAIL = new RegExp(`^${NAME}*`, 'u');

// The references in text[start, end) (a literal's content): { form, type, name, start, end,
// nameStart }, offsets in UTF-16 units of the whole text. `form` is 'vex' or 'json'.
function referencesIn(text, start, end, isType, out) {
  const content = text.slice(start, end);
  if (!content.includes('app.') && !content.includes('$')) return;
  REFERENCE.lastIndex = 0;
  for (let m; (m = REFERENCE.exec(content)) !== null;) {
    const vex = m[1] !== undefined;
    const type = vex ? m[1] : m[3];
    if (!isType(type)) continue;
    const name = vex ? m[2] : m[4];
    const at = start + m.index;
    out.push({ form: vex ? 'vex' : 'json', type, name, start: at, end: at + m[0].length, nameStart: at + m[0].length - name.length });
  }
}

function vexOf(ref) { return `app.${ref.type}.${ref.name}`; }

// Every reference in the literals of text[from, to) (the whole text by default).
function findReferences(text, isType, from = 0, to = text.length) {
  const out = [];
  const scanner = new LiteralScanner(to === text.length && from === 0 ? text : text.slice(0, to));
  scanner.at = from;
  scanner.run(to, (s, e) => referencesIn(text, s, e, isType, out));
  return out;
}

// The literal (content range) of the line around `offset`, or null; the line is scanned on its
// own, which is all a request at one position needs.
function literalAt(text, lineStart, lineEnd, offset) {
  let found = null;
  const scanner = new LiteralScanner(text.slice(0, lineEnd));
  scanner.at = lineStart;
  scanner.run(lineEnd, (s, e) => {
    if (found === null && s <= offset && offset <= e) found = { start: s, end: e };
  });
  return found;
}

// The reference being typed at `offset` inside a literal: { form, prefix, start, end, typed }
// where `prefix` is the text from the reference's start to the cursor (what to complete) and
// [start, end) the part to replace (the reference up to its last name character). Null when the
// cursor is not inside something that starts like a reference.
function partialAt(text, literal, offset) {
  const before = text.slice(literal.start, offset);
  const m = PARTIAL.exec(before);
  if (m === null || m[0] === '') return null;
  const start = offset - m[0].length;
  const vex = m[0].startsWith('app');
  const tail = NAME_TAIL.exec(text.slice(offset, literal.end))[0];
  let end = offset + tail.length;
  // A cursor inside the type part replaces the rest of the reference too.
  const rest = text.slice(end, literal.end);
  const separated = vex ? m[2] === undefined && rest.startsWith('.') : m[5] === undefined && rest.startsWith(':');
  if (separated) end += 1 + NAME_TAIL.exec(rest.slice(1))[0].length;
  return { form: vex ? 'vex' : 'json', prefix: m[0], start, end };
}

// The whole reference covering `offset` on its line, or null.
function referenceAt(text, lineStart, lineEnd, offset, isType) {
  const found = [];
  const scanner = new LiteralScanner(text.slice(0, lineEnd));
  scanner.at = lineStart;
  scanner.run(lineEnd, (s, e) => {
    if (s <= offset && offset <= e) referencesIn(text, s, e, isType, found);
  });
  return found.find((ref) => ref.start <= offset && offset <= ref.end) || null;
}

module.exports = { LiteralScanner, referencesIn, findReferences, literalAt, partialAt, referenceAt, vexOf };
