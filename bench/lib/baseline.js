'use strict';
// Builds the package as it was at a git commit (default: the parent of HEAD), for the
// micro-benchmark's second side: the commit's files go to bench/build/baseline-<sha>/ (git
// archive, so the repository gains no worktree), node_modules is linked from this clone and
// cmake-js builds it there. A folder that already holds the built addon is reused.
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');

const repo = path.join(__dirname, '..', '..');
const out = path.join(__dirname, '..', 'build');

function git(args) {
  return execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8' }).trim();
}

function buildBaseline(ref) {
  const sha = git(['rev-parse', '--verify', `${ref}^{commit}`]);
  const dir = path.join(out, `baseline-${sha.slice(0, 12)}`);
  const addon = path.join(dir, 'build', 'Release', 'quorin_project_detector.node');
  if (fs.existsSync(addon)) return { dir, sha };
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  console.log(`building the baseline ${ref} (${sha.slice(0, 12)}) into ${dir}`);
  const archive = execFileSync('git', ['-C', repo, 'archive', '--format=tar', sha], { maxBuffer: 1 << 30 });
  execFileSync('tar', ['x', '-C', dir], { input: archive });
  fs.symlinkSync(path.join(repo, 'node_modules'), path.join(dir, 'node_modules'));
  execFileSync(process.execPath, [path.join(repo, 'node_modules', 'cmake-js', 'bin', 'cmake-js'), 'compile', '--log-level', 'error'],
    { cwd: dir, stdio: ['ignore', 'inherit', 'inherit'] });
  if (!fs.existsSync(addon)) throw new Error(`the baseline build finished but ${addon} is missing`);
  return { dir, sha };
}

module.exports = { buildBaseline };
