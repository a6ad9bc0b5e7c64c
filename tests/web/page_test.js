// The page in headless Chromium, opened from its folder (file://): the
// examples, a file with faults, a batch with include files and an icon, and
// the benchmark's limit files give the native programs' console text, exit
// status, files and listings, byte for byte; a person's way through the page
// (a typed file with accented letters, dropped files, -p and -d, the button,
// the download) gives the same; a character outside code page 850 is refused;
// the page asks for nothing outside its folder and stays under 400 KiB
// gzipped. Writes a screenshot.
//   node page_test.js NATIVE_BUILD WEB_BUILD SOURCE_DIR SCREENSHOT
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const zlib = require('zlib');
const cases = require('./cases.js');

const CHROMIUM_FLAGS = [
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run',
];

// The page, translator and vedump together, gzipped.
const PAGELIMIT = 400 * 1024;

const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const unb64 = (text) => Buffer.from(text, 'base64');

// A case through the page's own run, in the native run's directory.
async function pageRun(page, c, dir) {
  const files = Object.fromEntries(Object.entries(c.files).map(([n, b]) => [n, b64(b)]));
  const r = await page.evaluate(async ({ files, args, dir }) => {
    const bytes = (t) => Uint8Array.from(atob(t), (ch) => ch.charCodeAt(0));
    const text = (b) => btoa(Array.from(b, (x) => String.fromCharCode(x)).join(''));
    const given = Object.fromEntries(Object.entries(files).map(([n, t]) => [n, bytes(t)]));
    const r = await window.ZIRIVEZPAGE.translateArgs({ files: given, args, dir });
    return {
      status: r.status,
      stdout: text(r.stdout),
      stderr: text(r.stderr),
      files: Object.fromEntries(Object.entries(r.files).map(([n, b]) => [n, text(b)])),
      listings: Object.fromEntries(Object.entries(r.listings).map(([n, l]) =>
        [n, { listing: text(l.listing), source: text(l.source) }])),
    };
  }, { files, args: c.args, dir });
  r.stdout = unb64(r.stdout);
  r.stderr = unb64(r.stderr);
  for (const n of Object.keys(r.files)) r.files[n] = unb64(r.files[n]);
  for (const l of Object.values(r.listings)) {
    l.listing = unb64(l.listing);
    l.source = unb64(l.source);
  }
  return r;
}

// A person's way through the page: the typed file renamed and written with
// accented letters, a batch's files dropped (an application's icon among
// them), one renamed into a folder for -i, -p and a define, then Translate.
async function personCase(page, build, web, root, dir, cp850) {
  const run = require(path.join(web, 'run.js'));
  const typed = 'PROC cafe:\n  PRINT "café crème à la carte"\n  GET\nENDP\n';
  const batch = path.join(root, 'tests', 'web', 'batch');
  const dropped = ['PAINTER.VEL', 'TOOLS.VEL', 'SHARED.INC', 'INC/LIB.INC', 'PAINTER.PIC'];
  const files = { 'CAFE.VEL': Buffer.from(Array.from(typed, (ch) => cp850.get(ch))) };
  for (const n of dropped) files[n] = fs.readFileSync(path.join(batch, n));
  const c = { name: 'person', files, args: ['*.VEL', '-p', '-iINC\\', '-dLEVEL=3'] };
  const native = cases.nativeRun(build, c, dir);
  await page.goto(`file://${path.join(web, 'index.html')}?workdir=${encodeURIComponent(dir)}`);
  await page.waitForSelector('body[data-ready="yes"]');
  await page.fill('#fname', 'CAFE.VEL');
  await page.fill('#source', typed);
  await page.setInputFiles('#pick', dropped.map((n) => path.join(batch, n)));
  // The list shows the dropped files once their bytes are read.
  await page.waitForFunction((n) => document.querySelectorAll('#filelist input.file').length === n,
                             1 + dropped.length);
  const names = page.locator('#filelist input.file');
  for (let i = 0; i < (await names.count()); i++)
    if ((await names.nth(i).inputValue()) === 'LIB.INC') await names.nth(i).fill('INC/LIB.INC');
  await page.fill('#infile', '*.VEL');
  await page.check('#optp');
  await page.fill('#opti', 'INC\\');
  await page.fill('#optd', 'LEVEL=3');
  await page.click('#translate');
  await page.waitForFunction(() => document.getElementById('status').textContent !== '');
  const problems = [];
  const want = Array.from(Buffer.concat([native.stdout, native.stderr]), (b) => cp850.char[b]);
  const got = await page.textContent('#console');
  if (got !== want.join('')) problems.push(`console:\n${got}\nnatively:\n${want.join('')}`);
  const status = await page.textContent('#status');
  if (status !== `exit status ${native.status}`) problems.push(`${status}, natively ${native.status}`);
  const shown = (what) =>
    Object.keys(native.listings).sort().map((n) => run.listingText(native.listings[n][what]));
  if ((await page.textContent('#listing')) !== shown('listing').join('\n'))
    problems.push('listing differs');
  if ((await page.textContent('#sourcelisting')) !== shown('source').join('\n'))
    problems.push('source listing differs');
  for (const n of Object.keys(native.files).sort()) {
    const link = page.locator('#downloads a', { hasText: n + ' (' });
    if ((await link.count()) !== 1) {
      problems.push(`no download of ${n}`);
      continue;
    }
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const bytes = fs.readFileSync(await download.path());
    if (download.suggestedFilename() !== n || !bytes.equals(native.files[n]))
      problems.push(`download ${download.suggestedFilename()} differs from ${n}`);
  }
  const links = await page.locator('#downloads a').allTextContents();
  if (links.length !== Object.keys(native.files).length)
    problems.push(`downloads ${links.join(', ')}; written natively ${Object.keys(native.files)}`);
  return problems;
}

