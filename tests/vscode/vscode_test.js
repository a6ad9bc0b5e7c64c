// The VEL extension in a real VS Code: code-server (VS Code with its Node
// extension host) on 127.0.0.1, driven through the system's Chromium by
// playwright-core. The .vsix is installed into a scratch extensions folder,
// settings point zirivez.server.path at the zirivez-ls under test, and the
// page is checked as a user would see it: the VEL mode and its colours for a
// .VEL and an .INC file, code page 850 in the status bar, a broken line's
// squiggle and its Problems row at its line and column, hover, definition,
// completion, signature help and rename (F2, and one the server refuses)
// through VS Code's own client, the problem gone once the line is mended,
// and the build task's report read by the problem matcher. Every wait is
// bounded; screenshots go to the output folder.
//   node vscode_test.js --server ZIRIVEZ-LS --vsix FILE.vsix --out DIR [--chromium PATH]
'use strict';
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');

const WAIT = 20000; // one bounded wait, in milliseconds

function options(argv) {
  const o = { chromium: '/usr/bin/chromium' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!['server', 'vsix', 'out', 'chromium'].includes(key) || argv[i + 1] === undefined)
      throw new Error(`usage: node vscode_test.js --server LS --vsix FILE --out DIR [--chromium PATH]`);
    o[key] = path.resolve(argv[i + 1]);
  }
  for (const k of ['server', 'vsix', 'out'])
    if (!o[k]) throw new Error(`--${k} is missing`);
  return o;
}

const opt = options(process.argv.slice(2));
// What tests/vscode/install.sh installed (install-deps runs it).
const deps = path.join(__dirname, '..', '..', 'build-npm', 'vscode-test', 'node_modules');
const codeServer = path.join(deps, 'code-server', 'out', 'node', 'entry.js');
let playwright;
try {
  playwright = require(path.join(deps, 'playwright-core'));
} catch (e) {
  console.log('FAIL: playwright-core is not installed: run sh install-deps check');
  process.exit(1);
}
for (const [what, file] of [['code-server', codeServer], ['chromium', opt.chromium], ['the .vsix', opt.vsix]])
  if (!fs.existsSync(file)) {
    console.log(`FAIL: ${what} not found at ${file}${what === 'the .vsix' ? '' : ': run sh install-deps check'}`);
    process.exit(1);
  }

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zv'));
const home = path.join(scratch, 'home');
const userData = path.join(scratch, 'data');
const extensions = path.join(scratch, 'ext');
const work = path.join(scratch, 'work');
for (const d of [home, path.join(userData, 'User'), extensions, work]) fs.mkdirSync(d, { recursive: true });
fs.mkdirSync(opt.out, { recursive: true });

// The module: line 3 is broken (the second '=' at column 8), line 5 calls a
// procedure of the module, line 6 brings in BODY.INC; add%: has two
// parameters and a LOCAL used on three lines (from line 14).
const MAIN = [
  'PROC main:',
  '  LOCAL n%',
  '  n% = = 1',
  '  PRINT n%',
  '  n% = twice%:(n%)',
  '#include "BODY.INC"',
  'ENDP',
  '',
  'PROC twice%:(a%)',
  '  RETURN a% * 2',
  'ENDP',
  '',
  'PROC add%:(a%, b%)',
  '  LOCAL part',
  '  part = a% + b%',
  '  RETURN part',
  'ENDP',
  '',
].join('\r\n');
fs.writeFileSync(path.join(work, 'MAIN.VEL'), MAIN);
fs.writeFileSync(path.join(work, 'BODY.INC'), '  PRINT "body"\r\n');
fs.writeFileSync(
  path.join(userData, 'User', 'settings.json'),
  JSON.stringify({
    'zirivez.server.path': opt.server,
    'workbench.startupEditor': 'none',
    'workbench.tips.enabled': false,
    'workbench.enableExperiments': false,
    'telemetry.telemetryLevel': 'off',
    'update.mode': 'none',
    'extensions.autoUpdate': false,
    'extensions.autoCheckUpdates': false,
    'security.workspace.trust.enabled': false,
    'editor.hover.delay': 200,
    'editor.quickSuggestions': { other: false, comments: false, strings: false },
    'files.autoSave': 'off',
    'window.restoreWindows': 'none',
    'chat.disableAIFeatures': true,
    'editor.stickyScroll.enabled': false,
  }, null, 2),
);

const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_DATA_HOME: path.join(home, '.local', 'share'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
  XDG_STATE_HOME: path.join(home, '.local', 'state'),
};
const common = ['--user-data-dir', userData, '--extensions-dir', extensions, '--config', path.join(scratch, 'config.yaml')];

