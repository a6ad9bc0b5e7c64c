// What the web build's tests share: the cases (files, command line), the
// native run of each in a scratch directory of its own, and the comparison
// of everything observable with the web build's run in the same directory.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const DEFINES = ['-dDEBUG', '-dLEVEL=3', '-dNAME="X"'];

function readDir(dir, prefix = '', out = {}) {
  for (const n of fs.readdirSync(dir).sort()) {
    const p = path.join(dir, n);
    if (fs.statSync(p).isDirectory()) readDir(p, prefix + n + '/', out);
    else out[prefix + n] = fs.readFileSync(p);
  }
  return out;
}

function only(files, names) {
  return Object.fromEntries(names.map((n) => [n, files[n]]));
}

// The examples one by one, with -p and defines, and all at once; a file with
// faults in several procedures and in its include file; a batch with include
// files beside it and on the include path, and an application's icon; the
// benchmark's files filled up to the loader's limits, and its batch.
function pageCases(root, corpus) {
  const cases = [];
  const ex = readDir(path.join(root, 'examples'));
  delete ex['demo.sh'];
  for (const n of Object.keys(ex).filter((n) => n.endsWith('.VEL'))) {
    cases.push({ name: 'ex-' + n, files: ex, args: [n] });
    cases.push({ name: 'ex-p-' + n, files: ex, args: [n, '-p', ...DEFINES] });
  }
  cases.push({ name: 'ex-batch', files: ex, args: ['*.vel', '-p'] });
  const web = path.join(root, 'tests', 'web');
  const faulty = only(readDir(web), ['ERRORS.VEL', 'FAULTY.INC']);
  cases.push({ name: 'errors', files: faulty, args: ['ERRORS.VEL'] });
  cases.push({ name: 'errors-p', files: faulty, args: ['errors', '-P'] });
  const batch = readDir(path.join(web, 'batch'));
  cases.push({ name: 'batch', files: batch, args: ['*.VEL', '-p', '-iINC\\'] });
  cases.push({ name: 'batch-no-path', files: batch, args: ['*.VEL'] });
  const folder = (sub) => readDir(path.join(corpus, sub));
  const limit = folder('limit');
  cases.push({ name: 'limit', files: limit, args: ['LIMIT.VEL'] });
  cases.push({ name: 'limit-p', files: limit, args: ['LIMIT.VEL', '-p'] });
  if (fs.existsSync(path.join(corpus, 'lines')))
    cases.push({ name: 'lines-p', files: folder('lines'), args: ['LINES.VEL', '-p'] });
  cases.push({ name: 'bench-batch', files: folder('batch'), args: ['*.VEL'] });
  return cases;
}

function fuzzParts(data, count) {
  const parts = [];
  let at = 0;
  for (let i = data.indexOf(0); i >= 0; i = data.indexOf(0, at)) {
    parts.push(data.subarray(at, i));
    at = i + 1;
  }
  parts.push(data.subarray(at));
  while (parts.length < count) parts.push(Buffer.alloc(0));
  return parts;
}

// The fuzz corpora's inputs, taken apart as their fuzz targets take them.
function fuzzCases(root) {
  const cases = [];
  const top = path.join(root, 'fuzz', 'regress');
  for (const target of fs.readdirSync(top).sort()) {
    if (!['fuzz_prog', 'fuzz_prep', 'fuzz_core'].includes(target)) continue;
    for (const n of fs.readdirSync(path.join(top, target)).sort()) {
      const data = fs.readFileSync(path.join(top, target, n));
      let files;
      let args;
      let defs = Buffer.alloc(0);
      if (target === 'fuzz_prog') {
        const [src, inc, d, opt] = fuzzParts(data, 4);
        defs = d;
        args = [opt.length && opt[0] & 2 ? '*.VEL' : 'T.VEL'];
        if (opt.length && opt[0] & 1) args.push('-p');
        files = { 'T.VEL': src, 'A.INC': inc };
      } else if (target === 'fuzz_prep') {
        const [src, inc, incb, d] = fuzzParts(data, 5);
        defs = d;
        files = { 'MAIN.VEL': src, 'A.INC': inc, 'INC/B.INC': incb };
        args = ['MAIN.VEL', '-p', '-iINC\\'];
      } else {
        files = { 'T.VEL': data.subarray(1) };
        args = ['T.VEL', '-p'];
      }
      for (const d of defs.toString('latin1').split('\n').slice(0, 9))
        if (d && !d.includes('\0')) args.push('-d' + d);
      cases.push({ name: `fz-${target}-${n.slice(0, 12)}`, files, args });
    }
  }
  return cases;
}

