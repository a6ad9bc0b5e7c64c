// Tokenizes the bundled examples and editors/test/EDGES.VEL with the TextMate
// grammar, as VS Code does, and checks the scopes of the tokens listed in
// editors/test/tokens.tsv. The sources are code page 850: `mksyntax utf8`
// turns them into the text that an editor reading code page 850 shows.
// It also checks the manifest and language configuration that VS Code reads.
//   VEL_MKSYNTAX=build/tools/mksyntax node --test test/grammar.test.js
'use strict';
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const EXTENSION = path.join(__dirname, '..');
const SOURCE = process.env.VEL_SOURCE || path.join(EXTENSION, '..', '..');
const MKSYNTAX = process.env.VEL_MKSYNTAX || path.join(SOURCE, 'build', 'tools', 'mksyntax');
const GRAMMAR = path.join(EXTENSION, 'syntaxes', 'vel.tmLanguage.json');

// The scopes that make up each class of the table: every one must be present.
const SCOPES = {
  statement: ['keyword.other.statement.vel'],
  structure: ['keyword.control.vel'],
  function: ['support.function.builtin.vel'],
  operator: ['keyword.operator'],
  string: ['string.quoted'],
  number: ['constant.numeric'],
  character: ['constant.character.vel'],
  comment: ['comment.'],
  preprocessor: ['meta.preprocessor.vel'],
  label: ['entity.name.label.vel'],
  procdef: ['meta.function.vel', 'entity.name.function.vel'],
  proccall: ['meta.function-call.vel', 'entity.name.function.vel'],
  plain: [],
};

function tokenRows() {
  const text = fs.readFileSync(path.join(SOURCE, 'editors', 'test', 'tokens.tsv'), 'utf8');
  return text.split('\n').filter((l) => l !== '' && !l.startsWith(';')).map((l) => {
    const [file, line, token, cls, nth] = l.split('\t');
    assert.ok(cls in SCOPES, `unknown class in ${l}`);
    return { file, line: Number(line), token, cls, nth: Number(nth || 1) };
  });
}

function sourcePath(file) {
  const example = path.join(SOURCE, 'examples', file);
  return fs.existsSync(example) ? example : path.join(SOURCE, 'editors', 'test', file);
}

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scopeName) =>
      scopeName === 'source.vel'
        ? vsctm.parseRawGrammar(fs.readFileSync(GRAMMAR, 'utf8'), GRAMMAR)
        : null,
  });
  return registry.loadGrammar('source.vel');
}

// Every line of a source file with its tokens, the rule stack carried on.
function tokenize(grammar, file) {
  const text = execFileSync(MKSYNTAX, ['utf8', sourcePath(file)], { encoding: 'utf8' });
  let stack = vsctm.INITIAL;
  return text.split(/\r?\n/).map((line) => {
    const r = grammar.tokenizeLine(line, stack);
    stack = r.ruleStack;
    return { line, tokens: r.tokens };
  });
}

function nthIndex(line, token, nth) {
  let at = -1;
  for (let i = 0; i < nth; i++) {
    at = line.indexOf(token, at + 1);
    if (at < 0) return -1;
  }
  return at;
}

// What is wrong with the scopes of line[at .. at + length), or null.
function wrongScopes(tokens, at, length, cls) {
  for (let i = at; i < at + length; i++) {
    const t = tokens.find((k) => k.startIndex <= i && i < k.endIndex);
    const scopes = t ? t.scopes : [];
    const fits = cls === 'plain'
      ? scopes.length === 1 && scopes[0] === 'source.vel'
      : SCOPES[cls].every((want) => scopes.some((s) => s.startsWith(want)));
    if (!fits) return `character ${i - at + 1} has ${scopes.join(' ')}`;
  }
  return null;
}

