'use strict';
// The defined names closest to a mistyped one, by edit distance (insertions, deletions,
// substitutions, and swapped neighbours, the usual typing slips).

const MAX_HINTS = 3;

function nearestNames(name, candidates) {
  const limit = Math.max(2, Math.floor(name.length / 3));
  const best = [];
  const seen = new Set();
  for (const candidate of candidates) {
    if (seen.has(candidate) || Math.abs(candidate.length - name.length) > limit) continue;
    seen.add(candidate);
    const bound = best.length === MAX_HINTS ? best[best.length - 1].distance : limit;
    const distance = editDistance(name, candidate, bound);
    if (distance > bound) continue;
    best.push({ candidate, distance });
    best.sort((a, b) => a.distance - b.distance || (a.candidate < b.candidate ? -1 : 1));
    if (best.length > MAX_HINTS) best.pop();
  }
  return best.map((b) => b.candidate);
}

// Optimal string alignment distance; gives up (returns bound + 1) once every cell of a row
// exceeds `bound`.
function editDistance(a, b, bound) {
  let before = null;
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const current = [i];
    let rowMin = i;
    for (let j = 1; j <= b.length; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      let value = Math.min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost);
      if (before && i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) value = Math.min(value, before[j - 2] + 1);
      current.push(value);
      if (value < rowMin) rowMin = value;
    }
    if (rowMin > bound) return bound + 1;
    before = previous;
    previous = current;
  }
  return previous[b.length];
}

module.exports = { nearestNames, editDistance };
