'use strict';
// Editor positions of code-point offsets in a text: the line (zero-based; "\n", "\r\n" and "\r"
// each end one line, as editors count them) and the column in UTF-16 units, UTF-8 bytes and code
// points, plus the byte offset from the start of the text.

function utf8Length(codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// `offsets`: code-point offsets, in any order. Returns a Map from each offset to
// { byte, line, utf16, utf8, utf32 }; an offset past the end is placed at the end.
function editorPositions(text, offsets) {
  const wanted = [...new Set(offsets)].sort((a, b) => a - b);
  const out = new Map();
  let next = 0;
  let cp = 0;
  let byte = 0;
  let line = 0;
  let lineCp = 0;
  let lineByte = 0;
  let lineUnit = 0;
  let unit = 0;
  const record = () => {
    while (next < wanted.length && wanted[next] <= cp) {
      out.set(wanted[next], { byte, line, utf16: unit - lineUnit, utf8: byte - lineByte, utf32: cp - lineCp });
      next += 1;
    }
  };
  while (unit < text.length && next < wanted.length) {
    record();
    const c = text.codePointAt(unit);
    const units = c > 0xffff ? 2 : 1;
    unit += units;
    byte += utf8Length(c);
    cp += 1;
    if (c === 0x0a || (c === 0x0d && text.charCodeAt(unit) !== 0x0a)) {
      line += 1;
      lineCp = cp;
      lineByte = byte;
      lineUnit = unit;
    }
  }
  record();
  for (; next < wanted.length; next++) {
    out.set(wanted[next], { byte, line, utf16: unit - lineUnit, utf8: byte - lineByte, utf32: cp - lineCp });
  }
  return out;
}

module.exports = { editorPositions };