test('tokens of the examples get their scopes', async () => {
  const grammar = await loadGrammar();
  const files = new Map();
  const failures = [];
  const rows = tokenRows();
  for (const row of rows) {
    if (!files.has(row.file)) files.set(row.file, tokenize(grammar, row.file));
    const where = `${row.file}:${row.line} ${JSON.stringify(row.token)}`;
    const line = files.get(row.file)[row.line - 1];
    const at = line ? nthIndex(line.line, row.token, row.nth) : -1;
    if (at < 0) {
      failures.push(`${where} not found`);
      continue;
    }
    const wrong = wrongScopes(line.tokens, at, row.token.length, row.cls);
    if (wrong) failures.push(`${where} should be ${row.cls}: ${wrong}`);
  }
  assert.deepStrictEqual(failures, []);
  assert.ok(rows.length > 50);
});

test('every reserved word of the grammar is coloured, and only as a whole name', async () => {
  const grammar = await loadGrammar();
  const raw = JSON.parse(fs.readFileSync(GRAMMAR, 'utf8'));
  let count = 0;
  for (const rule of raw.repository.reserved.patterns) {
    const words = rule.match.match(/\(\?:(.*)\)\(/)[1].split('|').map((w) => w.replace('\\$', '$'));
    assert.ok(words.length > 0, rule.name);
    count += words.length;
    for (const word of words) {
      const scopesAt = (line, at) => grammar.tokenizeLine(line, vsctm.INITIAL).tokens
        .find((t) => t.startIndex <= at && at < t.endIndex).scopes;
      for (const written of [word, word.toLowerCase()]) {
        assert.ok(scopesAt(`  ${written} x`, 2).includes(rule.name), `${written} as ${rule.name}`);
      }
      // With a type suffix or a colon it is a variable or a procedure call.
      for (const suffix of ['%', '&', ':', '.']) {
        assert.ok(!scopesAt(`  ${word}${suffix} x`, 2).includes(rule.name), `${word}${suffix}`);
      }
    }
  }
  // The 150 keywords but REM (a comment here), the 131 functions, AND, OR and NOT.
  assert.strictEqual(count, 149 + 131 + 3);
});

test('the manifest names files that exist, and the language configuration compiles', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(EXTENSION, 'package.json'), 'utf8'));
  const [language] = manifest.contributes.languages;
  const [grammar] = manifest.contributes.grammars;
  assert.strictEqual(grammar.language, language.id);
  assert.strictEqual(JSON.parse(fs.readFileSync(GRAMMAR, 'utf8')).scopeName, grammar.scopeName);
  assert.strictEqual(path.resolve(EXTENSION, grammar.path), GRAMMAR);
  assert.strictEqual(
    manifest.contributes.configurationDefaults[`[${language.id}]`]['files.encoding'], 'cp850');
  assert.ok(fs.existsSync(path.join(EXTENSION, manifest.main)), manifest.main);

  const config = JSON.parse(fs.readFileSync(path.resolve(EXTENSION, language.configuration), 'utf8'));
  const regex = (r) => (typeof r === 'string' ? new RegExp(r) : new RegExp(r.pattern, r.flags));
  const { increaseIndentPattern, decreaseIndentPattern } = config.indentationRules;
  const cases = [
    [increaseIndentPattern, 'PROC game:', true],
    [increaseIndentPattern, '  if x% = 1', true],
    [increaseIndentPattern, '  IF% = 1', false],
    [increaseIndentPattern, '  PRINT "IF"', false],
    [decreaseIndentPattern, '  endwh', true],
    [decreaseIndentPattern, '  ENDIF: REM a call', false],
    [config.folding.markers.start, 'PROC game:', true],
    [config.folding.markers.end, 'ENDP', true],
  ];
  for (const [r, line, matches] of cases) assert.strictEqual(regex(r).test(line), matches, line);
  const words = 'PROC café%:(n%) LEFT$(s$, 2)'.match(new RegExp(config.wordPattern, 'g'));
  assert.deepStrictEqual(words, ['PROC', 'café%', 'n%', 'LEFT$', 's$', '2']);
});
