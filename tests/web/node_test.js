// The web build's translator under node: each input of the fuzz corpora, in
// a fresh instance with its files in memory, gives the console text, exit
// status, object files and listings of the native programs, byte for byte.
//   node node_test.js NATIVE_BUILD WEB_BUILD SOURCE_DIR
'use strict';

const fs = require('fs');
const path = require('path');
const cases = require('./cases.js');

async function main() {
  const [build, web, root] = process.argv.slice(2).map((p) => path.resolve(p));
  cases.need('the web build', fs.existsSync(path.join(web, 'zirivez.js')), 'make web');
  cases.need('the native build', fs.existsSync(path.join(build, 'zirivez')), 'make build');
  const run = require(path.join(web, 'run.js'));
  const modules = {
    zirivez: require(path.join(web, 'zirivez.js')),
    vedump: require(path.join(web, 'vedump.js')),
  };
  const all = cases.fuzzCases(root);
  const top = cases.scratch();
  let failed = 0;
  try {
    for (const [i, c] of all.entries()) {
      const dir = path.join(top, 'c' + i);
      const native = cases.nativeRun(build, c, dir);
      const got = await run.translateArgs(modules, {
        files: c.files,
        args: c.args.map((a) => Buffer.from(a, 'utf8')),
        dir,
      });
      const diff = cases.differences(native, got);
      if (diff.length) {
        failed++;
        console.log(`FAIL ${c.name} (${c.args.join(' ')}):\n  ${diff.join('\n  ')}`);
      }
    }
  } finally {
    fs.rmSync(top, { recursive: true, force: true });
  }
  console.log(`${all.length - failed} of ${all.length} fuzz inputs as natively`);
  process.exit(failed || all.length === 0 ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
