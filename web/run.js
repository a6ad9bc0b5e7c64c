// Runs of the translator and vedump, each in a fresh instance of its module
// over an in-memory file system that holds the given files in the working
// directory; the console's bytes, the exit status and the files the run made
// come back. Used by the page and, under node, by the tests.
'use strict';

(function (root) {
  const WORKDIR = '/WORK'; // shown by the translator as \WORK\

  // ---- code page 850, from the translator's own table ----

  let TOCHAR = null; // byte -> character
  let TOBYTE = null; // character -> byte

  async function loadCodePage(modules) {
    if (TOCHAR) return;
    const m = await modules.zirivez({ noInitialRun: true, print() {}, printErr() {} });
    TOCHAR = [];
    TOBYTE = new Map();
    for (let b = 0; b < 256; b++) {
      const ch = String.fromCharCode(m._K_HCP850CHAR(b));
      TOCHAR.push(ch);
      TOBYTE.set(ch, b);
    }
  }

  // Typed text as code page 850 bytes; a character the code page cannot hold
  // throws, naming it and where it stands.
  function encode(text, what) {
    const bytes = new Uint8Array(text.length);
    let line = 1;
    let column = 1;
    let n = 0;
    for (const ch of text) {
      const b = TOBYTE.get(ch);
      if (b === undefined) {
        const code = ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
        throw new Error(`${what}, line ${line} column ${column}: the character "${ch}" ` +
                        `(U+${code}) is not in code page 850`);
      }
      bytes[n++] = b;
      if (ch === '\n') {
        line++;
        column = 1;
      } else {
        column++;
      }
    }
    return bytes.subarray(0, n);
  }

  function decode850(bytes) {
    let s = '';
    for (const b of bytes) s += TOCHAR[b];
    return s;
  }

  // ---- one run of a module ----

  function writeTree(FS, dir, files) {
    FS.mkdirTree(dir);
    for (const [name, bytes] of Object.entries(files)) {
      const path = dir + '/' + name;
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      FS.writeFile(path, bytes);
    }
  }

  function readTree(FS, dir, prefix, out) {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) readTree(FS, path, prefix + name + '/', out);
      else out[prefix + name] = FS.readFile(path);
    }
    return out;
  }

  function sameBytes(a, b) {
    if (!a || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Runs `factory`'s program in a fresh instance with `args` (each a string
  // or its bytes; the code page must be loaded) in directory `dir` holding `files` (name -> bytes). Gives
  // the exit status, the console's bytes (standard output and error) and
  // every file that the run made or changed.
  async function run(factory, files, args, dir) {
    const stdout = [];
    const stderr = [];
    const m = await factory({
      noInitialRun: true,
      print() {},
      printErr() {},
      quit(status, thrown) {
        throw thrown;
      },
      preRun: [(mod) => mod.FS.init(null, (c) => c !== null && stdout.push(c),
                                    (c) => c !== null && stderr.push(c))],
    });
    writeTree(m.FS, dir, files);
    m.FS.chdir(dir);
    // The arguments as the bytes given (typed text in code page 850): a C
    // string each, then the pointers.
    const words = ['prog', ...args].map((a) =>
      typeof a === 'string' ? encode(a, 'the command line') : a);
    const argv = m._malloc(4 * (words.length + 1));
    words.forEach((w, i) => {
      const p = m._malloc(w.length + 1);
      m.HEAPU8.set(w, p);
      m.HEAPU8[p + w.length] = 0;
      m.HEAPU32[(argv >> 2) + i] = p;
    });
    m.HEAPU32[(argv >> 2) + words.length] = 0;
    let status;
    try {
      // A main that returns ends as exit() ends it (the translator's never does).
      status = m._main(words.length, argv);
      if (m._exit) m._exit(status);
    } catch (e) {
      if (!e || e.name !== 'ExitStatus') throw e;
      status = e.status;
    }
    const made = {};
    for (const [name, bytes] of Object.entries(readTree(m.FS, dir, '', {})))
      if (!sameBytes(files[name], bytes)) made[name] = bytes;
    return {
      status,
      stdout: new Uint8Array(stdout),
      stderr: new Uint8Array(stderr),
      files: made,
    };
  }

  function isObjectFile(name) {
    return /\.(VEO|VEA)$/i.test(name);
  }

  // A translation as the command line `zirivez infile [-p] [-ipath] [-d...]`
  // runs it, then vedump's listing and source listing of each object file it
  // wrote.
  function translate(modules,
                     { files, infile, p = false, ipath = '', defines = [], dir = WORKDIR }) {
    const args = [infile];
    if (p) args.push('-p');
    if (ipath !== '') args.push('-i' + ipath);
    for (const d of defines) args.push('-d' + d);
    return translateArgs(modules, { files, args, dir });
  }

  // The same from the command line's words after the program's name. Each
  // listing is vedump's bytes (standard output, then error).
  async function translateArgs(modules, { files, args, dir = WORKDIR }) {
    await loadCodePage(modules);
    const result = await run(modules.zirivez, files, args, dir);
    result.args = args;
    result.console = decode850(result.stdout) + decode850(result.stderr);
    result.listings = {};
    const after = Object.assign({}, files, result.files);
    const srcflags = args.slice(1).filter((a) => !/^-p$/i.test(a));
    const text = (r) => {
      const both = new Uint8Array(r.stdout.length + r.stderr.length);
      both.set(r.stdout);
      both.set(r.stderr, r.stdout.length);
      return both;
    };
    for (const name of Object.keys(result.files).filter(isObjectFile).sort()) {
      const listing = await run(modules.vedump, after, [name], dir);
      const source = await run(modules.vedump, after, ['--source', name, ...srcflags], dir);
      result.listings[name] = { listing: text(listing), source: text(source) };
    }
    return result;
  }

  // vedump's text for the eye: UTF-8, but for a line of the source listing
  // that quotes the source's own bytes, which are code page 850.
  function listingText(bytes) {
    const utf8 = new TextDecoder('utf-8', { fatal: true });
    const lines = [];
    let at = 0;
    while (at <= bytes.length) {
      let end = bytes.indexOf(10, at);
      if (end < 0) end = bytes.length;
      const line = bytes.subarray(at, end);
      try {
        lines.push(utf8.decode(line));
      } catch (e) {
        lines.push(decode850(line));
      }
      at = end + 1;
    }
    return lines.join('\n');
  }

  function hasCodePage() {
    return TOCHAR !== null;
  }

  const api = {
    WORKDIR, loadCodePage, hasCodePage, encode, decode850, listingText, run, translate,
    translateArgs,
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.ZIRIVEZRUN = api;
})(this);