const results = [];
let shots = 0;
function say(ok, what, detail) {
  results.push(ok);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail !== undefined && !ok ? `\n     got: ${detail}` : ''}`);
  return ok;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function healthy(port) {
  return new Promise((resolve) => {
    const req = http.get({ host: '127.0.0.1', port, path: '/healthz', timeout: 1000 }, (res) => {
      res.resume();
      resolve(res.statusCode === 200);
    });
    req.on('error', () => resolve(false));
    req.on('timeout', () => {
      req.destroy();
      resolve(false);
    });
  });
}

async function until(what, test, ms = WAIT) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms / 1000} s`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

let server = null; // code-server, leader of its own process group
function stopServer() {
  if (server === null) return;
  try {
    process.kill(-server.pid, 'SIGTERM');
  } catch (e) {}
  const end = Date.now() + 5000;
  while (Date.now() < end) {
    try {
      process.kill(-server.pid, 0);
    } catch (e) {
      break; // the group is gone
    }
    spawnSync('sleep', ['0.1']);
  }
  try {
    process.kill(-server.pid, 'SIGKILL');
  } catch (e) {}
  server = null;
}
process.on('exit', () => {
  stopServer();
  fs.rmSync(scratch, { recursive: true, force: true });
});
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => process.exit(1));