// A scratch directory short enough to be written in a full name (64).
function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir().length < 20 ? os.tmpdir() : '/tmp', 'zw'));
}

function writeFiles(dir, files) {
  fs.rmSync(dir, { recursive: true, force: true });
  for (const [n, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, n)), { recursive: true });
    fs.writeFileSync(path.join(dir, n), bytes);
  }
}

// The native programs' run of a case in `dir`: what the web build's run
// gives (run.js), with vedump's listing and source listing of each object.
function nativeRun(build, c, dir) {
  writeFiles(dir, c.files);
  const r = spawnSync(path.join(build, 'zirivez'), c.args, { cwd: dir, timeout: 120000, maxBuffer: 1 << 28 });
  if (r.error) throw r.error;
  const after = readDir(dir);
  const made = {};
  for (const [n, bytes] of Object.entries(after))
    if (!c.files[n] || !Buffer.from(c.files[n]).equals(bytes)) made[n] = bytes;
  const listings = {};
  const srcflags = c.args.slice(1).filter((a) => !/^-p$/i.test(a));
  for (const n of Object.keys(made).filter((n) => /\.(VEO|VEA)$/i.test(n)).sort()) {
    const text = (how) => {
      const v = spawnSync(path.join(build, 'vedump'), [...how, n],
                          { cwd: dir, timeout: 120000, maxBuffer: 1 << 28 });
      if (v.error) throw v.error;
      return Buffer.concat([v.stdout, v.stderr]);
    };
    listings[n] = { listing: text([]), source: text(['--source', ...srcflags]) };
  }
  return { status: r.status, stdout: r.stdout, stderr: r.stderr, files: made, listings };
}

// Every difference between the native run and the web build's, in words.
function differences(native, web) {
  const out = [];
  const bytes = (b) => Buffer.from(b);
  if (native.status !== web.status) out.push(`status ${web.status}, natively ${native.status}`);
  for (const s of ['stdout', 'stderr'])
    if (!bytes(native[s]).equals(bytes(web[s])))
      out.push(`${s}:\n${bytes(web[s]).toString('latin1')}\nnatively:\n` +
               bytes(native[s]).toString('latin1'));
  const names = new Set([...Object.keys(native.files), ...Object.keys(web.files)]);
  for (const n of [...names].sort()) {
    if (!(n in web.files)) out.push(`${n} not written`);
    else if (!(n in native.files)) out.push(`${n} written, natively not`);
    else if (!bytes(native.files[n]).equals(bytes(web.files[n]))) out.push(`${n} differs`);
  }
  for (const n of Object.keys(native.listings)) {
    const w = web.listings && web.listings[n];
    if (w === undefined) continue; // reported as a file
    if (!bytes(w.listing).equals(native.listings[n].listing)) out.push(`vedump ${n} differs`);
    if (!bytes(w.source).equals(native.listings[n].source))
      out.push(`vedump --source ${n} differs`);
  }
  return out;
}

// Fails the run with a message when a tool the test needs is missing.
function need(what, ok, how) {
  if (!ok) {
    console.error(`FAIL: ${what} is missing (${how})`);
    process.exit(1);
  }
}

function onPath(name) {
  for (const d of (process.env.PATH || '').split(':')) {
    const p = path.join(d || '.', name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch (e) {
      // not in this directory
    }
  }
  return null;
}

// The commands README's section on the web page tells a user to type.
function readmeSnippet(root) {
  const text = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const section = text.split('\n## ').find((s) => s.startsWith('ZIRIVEZ in a web page\n'));
  if (section === undefined) return [];
  const block = section.split('\n\n').find((p) => /^ {4}\S/.test(p)) || '';
  return block.split('\n').map((l) => l.trim());
}

module.exports = {
  readmeSnippet,
  pageCases, fuzzCases, scratch, writeFiles, nativeRun, differences, need, onPath, readDir,
};