// A typed character the code page cannot hold, in a file or on the command
// line, is refused with a message and nothing is translated.
async function refusedCase(page) {
  const before = await page.textContent('#console');
  await page.fill('#source', 'PROC euro:\n  PRINT "5 €"\nENDP\n');
  await page.click('#translate');
  const message = await page.textContent('#message');
  const problems = [];
  const want = 'CAFE.VEL, line 2 column 12: the character "€" (U+20AC) is not in code page 850';
  if (message !== want) problems.push(`message "${message}", wanted "${want}"`);
  if ((await page.textContent('#console')) !== before) problems.push('translated all the same');
  await page.fill('#source', 'PROC euro:\n  PRINT "5"\nENDP\n');
  await page.fill('#optd', 'LEVEL=3\nEURO=€');
  await page.click('#translate');
  const onLine = 'the command line, line 1 column 6: the character "€" (U+20AC) is not in code page 850';
  if ((await page.textContent('#message')) !== onLine)
    problems.push(`message "${await page.textContent('#message')}", wanted "${onLine}"`);
  if ((await page.textContent('#console')) !== before) problems.push('translated all the same');
  return problems;
}

// The code page from the web build's own table, for the test's side.
async function codePage(web) {
  const run = require(path.join(web, 'run.js'));
  await run.loadCodePage({ zirivez: require(path.join(web, 'zirivez.js')) });
  const char = Array.from({ length: 256 }, (_, b) => run.decode850([b]));
  return Object.assign(new Map(char.map((ch, b) => [ch, b])), { char });
}

async function main() {
  const [build, web, root, shot] = process.argv.slice(2).map((p) => path.resolve(p));
  const modules = path.join(root, 'web', 'node_modules', 'playwright-core');
  cases.need('playwright-core', fs.existsSync(modules), 'sh install-deps check');
  const chromium = process.env.CHROMIUM || cases.onPath('chromium');
  cases.need('chromium', chromium !== null, 'sh install-deps check, or CHROMIUM=path');
  cases.need('the web build', fs.existsSync(path.join(web, 'index.html')), 'make web');
  cases.need('the native build', fs.existsSync(path.join(build, 'zirivez')), 'make build');
  const { chromium: launcher } = require(modules);
  // The page README tells a user to open.
  const opened = cases.readmeSnippet(root).find((l) => l.endsWith('index.html'));
  cases.need("README's page to open", opened !== undefined, 'README.md');
  const index = path.resolve(root, opened.split(/\s+/).pop());
  cases.need('that page in the web build', index === path.join(web, 'index.html'), index);

  const top = cases.scratch();
  const corpus = path.join(top, 'corpus');
  const gen = spawnSync('python3', [path.join(root, 'bench', 'gen'), '--seed', '1986', '--files',
                                    '8', corpus]);
  cases.need('the benchmark corpus', gen.status === 0, 'python3 bench/gen: ' + gen.stderr);
  const cp850 = await codePage(web);
  const browser = await launcher.launch({ executablePath: chromium, args: CHROMIUM_FLAGS });
  let failed = 0;
  let count = 0;
  const report = (name, problems) => {
    count++;
    if (problems.length) {
      failed++;
      console.log(`FAIL ${name}:\n  ${problems.join('\n  ')}`);
    }
  };
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
    const outside = [];
    const loaded = new Set();
    page.on('request', (r) => {
      if (r.url().startsWith('file://' + web + '/'))
        loaded.add(decodeURIComponent(new URL(r.url()).pathname));
      else if (!/^(data|blob):/.test(r.url()))
        outside.push(r.url());
    });
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto('file://' + index);
    await page.waitForSelector('body[data-ready="yes"]');
    for (const [i, c] of cases.pageCases(root, corpus).entries()) {
      const dir = path.join(top, 'c' + i);
      const native = cases.nativeRun(build, c, dir);
      report(`${c.name} (${c.args.join(' ')})`, cases.differences(native, await pageRun(page, c, dir)));
    }
    report('person', await personCase(page, build, web, root, path.join(top, 'person'), cp850));
    fs.mkdirSync(path.dirname(shot), { recursive: true });
    await page.screenshot({ path: shot, fullPage: true });
    report('refused', await refusedCase(page));
    report('nothing outside', outside.concat(errors));
    // What a browser fetches, gzipped as a server would send it.
    let gzipped = 0;
    for (const f of loaded) gzipped += zlib.gzipSync(fs.readFileSync(f), { level: 9 }).length;
    console.log(`the page: ${loaded.size} files, ${gzipped} bytes gzipped`);
    report('size', gzipped < PAGELIMIT ? [] : [`${gzipped} bytes gzipped, over ${PAGELIMIT}`]);
  } finally {
    await browser.close();
    fs.rmSync(top, { recursive: true, force: true });
  }
  console.log(`${count - failed} of ${count} page cases as natively; screenshot ${shot}`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