async function main() {
  const started = Date.now();
  const install = spawnSync(process.execPath, [codeServer, ...common, '--install-extension', opt.vsix], {
    env,
    encoding: 'utf8',
    timeout: 60000,
  });
  if (!say(install.status === 0 && /installed/i.test(install.stdout), 'code-server --install-extension', install.stdout + install.stderr))
    return;

  const port = await freePort();
  const log = fs.openSync(path.join(opt.out, 'vscode-server.log'), 'w');
  server = spawn(
    process.execPath,
    [codeServer, ...common, '--bind-addr', `127.0.0.1:${port}`, '--auth', 'none', '--disable-telemetry',
      '--disable-update-check', '--disable-workspace-trust', '--disable-getting-started-override', work],
    { env, detached: true, stdio: ['ignore', log, log] },
  );
  await until('code-server answers on /healthz', () => healthy(port), 30000);

  const browser = await playwright.chromium.launch({
    executablePath: opt.chromium,
    headless: true,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const shot = async (name) => {
    shots += 1;
    await page.screenshot({ path: path.join(opt.out, `vscode-${name}.png`) }).catch(() => {});
  };
  const statusText = (id) => page.locator(`[id="${id}"]`).innerText({ timeout: 2000 }).catch(() => '');
  const command = async (name) => {
    await page.keyboard.press('F1');
    const input = page.locator('.quick-input-widget input');
    await input.waitFor({ state: 'visible', timeout: WAIT });
    await input.fill('>' + name);
    await page.locator('.quick-input-list .monaco-list-row').first().waitFor({ timeout: WAIT });
    await page.keyboard.press('Enter');
  };
  const open = async (name) => {
    await page.keyboard.press('Control+P');
    const input = page.locator('.quick-input-widget input');
    await input.waitFor({ state: 'visible', timeout: WAIT });
    await input.fill(name);
    await page.locator('.quick-input-list .monaco-list-row', { hasText: name }).first().click({ timeout: WAIT });
    await until(`${name} in the editor`, async () => (await page.locator('.tab.active').innerText().catch(() => '')).includes(name));
    await page.locator('.monaco-editor .view-lines').first().click();
  };
  const goTo = async (where) => {
    await page.keyboard.press('Control+G');
    const input = page.locator('.quick-input-widget input');
    await input.waitFor({ state: 'visible', timeout: WAIT });
    await input.fill(':' + where);
    await page.keyboard.press('Enter');
  };
  const check = async (what, test, detail) => {
    let ok = false;
    let got;
    try {
      ok = Boolean(await until(what, test));
    } catch (e) {
      got = detail ? await detail().catch((x) => String(x)) : e.message;
    }
    return say(ok, what, got);
  };

  try {
    await page.goto(`http://127.0.0.1:${port}/?folder=${encodeURIComponent(work)}`);
    await page.locator('.monaco-workbench').waitFor({ timeout: 60000 });
    await until('the workbench is ready', async () => (await page.locator('.part.statusbar').count()) > 0);

    await open('MAIN.VEL');
    await check('MAIN.VEL is in the VEL mode', async () => (await statusText('status.editor.mode')) === 'VEL',
      () => statusText('status.editor.mode'));
    await check('the status bar shows code page 850', async () => /850/.test(await statusText('status.editor.encoding')),
      () => statusText('status.editor.encoding'));
    // The grammar: PROC, a string and a plain name each in a colour of their own.
    const colour = (text) => page.evaluate((t) => {
      for (const s of document.querySelectorAll('.monaco-editor .view-line span span'))
        if (s.textContent === t) return getComputedStyle(s).color;
      return null;
    }, text);
    // Plain text: the editor's own foreground.
    const plain = () => page.evaluate(() => getComputedStyle(document.querySelector('.monaco-editor .view-lines')).color);
    const colours = async (...texts) => [await plain(), ...(await Promise.all(texts.map(colour)))];
    await check('the grammar colours PROC, a string and a call, each apart from plain text', async () => {
      const [p, kw, str, call] = await colours('PROC', '"BODY.INC"', 'twice%:');
      return kw && str && call && new Set([p, kw, str, call]).size === 4;
    }, async () => JSON.stringify(await colours('PROC', '"BODY.INC"', 'twice%:')));

    const seen = await check('the broken line gets its squiggle', async () => (await page.locator('.squiggly-error').count()) > 0);
    await command('View: Focus Problems');
    const problems = () => page.locator('.markers-panel').innerText({ timeout: 2000 }).catch(() => '');
    await check('the Problems row names the error at line 3, column 8',
      async () => /Syntax Error[\s\S]*\[Ln 3, Col 8\]/.test(await problems()), problems);
    await shot('problem');

    await page.locator('.monaco-editor .view-lines').first().click();
    // Hover on PRINT: its form.
    const print = page.locator('.monaco-editor .view-line span span', { hasText: /^PRINT$/ }).first();
    await print.hover();
    const hover = () => page.locator('.monaco-hover:not(.hidden) .rendered-markdown').first().innerText({ timeout: 1000 }).catch(() => '');
    await check('hover on PRINT shows its form', async () => /PRINT/.test(await hover()) && /Statement keyword/.test(await hover()), hover);
    await shot('hover');
    await page.mouse.move(5, 5);
    await page.keyboard.press('Escape');

    // Definition of the call of twice%: its PROC line.
    await goTo('5:9');
    await page.keyboard.press('F12');
    await check('F12 on the call of twice%: goes to its PROC line', async () => /^Ln 9,/.test(await statusText('status.editor.selection')),
      () => statusText('status.editor.selection'));

    // Completion at the end of line 4: GUPDATE among the statements offered.
    await goTo('4:11');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('  GUP');
    // Ctrl+Space asks again while no list is shown (a request made while
    // the editor was still busy with the typing can be dropped).
    const offered = () => page.locator('.suggest-widget .monaco-list-row').allInnerTexts().catch(() => []);
    let asked = 0;
    await check('completion offers GUPDATE', async () => {
      const rows = await offered();
      if (rows.some((t) => /GUPDATE/.test(t))) return true;
      if (rows.length === 0 && Date.now() - asked > 2000) {
        asked = Date.now();
        await page.keyboard.press('Control+Space');
      }
      return false;
    }, async () => JSON.stringify(await offered()));
    await shot('completion');
    await page.keyboard.press('Escape');
    for (let i = 0; i < 3; i++) await page.keyboard.press('Control+Z');

    // The fix typed in: the problem goes.
    await goTo('3:1');
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+Home');
    await page.keyboard.type('n% = 1');
    // (Only a problem that was there can be cleared.)
    await check('typing the fix clears the squiggle', async () => seen && (await page.locator('.squiggly-error').count()) === 0);
    await check('typing the fix empties the Problems panel',
      async () => seen && !/Syntax Error/.test(await problems()) && /No problems/.test(await problems()), problems);
    await shot('fixed');

    // The editor's text as shown, line by line (rows are placed by their
    // top). The module fits the editor: scrolled to its top by the wheel
    // (which leaves the cursor alone), below its last line, every line is
    // drawn.
    const shown = async () => {
      const box = await page.locator('.part.editor .monaco-editor .editor-scrollable').first().boundingBox().catch(() => null);
      if (!box) return '';
      await page.mouse.move(box.x + 200, box.y + box.height - 10);
      await page.mouse.wheel(0, -2000);
      return page.evaluate(() => {
        const rows = [...document.querySelectorAll('.part.editor .monaco-editor .view-lines .view-line')];
        rows.sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top));
        return rows.map((r) => r.textContent.replace(/\u00a0/g, ' ')).join('\n');
      });
    };
    const fixed = MAIN.split('\r\n').map((l, i) => (i === 2 ? '  n% = 1' : l));

    // Signature help while a call of add%: is typed on a new line 5: the
    // procedure's form, its active parameter a% after the bracket, b% after
    // the comma.
    const hint = () => page.evaluate(() => {
      const w = document.querySelector('.parameter-hints-widget.visible');
      if (!w) return null;
      const code = w.querySelector('.signature .code');
      const active = w.querySelector('.signature .parameter.active');
      return { label: code ? code.textContent : '', active: active ? active.textContent : '' };
    });
    const hinting = (active) => async () => {
      const h = await hint();
      return h !== null && h.label === 'add%:(a%, b%)' && h.active === active;
    };
    await goTo('4:1');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('n% = add%:(');
    await check('signature help on add%:( shows add%:(a%, b%) with a% active', hinting('a%'),
      async () => JSON.stringify(await hint()));
    await page.keyboard.type('1,');
    await check('signature help after the comma makes b% active', hinting('b%'),
      async () => JSON.stringify(await hint()));
    await shot('signature');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+Shift+K'); // the typed line goes
    await until('the typed line removed', async () => (await shown()) === fixed.join('\n'));

    // F2 on the LOCAL part: renamed to whole at its three places, nothing
    // else changed; the server, asked afterwards, knows whole as the LOCAL
    // (so it has read the edit) and reports no problem.
    const renameTo = async (where, name) => {
      await goTo(where);
      await page.keyboard.press('F2');
      const input = page.locator('.rename-box input');
      await input.waitFor({ state: 'visible', timeout: WAIT });
      await input.fill(name);
      await page.keyboard.press('Enter');
    };
    const renamed = fixed.map((l) => l.replace(/\bpart\b/g, 'whole')).join('\n');
    await renameTo('14:9', 'whole');
    await check('F2 renames the LOCAL part to whole at each of its uses, and only there',
      async () => (await shown()) === renamed, shown);
    await page.locator('.monaco-editor .view-line span span', { hasText: /^whole$/ }).last().hover();
    await check('hover on the renamed name shows it as the LOCAL whole', async () => /LOCAL whole/.test(await hover()), hover);
    await page.mouse.move(5, 5);
    await check('after the rename the Problems panel still has no problems',
      async () => /No problems/.test(await problems()), problems);
    await shot('rename');

    // A rename the server refuses: its reason in VS Code's notification, the
    // text as it was.
    await renameTo('15:3', 'PRINT');
    const message = () => page.locator('.notifications-toasts').innerText({ timeout: 1000 }).catch(() => '');
    await check('renaming whole to PRINT shows the server\'s refusal',
      async () => /The name PRINT is refused: PRINT is a reserved word/.test(await message()), message);
    await check('the refused rename changes nothing', async () => (await shown()) === renamed, shown);
    await shot('refused');

    await open('BODY.INC');
    await check('BODY.INC is in the VEL mode', async () => (await statusText('status.editor.mode')) === 'VEL',
      () => statusText('status.editor.mode'));
    await check('the grammar colours PRINT and a string in BODY.INC', async () => {
      const [p, kw, str] = await colours('PRINT', '"body"');
      return kw && str && new Set([p, kw, str]).size === 3;
    }, async () => JSON.stringify(await colours('PRINT', '"body"')));
    await shot('include');

    // The build task: the line broken again and saved, zirivez-ls --check
    // run on it, its line read by the problem matcher into a row of its own.
    await open('MAIN.VEL');
    await goTo('3:1');
    await page.keyboard.press('End');
    await page.keyboard.press('Shift+Home');
    await page.keyboard.type('n% = = 1');
    await page.keyboard.press('Control+S');
    await until('MAIN.VEL saved', async () => !(await page.locator('.tab.active.dirty').count()));
    await page.keyboard.press('Control+Shift+B');
    const picks = page.locator('.quick-input-widget .quick-input-list .monaco-list-row', { hasText: 'check' });
    await picks.first().waitFor({ timeout: 3000 }).then(() => page.keyboard.press('Enter'), () => {});
    // The task's report joins the server's: two problems on the Problems tab
    // (the terminal has taken the focus meanwhile).
    await until('the task has reported', async () => /\b2\b/.test(
      await page.locator('.part.panel .composite-bar .action-item', { hasText: /problems/i }).first()
        .innerText({ timeout: 1000 }).catch(() => '')));
    await page.locator('.monaco-editor .view-lines').first().click();
    await command('View: Focus Problems');
    await check('the build task zirivez: check puts its row at line 3, column 8',
      async () => /Syntax Error\s+zirivez-ls --check\s+\[Ln 3, Col 8\]/.test(await problems()), problems);
    await shot('task');
  } catch (e) {
    say(false, 'the checks ran to their end', e.message);
    await shot('failure');
  } finally {
    await browser.close().catch(() => {});
    stopServer();
    fs.closeSync(log);
  }
  const failed = results.filter((r) => !r).length;
  console.log(`vscode: ${results.length - failed} passed, ${failed} failed, ${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${opt.out}`);
}

main().then(
  () => process.exit(results.length > 0 && results.every((r) => r) ? 0 : 1),
  (e) => {
    console.log(`FAIL: ${e.stack || e}`);
    process.exit(1);
  },
);
